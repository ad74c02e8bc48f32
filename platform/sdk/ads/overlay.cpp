/*
 * Turns the loaded banners and the full-screen ad into drawable pieces, and turns presses and keys
 * back into actions on that ad. layout and commandAt read banners() and showing() afresh on each
 * call and keep nothing in between. Both take their buttons from controls(), so the drawn and the
 * pressable areas agree as long as both get the same width and height. A press gives back a
 * command for the caller to run, while key acts on the ad directly.
 */
#include "platform/sdk/ads/overlay.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "platform/sdk/ads/ads.h"

namespace lv::sdk::ads::overlay {

namespace {

using Kind = Piece::Kind;

struct Control {
    Vec2 min, size;
    const char* label;
    const char* command;
};

// All four edges count as inside, so a press exactly on a border hits.
bool inside(Vec2 p, Vec2 min, Vec2 size) {
    return p.x >= min.x && p.y >= min.y && p.x <= min.x + size.x && p.y <= min.y + size.y;
}

std::string shownName(const Showing& s) {
    // The slot is tested before the format, so a splash ad is named as one whatever its format.
    if (s.slot == "splash") return "Splash ad";
    switch (s.format) {
    case Format::Rewarded:
        return "Rewarded ad";
    case Format::RewardedInterstitial:
        return "Rewarded interstitial ad";
    case Format::AppOpen:
        return "App open ad";
    default:
        return "Interstitial ad";
    }
}

// The controls of the full-screen ad: the close control, and once its countdown has run out in a run
// that waits for it, the control that ends it as watched.
std::vector<Control> controls(const Showing& s, float w, float h) {
    // Sizes scale with the shorter side, so the controls keep their proportions in portrait and
    // landscape. At 1920 x 1080 side is 1080, and the X starts at (1704, 907.2) and measures 183.6
    // x 118.8.
    const float side = std::min(w, h);
    std::vector<Control> out;
    out.push_back({{w - side * 0.2f, h - side * 0.16f}, {side * 0.17f, side * 0.11f}, "X", "ad close"});
    if (s.remaining <= 0)
        out.push_back({{w * 0.25f, h * 0.2f}, {w * 0.5f, side * 0.14f}, "Continue", "ad finish"});
    return out;
}

} // namespace

std::vector<Piece> layout(int width, int height) {
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    std::vector<Piece> out;
    for (const BannerPlacement& b : banners()) {
        const Vec2 min(static_cast<float>(b.x), static_cast<float>(b.y));
        const Vec2 size(static_cast<float>(b.width), static_cast<float>(b.height));
        out.push_back({Kind::Panel, min, size, {0.96f, 0.96f, 0.9f, 0.97f}, "", 0});
        // Text is 45% of the strip's height but at least 12: a strip 50 high gets 22.5, one 20
        // high gets 12 instead of 9.
        out.push_back({Kind::Text,
                       min,
                       size,
                       {0.2f, 0.2f, 0.25f, 1},
                       std::string(OverlayTitle) + " - banner",
                       std::max(12.0f, size.y * 0.45f)});
    }
    const std::optional<Showing> s = showing();
    if (!s) return out;
    const float side = std::min(w, h);
    // Pushed after the banners because the list runs back to front; the panel then hides them.
    out.push_back(
        {Kind::Panel, {0, 0}, {w, h}, {0.06f, 0.07f, 0.1f, 1}, "", 0}); // opaque: nothing shows through
    out.push_back({Kind::Text, {0, h * 0.6f}, {w, side * 0.16f}, {1, 1, 1, 1}, OverlayTitle, side * 0.12f});
    out.push_back(
        {Kind::Text, {0, h * 0.52f}, {w, side * 0.08f}, {0.8f, 0.85f, 1, 1}, shownName(*s), side * 0.06f});
    // Rounded up, so 4.2 reads as 5 s and the last fraction of a second as 1 s; 0 s is not shown
    // while time remains.
    const int seconds = static_cast<int>(std::ceil(s->remaining));
    std::string countdown;
    if (s->remaining > 0)
        countdown = fmt::format("{} {} s", s->rewarded ? "Reward in" : "Ends in", seconds);
    else
        countdown = s->rewarded ? "Reward earned" : "Ad finished";
    out.push_back(
        {Kind::Text, {0, h * 0.42f}, {w, side * 0.08f}, {1, 0.85f, 0.3f, 1}, countdown, side * 0.06f});
    for (const Control& c : controls(*s, w, h)) {
        // The button's face goes in before its label, which shares the same rectangle and would
        // otherwise be covered.
        out.push_back({Kind::Button, c.min, c.size, {0.92f, 0.92f, 0.88f, 0.95f}, "", 0});
        out.push_back({Kind::Text, c.min, c.size, {0.15f, 0.2f, 0.15f, 1}, c.label, c.size.y * 0.55f});
    }
    return out;
}

std::optional<std::string> commandAt(Vec2 p, int width, int height) {
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    if (const std::optional<Showing> s = showing()) {
        for (const Control& c : controls(*s, w, h))
            if (inside(p, c.min, c.size)) return std::string(c.command);
        // An empty command still claims the press, so it does not reach the banners or the UI
        // under the ad; nullopt would let it through.
        return std::string(); // the ad covers the screen
    }
    for (const BannerPlacement& b : banners())
        if (inside(p, {static_cast<float>(b.x), static_cast<float>(b.y)},
                   {static_cast<float>(b.width), static_cast<float>(b.height)}))
            return std::string();
    return std::nullopt;
}

// Escape or B is the X; Enter, Space or A is Continue once the countdown has run out.
bool key(bool back) {
    // True means the key was used. An empty string from closeShowing or finishShowing counts as
    // success; before the countdown ends, the && keeps finishShowing from being called at all.
    const std::optional<Showing> s = showing();
    if (!s) return false;
    if (back) return closeShowing().empty();
    return s->remaining <= 0 && finishShowing().empty();
}

ui::TopLayerSource source() {
    // The third entry looks only at showing(), so banners alone give an empty name.
    return {layout, commandAt, [] { return showing() ? std::string("the ad on screen") : std::string(); },
            key};
}

} // namespace lv::sdk::ads::overlay
