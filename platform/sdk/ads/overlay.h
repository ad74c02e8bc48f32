// What the ads put on screen, at the UI's top layer (Canvas::TopLayer): the loaded banners as strips
// and the full-screen ad on screen as the "Test ad" overlay with its countdown and close control. The
// window's renderer draws these pieces after every UI root; a press is offered to them first.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/math/math.h"

namespace lv::sdk::ads::overlay {

struct Piece {
    enum class Kind { Panel, Button, Text };
    Kind kind = Kind::Panel;
    Vec2 min{0, 0}, size{0, 0}; // screen pixels, origin bottom left
    Vec4 colour{1, 1, 1, 1};
    std::string text; // a Text piece's words
    float fontSize = 24;
};

// The pieces, back to front, for a screen of width x height pixels: nothing when no ad shows.
std::vector<Piece> layout(int width, int height);

// What a press at a screen point does: nothing (unset) when it misses the ads; otherwise the script
// command it runs ("ad close", "ad finish"), or empty when it only lands on the ad.
std::optional<std::string> commandAt(Vec2 point, int width, int height);

} // namespace lv::sdk::ads::overlay
