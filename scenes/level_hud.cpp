// The level's screen: the joystick, the level number, the wallet, the two load meters and the
// full-load prompt.
#include "scenes/level_parts.h"

namespace scenes::level {

using kit::element;
using kit::image;
using kit::text;
using lv::Vec4;

namespace {
constexpr float JoystickRange = 0.5f;
constexpr float SecondMeterMaximum = 200; // a default load, as the first meter's 5 x 40
} // namespace

Hud buildHud(const kit::Screen& s) {
    Hud hud;
    lv::GameObject& canvas = *s.canvas;

    // The stick first: it reads the touch before the vehicle reads the stick.
    lv::GameObject& stick = element("Joystick", canvas, {s.w / 2, s.h / 2}, {s.w, s.h});
    lv::GameObject& base = element("JoystickCenter", stick, {s.w / 2, s.h / 4}, {180, 180});
    image(base, {1, 1, 1, 0.35f}, "joystick_base");
    lv::GameObject& knob = element("JoystickKnob", stick, {s.w / 2, s.h / 4}, {80, 80});
    image(knob, {1, 1, 1, 0.8f}, "joystick_knob");
    Joystick& joystick = stick.addComponent<Joystick>();
    joystick.center = base.getComponent<lv::RectTransform>();
    joystick.knob = knob.getComponent<lv::RectTransform>();
    joystick.range = JoystickRange;
    hud.joystick = joystick;

    hud.level = text("LevelText", canvas, {s.w / 2, s.h - 60}, {280, 56}, "Level 1", 40);
    lv::GameObject& coin = element("MoneyIcon", canvas, {s.w - 150, s.h - 60}, {44, 44});
    image(coin, {1, 0.84f, 0.2f, 1}, "coin");
    hud.money = text("MoneyText", canvas, {s.w - 75, s.h - 60}, {110, 56}, "0", 38);

    auto meter = [&](const char* name, float y, float height, Vec4 fill) {
        lv::Slider& m = element(name, canvas, {s.w / 2, y}, {320, height}).addComponent<lv::Slider>();
        m.fillColor = fill;
        return lv::Ref<lv::Slider>(m);
    };
    hud.meter = meter("GrassMeter", s.h - 118, 22, {0.35f, 0.85f, 0.3f, 1});
    hud.meter1 = meter("GrassMeter1", s.h - 146, 14, {0.75f, 0.9f, 0.3f, 1});
    hud.meter1->setMaxValue(SecondMeterMaximum);

    lv::Text& prompt =
        text("FullPrompt", canvas, {s.w / 2, s.h - 215}, {420, 64}, "FULL! Go sell", 44, {1, 0.3f, 0.25f, 1});
    prompt.gameObject().setActive(false);
    hud.prompt = prompt.gameObject();
    return hud;
}

} // namespace scenes::level
