// The skin shop's objects and values. Skins 1 to 5 are sold for 5000 money; skins 6 to 11 for 10000
// score, and their pop-up (opened when the score falls short, which it always does: nothing raises
// it) unlocks them free. Skin 0 is the default and has no lock to show.
#include "scenes/shop_scene.h"

#include <string>
#include <vector>

#include <fmt/format.h>

#include "gameplay/CollectAnimation.h"
#include "gameplay/Feedback.h"
#include "garage/RingSelection.h"
#include "garage/Turntable.h"
#include "platform/render/render.h"
#include "scenes/kit.h"
#include "scenes/level_art.h"
#include "scenes/skin_preview.h"
#include "scenes/skins.h"

namespace game::scenes {

namespace {

using kit::button;
using kit::element;
using kit::image;
using kit::text;
using lv::Vec2;
using lv::Vec3;
using lv::Vec4;

constexpr int Columns = 4;
constexpr float TileSize = 112;
constexpr float TileStep = 124;
constexpr float TopRow = 0.5f; // share of the screen's height
constexpr float RowStep = 0.12f;
constexpr float ModelScale = 1.5f;
constexpr int PreviewSize = 96; // texels a side of a tile's picture

Vec2 tileAt(const kit::Screen& s, int n) {
    const int col = n % Columns, row = n / Columns;
    return {s.w / 2 + (static_cast<float>(col) - (Columns - 1) / 2.0f) * TileStep,
            s.h * (TopRow - static_cast<float>(row) * RowStep)};
}

// The stage: floor, turntable with every model (hidden; the shop shows the selected one), camera, light.
void buildStage(lv::Scene& scene, RingSelection& shop) {
    kit::block(scene, "Floor", nullptr, {0, -0.05f, 0}, {6, 0.1f, 6},
               art::material("ShopFloor", {0.3f, 0.34f, 0.4f, 1}), kit::Body::None, lv::MeshKind::Cylinder);
    lv::GameObject& table = scene.create("Turntable");
    table.transform().setPosition({0, 0.05f, 0});
    kit::block(scene, "Plate", &table, {0, 0, 0}, {2.2f, 0.1f, 2.2f},
               art::material("Plate", {0.85f, 0.85f, 0.9f, 1}), kit::Body::None, lv::MeshKind::Cylinder);
    table.addComponent<Turntable>().degreesPerSecond = 35;
    for (int n = 0; n < skins::count(); ++n)
        shop.players.emplace_back(skins::buildModel(scene, n, table, {0, 0.05f, 0}, ModelScale));

    lv::GameObject& camera = scene.create("Main Camera");
    lv::Camera& c = camera.addComponent<lv::Camera>();
    c.background = {0.16f, 0.2f, 0.3f, 1};
    camera.transform().setPosition({0, 2.0f, -4.0f});
    camera.transform().setRotation(lv::math::euler(36, 0, 0));

    lv::GameObject& light = scene.create("Light");
    light.addComponent<lv::Light>();
    light.transform().setRotation(lv::math::euler(50, 30, 0));
}

// A pop-up of skin n: its name and price; for the free skins, the free unlock.
lv::GameObject& popUp(const kit::Screen& s, RingSelection& shop, int n) {
    const skins::Skin& skin = skins::table()[static_cast<size_t>(n)];
    lv::GameObject& pop = element(fmt::format("Pop{}", n).c_str(), *s.canvas, {s.w / 2, s.h * 0.5f},
                                  {s.cw * 0.84f, s.h * 0.34f});
    image(pop, {0.1f, 0.12f, 0.2f, 1}, "button");
    pop.addComponent<lv::Panel>().modal = true;
    lv::Button& backdrop = pop.addComponent<lv::Button>();
    feedback::answerPresses(backdrop);
    backdrop.onClick.bind(shop, &RingSelection::remove);
    text("Title", pop, {s.w / 2, s.h * 0.62f}, {s.cw * 0.8f, 50}, skin.name, 40);
    text("Price", pop, {s.w / 2, s.h * 0.56f}, {s.cw * 0.8f, 40}, "10000 score", 28, {0.8f, 0.85f, 1, 1});
    constexpr void (RingSelection::*unlocks[])() = {&RingSelection::spl13, &RingSelection::spl14,
                                                    &RingSelection::spl15, &RingSelection::spl16,
                                                    &RingSelection::spl17, &RingSelection::spl18};
    const int k = n - RingSelection::FirstFreeSkin;
    if (k >= 0 && k < 6) {
        const std::string name = fmt::format("spl{}", 13 + k);
        button(name.c_str(), pop, {s.w / 2, s.h * 0.49f}, {s.cw * 0.6f, 64}, "Unlock free", kit::Green)
            .onClick.bind(shop, unlocks[k]);
    }
    button("buy", pop, {s.x(0.32f), s.h * 0.4f}, {s.cw * 0.3f, 56}, "Buy", kit::Blue)
        .onClick.bind(shop, &RingSelection::buy);
    button("close", pop, {s.x(0.68f), s.h * 0.4f}, {s.cw * 0.3f, 56}, "Close", kit::Grey)
        .onClick.bind(shop, &RingSelection::close);
    pop.setActive(false);
    return pop;
}

void buildTiles(const kit::Screen& s, RingSelection& shop) {
    std::vector<lv::Ref<lv::GameObject>> locks;
    for (int n = 0; n < skins::count(); ++n) {
        const skins::Skin& skin = skins::table()[static_cast<size_t>(n)];
        const Vec2 at = tileAt(s, n);
        lv::Button& tile = button(fmt::format("Tile{}", n).c_str(), *s.canvas, at, {TileSize, TileSize}, "",
                                  {0.22f, 0.26f, 0.34f, 1});
        // The skin as it stands on the turntable, pictured once as the shop loads.
        lv::GameObject& picture = element("Preview", tile.gameObject(), at + Vec2(0, 10), {80, 80});
        image(picture, {1, 1, 1, 1}).texture =
            preview::render(*shop.players[static_cast<size_t>(n)], PreviewSize);
        text("Name", tile.gameObject(), at - Vec2(0, 38), {TileSize, 26}, skin.name, 20);
        shop.playerBtns.emplace_back(tile.gameObject());
    }
    // The frame: four bars round a tile, moved onto the selected one.
    lv::GameObject& border = element("Border", *s.canvas, tileAt(s, 0), {TileSize + 8, TileSize + 8});
    const Vec2 o = tileAt(s, 0);
    const float half = TileSize / 2 + 4;
    const Vec4 yellow{1, 0.85f, 0.2f, 1};
    image(element("Top", border, o + Vec2(0, half), {TileSize + 14, 6}), yellow);
    image(element("Bottom", border, o - Vec2(0, half), {TileSize + 14, 6}), yellow);
    image(element("Left", border, o - Vec2(half, 0), {6, TileSize + 14}), yellow);
    image(element("Right", border, o + Vec2(half, 0), {6, TileSize + 14}), yellow);
    shop.mBorder = border;

    for (int n = 0; n < skins::count(); ++n) {
        const skins::Skin& skin = skins::table()[static_cast<size_t>(n)];
        const Vec2 at = tileAt(s, n);
        const bool money = skin.sale == skins::Sale::Money;
        lv::GameObject& lock = element(std::to_string(n).c_str(), *s.canvas, at, {TileSize, TileSize});
        image(lock, {0.05f, 0.05f, 0.08f, 0.72f}, "button");
        text("Price", lock, at + Vec2(0, 12), {TileSize, 30}, money ? "5000" : "10000", 26,
             {1, 0.85f, 0.2f, 1});
        text("Kind", lock, at - Vec2(0, 18), {TileSize, 24}, money ? "coins" : "score", 20);
        lv::Button& b = lock.addComponent<lv::Button>();
        feedback::answerPresses(b);
        if (money)
            b.onClick.bind(shop, &RingSelection::OnClickLock, lock);
        else
            b.onClick.bind(shop, &RingSelection::OnClickLock1, lock);
        shop.locks.emplace_back(lock);
        shop.playerBtns[static_cast<size_t>(n)]->addComponent<lv::Backdrop>().front =
            lock; // it covers the tile
        // Each tile selects through its lock's number: the lock, while shown, covers the tile.
        shop.playerBtns[static_cast<size_t>(n)]->getComponent<lv::Button>()->onClick.bind(
            shop, &RingSelection::OnClickPlayer, lock);
    }
    shop.locks.front()->setActive(false); // skin 0 is never locked
}

} // namespace

void buildShopScene(lv::Scene& scene) {
    lv::GameObject& root = scene.create("RingSelection");
    RingSelection& shop = root.addComponent<RingSelection>();
    shop.audioManager = root.addComponent<lv::AudioSource>();
    shop.bsound = {"click", 0.05f};
    shop.mgameobject = scene.create("SelectedCarrier"); // named with the selection when the shop wakes
    kit::music(scene, "music_start");
    lv::GameObject& sparks = scene.create("BoughtSparks");
    sparks.transform().setPosition({0, 1.2f, 0});
    shop.boughtSparks = kit::particles(sparks, kit::looks::Upgrade);

    buildStage(scene, shop);

    const kit::Screen s = kit::makeScreen(scene);
    lv::GameObject& canvas = *s.canvas;
    button("buttion", canvas, {s.x(0.22f), s.h - 52}, {s.cw * 0.36f, 64}, "Garage", {0.16f, 0.2f, 0.3f, 1},
           40)
        .onClick.bind(shop, &RingSelection::buttion);
    image(element("MoneyIcon", canvas, {s.w - 190, s.h - 52}, {44, 44}), {1, 0.84f, 0.2f, 1}, "coin");
    // From the coin on, so a longer sum grows toward the refresh control, not over the coin.
    shop.moneytext = text("MoneyText", canvas, {s.w - 111, s.h - 52}, {100, 56}, "0", 38);
    shop.moneytext->align = lv::Text::Align::Left;
    button("UpdateCoins", canvas, {s.w - 30, s.h - 52}, {44, 44}, "R", kit::Grey, 24)
        .onClick.bind(shop, &RingSelection::UpdateCoins);

    button("NextLeve", canvas, {s.x(0.22f), s.h - 112}, {s.cw * 0.3f, 40}, "Reload", kit::Grey, 22)
        .onClick.bind(shop, &RingSelection::NextLeve);

    buildTiles(s, shop);
    for (int n = 0; n < skins::count(); ++n)
        shop.pops.emplace_back(popUp(s, shop, n));

    // The notice: tapping it, or its cross, hides it early. Above the pop-ups and clear of the ads' dial.
    const Vec2 noticeAt(s.w / 2, s.h * 0.79f);
    lv::Text& notice = text("HideText", canvas, noticeAt, {270, 56}, "No Coins", 40, {1, 0.35f, 0.3f, 1});
    lv::Button& noticeButton = notice.gameObject().addComponent<lv::Button>();
    feedback::answerPresses(noticeButton);
    noticeButton.onClick.bind(shop, &RingSelection::HideText);
    button("HideText1", notice.gameObject(), noticeAt + Vec2(126, 0), {44, 44}, "x", kit::Grey, 22)
        .onClick.bind(shop, &RingSelection::HideText1);
    shop.textfield = notice;

    button("back", canvas, {s.x(0.18f), kit::BannerRoom + 40}, {s.cw * 0.3f, 76}, "Back", kit::Grey)
        .onClick.bind(shop, &RingSelection::back);

    button("PlayGame", canvas, {s.x(0.5f), kit::BannerRoom + 40}, {s.cw * 0.3f, 76}, "Play", kit::Green)
        .onClick.bind(shop, &RingSelection::PlayGame);
    button("increementMoney", canvas, {s.x(0.82f), kit::BannerRoom + 40}, {s.cw * 0.3f, 76}, "+500 (ad)",
           kit::Orange)
        .onClick.bind(shop, &RingSelection::increementMoney);

    // The ad reward's coin flight to the money label.
    kit::coinFlight<CollectAnimation2>("CollectAnimation2", s, {s.w / 2, s.h / 2},
                                       shop.moneytext->transform());
}

} // namespace game::scenes
