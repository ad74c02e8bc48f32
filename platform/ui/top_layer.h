// The UI's top layer: pieces drawn over every UI root (Canvas::TopLayer) and hit before them. What
// fills it registers as a source (the ads their banner and full-screen ad); the renderer draws the
// pieces and the hit test asks the sources, neither knowing whose they are.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/math/math.h"

namespace lv::ui {

struct TopPiece {
    enum class Kind { Panel, Button, Text };
    Kind kind = Kind::Panel;
    Vec2 min{0, 0}, size{0, 0}; // screen pixels, origin bottom left
    Vec4 colour{1, 1, 1, 1};
    std::string text; // a Text piece's words
    float fontSize = 24;
};

struct TopLayerSource {
    // The pieces, back to front, for a screen of width x height pixels.
    std::function<std::vector<TopPiece>(int width, int height)> pieces;
    // What a press at a screen point does: unset when it misses the source's pieces; otherwise the
    // script command it runs, or empty when it only lands on them.
    std::function<std::optional<std::string>(Vec2 point, int width, int height)> commandAt;
    // What covers the whole screen, as a press's error names it ("the ad on screen"), or empty:
    // nothing beneath a covering piece can be pressed.
    std::function<std::string()> covering;
    // A key while the source covers the screen: the back key (back) or the press key; true when it
    // acted (a full-screen ad closes early, or ends as watched once its countdown has run out). Unset
    // for a source that takes no keys. What it does is not a command of its own: the key is recorded.
    std::function<bool(bool back)> key;
};

namespace topLayer {
// Returns a token for remove.
int add(TopLayerSource source);
void remove(int token);
// Every source's pieces, in the order the sources were added.
std::vector<TopPiece> pieces(int width, int height);
// The press, asked of the last source added first.
std::optional<std::string> commandAt(Vec2 point, int width, int height);
std::string covering(); // the first source's that covers the screen, or empty
// Offers a key to the first source that covers the screen; true when it acted.
bool key(bool back);
} // namespace topLayer

} // namespace lv::ui
