// The level's screen: the joystick, the level number, the wallet, the level's earnings toward the
// win, the two load meters and the coverage bar with their icons, the load in boxes, the full-load
// prompt and the first-run hint. Laid out on the 540 x 960 canvas.
#include <span>

#include "scenes/level_parts.h"

namespace game::scenes::level {

using kit::element;
using kit::image;
using kit::text;
using lv::Vec2;
using lv::Vec4;

namespace {
constexpr float JoystickRange = 0.5f;
constexpr float SecondMeterMaximum = 200; // a default load, as the first meter's 5 x 40

constexpr float TopRow = 60;     // below the screen's top edge
constexpr float IconX = -182;    // the bars' icons, left of the bars (from the screen's centre)
constexpr float LoadTextX = 208; // the load in boxes, right of the load meter

// One stroke of an icon: an offset from the icon's centre, a size and a colour.
struct Stroke {
    Vec2 at;
    Vec2 size;
    Vec4 colour;
    const char* sprite = "";
};

constexpr Vec4 Crate{0.62f, 0.42f, 0.22f, 1}, CrateDark{0.42f, 0.27f, 0.13f, 1};
constexpr Vec4 Blade{0.35f, 0.8f, 0.3f, 1}, BladeDark{0.2f, 0.55f, 0.18f, 1};
constexpr Vec4 Lawn{0.3f, 0.62f, 0.25f, 1}, Mowed{0.75f, 0.9f, 0.45f, 1};
constexpr Vec4 Pole{0.2f, 0.2f, 0.22f, 1}, Pennant{0.95f, 0.3f, 0.25f, 1};

// A box of grass: the load meter and the load in boxes.
constexpr Stroke BoxIcon[] = {
    {{0, -2}, {24, 18}, Crate}, {{0, 8}, {26, 5}, CrateDark}, {{0, -2}, {24, 3}, CrateDark}};
// A tuft of cut grass: the second meter.
constexpr Stroke TuftIcon[] = {{{-7, 0}, {5, 14}, Blade},
                               {{0, 2}, {5, 18}, Blade},
                               {{7, -1}, {5, 12}, Blade},
                               {{0, -8}, {24, 4}, BladeDark}};
// A lawn with mowed lanes: the coverage bar.
constexpr Stroke LawnIcon[] = {{{0, 0}, {24, 18}, Lawn}, {{-6, 0}, {5, 18}, Mowed}, {{6, 0}, {5, 18}, Mowed}};
// A goal flag: the level's earnings toward the win.
constexpr Stroke FlagIcon[] = {{{-9, 0}, {4, 34}, Pole}, {{3, 9}, {22, 14}, Pennant}};

void icon(const char* name, lv::GameObject& canvas, Vec2 at, std::span<const Stroke> strokes) {
    lv::GameObject& root = element(name, canvas, at, {32, 32});
    for (const Stroke& s : strokes)
        image(element("Stroke", root, at + s.at, s.size), s.colour, s.sprite);
}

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

    const float top = s.h - TopRow;
    hud.level = text("LevelText", canvas, {s.w / 2, top}, {280, 56}, "Level 1", 40);
    lv::GameObject& coin = element("MoneyIcon", canvas, {s.w - 150, top}, {44, 44});
    image(coin, {1, 0.84f, 0.2f, 1}, "coin");
    hud.money = text("MoneyText", canvas, {s.w - 75, top}, {110, 56}, "0", 38);

    // The level's earnings toward the win, top left.
    icon("GoalIcon", canvas, {30, top}, FlagIcon);
    lv::Text& goal = text("GoalText", canvas, {120, top}, {150, 44}, "0 / 1700", 24);
    goal.align = lv::Text::Align::Left;
    hud.earnings = goal;

    auto meter = [&](const char* name, float y, float height, Vec4 fill) {
        lv::Slider& m = element(name, canvas, {s.w / 2, y}, {320, height}).addComponent<lv::Slider>();
        m.fillColor = fill;
        return lv::Ref<lv::Slider>(m);
    };
    hud.meter = meter("GrassMeter", s.h - 118, 22, {0.35f, 0.85f, 0.3f, 1});
    icon("GrassMeterIcon", canvas, {s.w / 2 + IconX, s.h - 118}, BoxIcon);
    hud.load = text("LoadText", canvas, {s.w / 2 + LoadTextX, s.h - 118}, {84, 36}, "0 / 5", 26);
    hud.meter1 = meter("GrassMeter1", s.h - 146, 14, {0.75f, 0.9f, 0.3f, 1});
    hud.meter1->setMaxValue(SecondMeterMaximum);
    icon("GrassMeter1Icon", canvas, {s.w / 2 + IconX, s.h - 146}, TuftIcon);
    icon("CoverageIcon", canvas, {s.w / 2 + IconX, s.h - 174}, LawnIcon); // the bar is the field patch's

    lv::Text& prompt =
        text("FullPrompt", canvas, {s.w / 2, s.h - 215}, {420, 64}, "FULL! Go sell", 44, {1, 0.3f, 0.25f, 1});
    prompt.gameObject().setActive(false);
    hud.prompt = prompt.gameObject();

    // The first-run hint, over the field ahead of the mower; it leaves once the mower has moved.
    const Vec2 hintAt(s.w / 2, s.h * 0.6f);
    lv::GameObject& hint = element("HintPanel", canvas, hintAt, {440, 64});
    image(hint, {0, 0, 0, 0.5f}, "button");
    text("HintText", hint, hintAt, {420, 56}, "Hold and drag to drive", 32);
    hud.hint = hint;
    HudStatus& status = canvas.addComponent<HudStatus>();
    status.hint = hint;
    status.earnings = hud.earnings;
    status.load = hud.load;
    hud.status = status;
    return hud;
}

} // namespace game::scenes::level
