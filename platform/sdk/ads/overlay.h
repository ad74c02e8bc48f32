// What the ads put on screen, at the UI's top layer (platform/ui/top_layer.h): the loaded banners as
// strips and the full-screen ad on screen as the "Test ad" overlay with its countdown and close
// control. The ads' service registers these as a top-layer source while the services are open, so the
// window's renderer draws them after every UI root and a press is offered to them first.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/math/math.h"
#include "platform/ui/top_layer.h"

namespace lv::sdk::ads::overlay {

using Piece = ui::TopPiece;

// The pieces, back to front, for a screen of width x height pixels: nothing when no ad shows.
std::vector<Piece> layout(int width, int height);

// What a press at a screen point does: nothing (unset) when it misses the ads; otherwise the script
// command it runs ("ad close", "ad finish"), or empty when it only lands on the ad.
std::optional<std::string> commandAt(Vec2 point, int width, int height);

// The source the ads' service registers: layout, commandAt, the keys (Escape / B as X, Enter / A as
// Continue), and "the ad on screen" while a full-screen
// ad shows.
ui::TopLayerSource source();

} // namespace lv::sdk::ads::overlay
