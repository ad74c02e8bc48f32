// The level's panels, hidden until the game shows them: the upgrade sheet, win, retry, exit, the
// notice panel and the erase question (made last, so it lies over any other), with their controls
// bound.
//
// The upgrade sheet sits at the bottom of the screen, under the mower and the field (the camera
// comes close while it is open) and clear of the HUD. Prices: a step of 400, two sell runs of a
// default load (5 boxes x 40), and each purchase costs one step more than the last. A capacity
// purchase adds 2 boxes (a load grows by 40 % at the first), a blade-length purchase 0.2 (a lane 20 %
// wider), a blade-speed purchase 2 radians a second (half as fast again at the first).
#include <initializer_list>

#include "gameplay/Feedback.h"
#include "gameplay/WinCelebration.h"
#include "garage/UpgradeManager.h"
#include "scenes/level_parts.h"

namespace game::scenes::level {

using kit::button;
using kit::element;
using kit::image;
using kit::text;
using lv::Vec2;
using lv::Vec4;

namespace {
constexpr int PriceStep = 400;
constexpr int CapacityStep = 2;
constexpr float BladeLengthStep = 0.2f;
constexpr int BladeSpeedStep = 2;
constexpr float SheetShare = 0.4f; // of the screen's height, above the banner

struct UpgradeRow {
    const char* label;
    const char* button;
    float y; // share of the screen's height
};
constexpr UpgradeRow Rows[] = {
    {"Capacity", "Capacity", 0.3f},
    {"Blade length", "BladeLength", 0.21f},
    {"Blade speed", "BladeSpeed", 0.12f},
};

struct RowControls {
    lv::Ref<lv::Button> buy;
    lv::Ref<lv::Text> price;
    lv::Ref<lv::Slider> slider;
    lv::Ref<lv::GameObject> full;
    Vec2 at; // the buy button's place, in canvas units
};

RowControls upgradeRow(const kit::Screen& s, lv::GameObject& sheet, const UpgradeRow& row) {
    RowControls c;
    const float y = kit::BannerRoom + s.h * row.y;
    text("Name", sheet, {s.x(0.22f), y + 22}, {s.cw * 0.42f, 40}, row.label, 26);
    lv::Slider& slider =
        element("Progress", sheet, {s.x(0.2f), y - 18}, {s.cw * 0.32f, 16}).addComponent<lv::Slider>();
    slider.setMaxValue(static_cast<float>(UpgradeManager::MaxPurchases));
    slider.fillColor = {0.3f, 0.75f, 1, 1};
    c.slider = slider;
    // A purchase's step fills in brighter over the slider (the manager tweens it).
    lv::GameObject& fill = element("Fill", slider.gameObject(), {s.x(0.2f), y - 18}, {s.cw * 0.32f - 8, 8});
    image(fill, {0.85f, 0.97f, 1, 1}).filled = true;
    fill.setActive(false);
    lv::Button& buy = button(row.button, sheet, {s.x(0.68f), y}, {s.cw * 0.44f, 70}, "", kit::Green);
    c.buy = buy;
    c.at = {s.x(0.68f), y};
    c.price = buy.gameObject().transform().find("Label")->gameObject().getComponent<lv::Text>();
    lv::GameObject& full = element("Full", sheet, {s.x(0.68f), y}, {s.cw * 0.44f, 70});
    image(full, {0.2f, 0.2f, 0.25f, 0.9f}, "button");
    text("Label", full, {s.x(0.68f), y}, {s.cw * 0.44f, 70}, "MAX", 34, {1, 0.85f, 0.2f, 1});
    full.setActive(false);
    c.full = full;
    buy.gameObject().addComponent<lv::Backdrop>().front = full; // MAX covers the spent button
    return c;
}

// A press on a buy button while the wallet is short: the button shakes and a note shows at its foot,
// over it (and not greyed with it).
void refusalNotes(const kit::Screen& s, lv::GameObject& sheet, std::initializer_list<RowControls> rows) {
    lv::GameObject& notes = element("Notes", sheet, {s.w / 2, kit::BannerRoom}, {10, 10});
    sheet.addComponent<lv::Backdrop>().front = notes; // the notes lie over the sheet by design
    for (const RowControls& row : rows) {
        lv::Button& buy = *row.buy;
        const Vec2 foot = row.at - Vec2(0, 36);
        lv::GameObject& note = element("NotEnough", notes, foot, {190, 24});
        image(note, {0.12f, 0.06f, 0.06f, 0.92f}, "button");
        text("Label", note, foot, {190, 24}, "not enough coins", 18, {1, 0.62f, 0.55f, 1});
        note.setActive(false);
        buy.onRefused.addListener([b = lv::Ref<lv::Button>(buy), n = lv::Ref<lv::GameObject>(note)] {
            if (lv::Button* refused = b.get()) feedback::refuse(*refused, n.get());
        });
    }
}

lv::GameObject& upgradeSheet(lv::Scene& scene, const kit::Screen& s, lv::GameObject& truck,
                             CameraFollow& follow) {
    const float h = s.h * SheetShare;
    // Above the banner, which takes the presses on it.
    const float top = kit::BannerRoom + h;
    lv::GameObject& sheet = element("UpgradePanel", *s.canvas, {s.w / 2, kit::BannerRoom + h / 2}, {s.w, h});
    image(sheet, {0.08f, 0.1f, 0.16f, 0.82f});
    sheet.addComponent<lv::Panel>();
    text("Title", sheet, {s.x(0.3f), top - 30}, {s.cw * 0.5f, 50}, "Upgrades", 38);

    UpgradeManager& m = sheet.addComponent<UpgradeManager>();
    m.moneyIncreaseVal = PriceStep;
    m.increaseCapacityVal = CapacityStep;
    m.increasebladeLengthVal = BladeLengthStep;
    m.increasebladeSpeedVal = BladeSpeedStep;
    const RowControls capacity = upgradeRow(s, sheet, Rows[0]);
    const RowControls length = upgradeRow(s, sheet, Rows[1]);
    const RowControls speed = upgradeRow(s, sheet, Rows[2]);
    refusalNotes(s, sheet, {capacity, length, speed});
    m.capacityBtn = capacity.buy;
    m.bladeLengthBtn = length.buy;
    m.bladeSpeedBtn = speed.buy;
    m.capacityBuyValText = capacity.price;
    m.bladeLengthBuyValText = length.price;
    m.bladeSpeedBuyValText = speed.price;
    m.capacitySlider = capacity.slider;
    m.bladeLengthSlider = length.slider;
    m.bladeSpeedSlider = speed.slider;
    m.capacityFullText = capacity.full;
    m.bladeLengthFullText = length.full;
    m.bladeSpeedFullText = speed.full;
    m.capacityBtn->onClick.bind(m, &UpgradeManager::Capacity);
    m.bladeLengthBtn->onClick.bind(m, &UpgradeManager::BladeLength);
    m.bladeSpeedBtn->onClick.bind(m, &UpgradeManager::BladeSpeed);

    // Sparks over the mower and a chime at every purchase.
    lv::GameObject& sparks = kit::gadget(scene, "UpgradeParticle", truck, {0, 0.6f, 0});
    m.upgradeParticle = kit::particles(sparks, kit::looks::Upgrade);
    m.audioManager = sheet.addComponent<lv::AudioSource>();
    m.particalsound = {"upgrade", 0.2f};
    m.mCameraFollow = follow;

    button("active", sheet, {s.x(0.82f), top - 30}, {s.cw * 0.28f, 44}, "Refresh", kit::Grey, 24)
        .onClick.bind(m, &UpgradeManager::active);
    button("UpgradeAd", sheet, {s.w / 2, kit::BannerRoom + s.h * 0.045f}, {s.cw * 0.6f, 56}, "+200 (ad)",
           kit::Orange);
    return sheet;
}
} // namespace

// The win panel's celebration: confetti from above the title, the earnings counted up under it.
void celebration(const kit::Screen& s, lv::GameObject& win) {
    WinCelebration& party = win.addComponent<WinCelebration>();
    win.addComponent<lv::AudioSource>();
    party.earnings =
        text("Earnings", win, {s.w / 2, s.h * 0.527f}, {s.cw * 0.8f, 40}, "+0", 38, {1, 0.78f, 0.24f, 1});
    lv::GameObject& burst = element("Confetti", win, {s.w / 2, s.h * 0.66f}, {10, 10});
    kit::ParticleLook look{{1, 1, 1, 1}, 0, 620 * s.scale, 2.2f, 0.1f, 90, 75, 90};
    look.gravity = 900 * s.scale;
    party.confetti = kit::particles(burst, look); // size 0: its pieces below are what is drawn
    for (int i = 0; i < look.burst; ++i) {
        lv::GameObject& piece = element("Piece", burst, {s.w / 2, s.h * 0.66f}, {10, 16});
        party.pieces.emplace_back(image(piece, {1, 1, 1, 1}));
        piece.setActive(false);
    }
    party.colours = {{0.94f, 0.33f, 0.31f, 1},
                     {1, 0.78f, 0.24f, 1},
                     {0.24f, 0.75f, 0.35f, 1},
                     {0.31f, 0.72f, 0.88f, 1},
                     {0.85f, 0.45f, 0.85f, 1}};
}

Panels buildPanels(lv::Scene& scene, const kit::Screen& s, lv::GameObject& truck, CameraFollow& follow) {
    Panels p;
    p.upgrades = upgradeSheet(scene, s, truck, follow);
    p.win = kit::panel("WinPanel", s, "Level Complete!");
    celebration(s, *p.win);
    p.retry = kit::panel("RetryPanel", s, "Splash! Try again", 1);
    p.exitPanel = kit::panel("ExitPanel", s, "Leave the game?", 1);
    p.notice = kit::panel("CommingSoonPanel", s, "Not in this version", 0);
    p.erase = kit::panel("ErasePanel", s, "Erase all progress?", 1);
    return p;
}

void bindPanels(const Panels& p, const kit::Screen& s, GameManager& game, CanvasUiManager& ui) {
    game.UpgradePanel = p.upgrades;
    game.retryPanel = p.retry;
    game.winPanel = p.win;
    p.win->getComponent<WinCelebration>()->game = game;
    game.commingSoonPanel = p.notice;
    game.exitPopUp = p.exitPanel;
    p.upgrades->transform()
        .find("UpgradeAd")
        ->gameObject()
        .getComponent<lv::Button>()
        ->onClick.bind(game, &GameManager::watchad);

    using kit::Blue;
    using kit::Green;
    using kit::Grey;
    using kit::Orange;
    const kit::ButtonRow next{"Next", "Next", {0.5f, 0.46f}, {280, 84}, Green};
    const kit::ButtonRow shop{"SkinShop", "Skins", {0.5f, 0.36f}, {280, 84}, Blue};
    const kit::ButtonRow ad{"watchad", "+200 (ad)", {0.5f, 0.26f}, {280, 84}, Orange};
    const kit::ButtonRow reload{"Reload", "Retry", {0.5f, 0.46f}, {280, 84}, Green};
    const kit::ButtonRow yes{"YesExitGame", "Yes", {0.5f - 90 / s.cw, 0.46f}, {160, 80}, Orange};
    const kit::ButtonRow no{"ExitPopup", "No", {0.5f + 90 / s.cw, 0.46f}, {160, 80}, Grey};
    const kit::ButtonRow erase{"Erase", "Erase", {0.5f - 90 / s.cw, 0.46f}, {160, 80}, Orange};
    const kit::ButtonRow cancel{"Cancel", "Cancel", {0.5f + 90 / s.cw, 0.46f}, {160, 80}, Grey};
    button(s, *p.win, next).onClick.bind(ui, &CanvasUiManager::Next);
    button(s, *p.win, shop).onClick.bind(ui, &CanvasUiManager::selection);
    button(s, *p.win, ad).onClick.bind(game, &GameManager::watchad);
    button(s, *p.retry, reload).onClick.bind(ui, &CanvasUiManager::Reload);
    button(s, *p.exitPanel, yes).onClick.bind(game, &GameManager::YesExitGame);
    button(s, *p.exitPanel, no).onClick.bind(game, &GameManager::ExitPopup);
    ui.erasePanel = p.erase;
    button(s, *p.erase, erase).onClick.bind(ui, &CanvasUiManager::Erase);
    button(s, *p.erase, cancel).onClick.bind(ui, &CanvasUiManager::CancelErase);
    for (const lv::Ref<lv::GameObject>& o : {p.upgrades, p.win, p.retry, p.exitPanel, p.notice, p.erase})
        o->setActive(false);
}

} // namespace game::scenes::level
