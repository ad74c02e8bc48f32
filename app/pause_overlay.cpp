/*
 * Registers the pause picture with the UI's top layer as callbacks and keeps the returned token,
 * whose nonzero value makes a repeated show() do nothing and lets hide() remove that layer.
 */
#include "app/pause_overlay.h"

#include <algorithm>
#include <string>

namespace app {

std::vector<lv::ui::TopPiece> pausedPieces(int width, int height) {
    using Kind = lv::ui::TopPiece::Kind;
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // The smaller ratio keeps the card whole on both axes: 1080 x 960 gives min(2, 1) = 1, so it
    // stays 360 x 220.
    const float unit = std::min(w / 540, h / 960); // the UI's layout is 540 x 960
    const lv::Vec2 middle(w / 2, h / 2);
    // A piece of the given size centred at middle + offset.
    auto at = [&](lv::Vec2 offset, lv::Vec2 size) { return middle + offset * unit - size * unit * 0.5f; };
    const lv::Vec2 card(360, 220), title(340, 90), hint(340, 50);
    return {
        {Kind::Panel, {0, 0}, {w, h}, {0.05f, 0.1f, 0.05f, 0.65f}, "", 0},
        {Kind::Button, at({0, 0}, card) + lv::Vec2(0, -5), card * unit, {0, 0, 0, 0.25f}, "", 0}, // its
                                                                                                  // shadow
        {Kind::Button, at({0, 0}, card), card * unit, {1, 1, 1, 1}, "", 0},
        {Kind::Text, at({0, 35}, title), title * unit, {0.15f, 0.2f, 0.15f, 1}, "Paused", 72 * unit},
        {Kind::Text, at({0, -55}, hint), hint * unit, {0.3f, 0.35f, 0.3f, 1}, "Click to resume", 30 * unit},
    };
}

void PausedOverlay::show() {
    if (token_) return;
    lv::ui::TopLayerSource source;
    source.pieces = pausedPieces;
    // The command is present but empty, so pressAt() runs nothing yet still ends the press there.
    source.commandAt = [](lv::Vec2, int, int) { return std::optional<std::string>(std::string()); };
    source.covering = [] { return std::string("the \"Paused\" overlay"); };
    token_ = lv::ui::topLayer::add(std::move(source));
}

void PausedOverlay::hide() {
    if (!token_) return;
    lv::ui::topLayer::remove(token_);
    // Zero lets show() add the layer again and makes the destructor's hide() return early.
    token_ = 0;
}

} // namespace app
