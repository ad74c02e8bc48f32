// The level scene's objects and values.
//
// World units are metres: the mower is 0.55 wide and 0.8 long. The values, chosen so that a level
// takes a player about three minutes:
// - Field: 60 rows x 40 columns = 2400 items on a 12 x 9 island, rows 0.15 apart (alternately
//   "Grass" and "Grass1", the latter shifted half a step), items 0.3 apart in a row. A 0.7 wide blade
//   takes about 2.8 items per row, so about 45 items a second at full speed: a box every second.
// - Mower: speed 2.5 per second (the field's length in under 4 s, a screen's width of view in 1 s),
//   gravity 20 (it drops off an edge at once, as an arcade vehicle should). Capacity is the stored
//   default, 5 boxes: a load is about 200 items, 4 to 5 s of mowing.
// - Selling: sellPrice 40, so the level is won with the 43rd box (1720), about 1750 items, 73 % of
//   the field: 9 sell runs at the default capacity, fewer after capacity upgrades; each run is a
//   drive of 5 to 20 m to the sell platform and back plus 1 s docking. Box flight animSpeed 5: the
//   2.5 m from the stack over the way point into the sell bin take about 1 s.
// - Joystick: a 180 px base with range 0.5 (90 px of knob travel); any push drives at full speed.
// - Camera: 1.4 behind and 3.5 above (the panel-closed preset), smoothness 0.25 s, pitched 60 degrees
//   down so the mower sits below the screen's centre with the field ahead in view.
// - Water all round the islands: driving off any edge falls into it and loses the level.
// - Painted field patch over the grass items: a grass mask of 40 pixels a metre (2.5 cm square
//   pixels; 480 x 360 for the 12 x 9 field, both multiples of 8 so the kernels cover every pixel,
//   and a sixth of the pixels of a 1024 x 1024 mask, so the per-frame copies, dispatches and
//   read-backs stay small), other field sizes rounded up to a multiple of 8. The removal stamp is
//   0.75 m across, the blade's 0.7 m lane with its soft edge; the bend stamp 1.1 m on a mask of 16
//   pixels a metre. The patch's trigger is the field inset by the mower's radius and a frame's drive
//   (contacts end a frame late), so the mower's centre, where it paints, stays over the canvas.
#include "scenes/level_scene.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "analytics/Authentication.h"
#include "coverage/GrassParticle.h"
#include "coverage/GrassPatchActivator.h"
#include "coverage/Kernels.h"
#include "coverage/PercentageChecker.h"
#include "coverage/PositionPainter.h"
#include "coverage/RTSetter.h"
#include "coverage/WindPositionSetter.h"
#include "gameplay/CameraFollow.h"
#include "gameplay/CanvasUiManager.h"
#include "gameplay/CollectAnimation.h"
#include "gameplay/Cutter.h"
#include "gameplay/DirectionnalArrow.h"
#include "gameplay/GameManager.h"
#include "gameplay/Grass.h"
#include "gameplay/GrassBox.h"
#include "gameplay/GrassGroundEditor.h"
#include "gameplay/Joystick.h"
#include "gameplay/PlayerController.h"
#include "gameplay/RandomLevelGenerator.h"
#include "gameplay/SellPoint.h"
#include "gameplay/UpdateTrans.h"
#include "gameplay/Water.h"
#include "platform/fx/fx.h"
#include "platform/paint/paint.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/collider.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"
#include "scenes/level_art.h"

namespace scenes {

namespace {

using lv::Vec2;
using lv::Vec3;
using lv::Vec4;

constexpr float Margin = 1.2f;       // ground round the grass
constexpr float ChannelWidth = 2.0f; // water between the field and the platform
constexpr float PlatformDepth = 6.5f;
constexpr float PlatformWidth = 9.0f;
constexpr float WaterLevel = -0.3f;
constexpr float WaterDepth = 2.0f;
constexpr float Surround = 20.0f; // water beyond the islands on every side

constexpr float MowerSpeed = 2.5f;
constexpr float MowerRadius = 0.3f;
constexpr float MowerGravity = 20.0f;
constexpr float BladeWidth = 0.7f; // at blade length 1
constexpr int SellPrice = 40;
constexpr float BoxFlightSpeed = 5.0f;
constexpr float JoystickRange = 0.5f;
constexpr float SecondMeterMaximum = 200; // a default load, as the first meter's 5 x 40
constexpr float CoinScatterRadius = 60;   // pixels

constexpr int MaskPixelsPerMetre = 40;
constexpr int BendPixelsPerMetre = 16;
constexpr float FieldHeight = 0.005f;     // the painted field just over the ground
constexpr float RemovalStampSize = 0.75f; // metres
constexpr float BendStampSize = 1.1f;

constexpr float CameraDistance = 1.4f;
constexpr float CameraHeight = 3.5f;
constexpr float CameraSmoothness = 0.25f;
constexpr float CameraPitch = 60.0f;

// Where things stand, from the field's size. The field's items fill x from 0 and z from 0.
struct Layout {
    explicit Layout(const LevelSettings& s)
        : width(s.fieldWidth()), depth(s.fieldDepth()), centerX(width / 2),
          platformNorth(-Margin - ChannelWidth) {}
    float width, depth, centerX;
    float platformNorth; // z of the platform's edge facing the field
    Vec3 mowerStart() const { return {centerX, 0, -0.7f}; }
    Vec3 sellZone() const { return {centerX + 2, 0, platformNorth - 3.0f}; }
    Vec3 upgradePoint() const { return {centerX - 2, 0, platformNorth - 3.0f}; }
    Vec3 sellBin() const { return {centerX + 2, 0.7f, platformNorth - 5.6f}; }
    Vec3 midPos() const { return {centerX + 2, 2.0f, platformNorth - 4.3f}; }
    Vec3 waterCenter() const { return {centerX, WaterLevel, (depth + platformNorth - PlatformDepth) / 2}; }
    Vec3 waterSize() const {
        return {width + 2 * Surround, 1, depth - platformNorth + PlatformDepth + 2 * Surround};
    }
};

// An object drawn with mesh, of size at center, optionally solid (a box collider of the same size).
enum class Body { None, Solid };
lv::GameObject& block(lv::Scene& scene, const char* name, lv::GameObject* parent, Vec3 center, Vec3 size,
                      std::shared_ptr<lv::Material> m, Body body = Body::None,
                      lv::MeshKind mesh = lv::MeshKind::Box) {
    lv::GameObject& o = scene.create(name, parent);
    o.transform().setLocalPosition(center);
    o.transform().setLocalScale(size);
    art::draw(o, mesh, std::move(m));
    if (body == Body::Solid) o.addComponent<lv::BoxCollider>();
    return o;
}

// A trigger zone standing on the ground at foot, with a flat pad drawn on the ground.
lv::GameObject& zone(lv::Scene& scene, const char* name, const char* tag, Vec3 foot, Vec2 size,
                     std::shared_ptr<lv::Material> pad) {
    lv::GameObject& o = scene.create(name);
    o.tag = tag;
    o.transform().setPosition(foot + Vec3(0, 0.5f, 0));
    o.addComponent<lv::BoxCollider>(Vec3(size.x, 1, size.y)).setTrigger(true);
    if (pad) block(scene, "Pad", &o, {0, -0.49f, 0}, {size.x, 0.02f, size.y}, std::move(pad));
    return o;
}

// ---------------------------------------------------------------- world

struct World {
    lv::Ref<lv::GameObject> platform, bridge;
    lv::Ref<lv::Transform> sellZone;
    lv::Ref<lv::ParticleSystem> grassCutParticle;
    lv::Ref<UpdateTrans> docking;
};

// A grass land: the ground under the field and its margin, with the land's decoration.
lv::GameObject& grassLand(lv::Scene& scene, size_t index, const Layout& at) {
    const art::LandLook& look = art::landLooks[index];
    lv::GameObject& land = scene.createTemplate(look.name);
    const Vec3 size(at.width + 2 * Margin, 1, at.depth + 2 * Margin);
    // The generator stands at the land's top centre; the box hangs below it.
    block(scene, "Ground", &land, {0, -0.5f, 0}, size, art::material("Land", {0.36f, 0.55f, 0.2f, 1}),
          Body::Solid);
    const auto trunk = art::material("Trunk", {0.45f, 0.3f, 0.18f, 1});
    const auto leaves = art::material("Leaves", {0.2f, 0.5f, 0.2f, 1});
    const auto flowers = art::material("Flowers", {0.95f, 0.55f, 0.7f, 1});
    const float hx = size.x / 2 - 0.4f, hz = size.z / 2 - 0.4f;
    const Vec3 corners[] = {{-hx, 0, -hz}, {hx, 0, -hz}, {-hx, 0, hz}, {hx, 0, hz}};
    for (const Vec3& c : corners) {
        switch (index) {
        case 0: // bushes
            block(scene, "Bush", &land, c + Vec3(0, 0.2f, 0), Vec3(0.5f), leaves, Body::None,
                  lv::MeshKind::Sphere);
            break;
        case 1: // fruit trees
            block(scene, "Trunk", &land, c + Vec3(0, 0.4f, 0), {0.12f, 0.8f, 0.12f}, trunk, Body::None,
                  lv::MeshKind::Cylinder);
            block(scene, "Crown", &land, c + Vec3(0, 1.0f, 0), Vec3(0.7f), leaves, Body::None,
                  lv::MeshKind::Sphere);
            break;
        default: // flower beds
            block(scene, "Flowers", &land, c + Vec3(0, 0.05f, 0), {0.6f, 0.1f, 0.6f}, flowers);
            break;
        }
    }
    return land;
}

World buildWorld(lv::Scene& scene, const Layout& at, const std::shared_ptr<lv::Material>& boxMat) {
    World w;
    // Platform and bridge: drawn with the platform material the generator picks.
    const auto planks = art::platformMaterials().front();
    const float platformZ = at.platformNorth - PlatformDepth / 2;
    w.platform = block(scene, "Platform", nullptr, {at.centerX, -0.5f, platformZ},
                       {PlatformWidth, 1, PlatformDepth}, planks, Body::Solid);
    const float bridgeZ = (at.platformNorth - Margin) / 2;
    w.bridge = block(scene, "Bridge", nullptr, {at.centerX, -0.5f, bridgeZ}, {2.0f, 1, ChannelWidth + 0.4f},
                     planks, Body::Solid);

    // Water all round, a trigger volume below its surface, and the lake bed under it.
    lv::GameObject& water = scene.create("Water");
    water.tag = "Water";
    water.transform().setPosition(at.waterCenter());
    water.transform().setLocalScale(at.waterSize());
    art::draw(water, lv::MeshKind::Plane, art::waterMaterials().front());
    water.addComponent<Water>();
    water.addComponent<lv::BoxCollider>(Vec3(1, WaterDepth, 1), Vec3(0, -WaterDepth / 2, 0)).setTrigger(true);
    Vec3 bed = at.waterCenter() - Vec3(0, WaterDepth + 0.3f, 0);
    Vec3 bedSize = at.waterSize();
    bedSize.y = 0.6f;
    block(scene, "LakeBed", nullptr, bed, bedSize, art::material("Sand", {0.76f, 0.7f, 0.5f, 1}),
          Body::Solid);

    // The sell platform: sell zone with docking, sell bin with way point, upgrade point.
    lv::GameObject& sell = zone(scene, "SellZone", "SellPoint", at.sellZone(), {1.8f, 1.8f},
                                art::material("SellPad", {0.95f, 0.78f, 0.2f, 1}));
    w.sellZone = sell.transform();

    lv::GameObject& dock = zone(scene, "DockingZone", "Untagged", at.sellZone(), {1.0f, 1.0f}, nullptr);
    lv::GameObject& dockPose = scene.create("DockPose", &dock);
    // Facing +z, back toward the bridge; as high as the controller keeps the vehicle over ground.
    dockPose.transform().setPosition(at.sellZone() + Vec3(0, 0.01f, 0));
    w.docking = dock.addComponent<UpdateTrans>();
    w.docking->pos = dockPose.transform();

    lv::GameObject& bin = scene.create("SellPoint");
    bin.transform().setPosition(at.sellBin());
    bin.addComponent<lv::BoxCollider>(Vec3(0.9f)).setTrigger(true);
    block(scene, "Crate", &bin, {0, -0.3f, 0}, {1.1f, 0.8f, 1.1f},
          art::material("Crate", {0.55f, 0.38f, 0.22f, 1}));
    SellPoint& sellPoint = bin.addComponent<SellPoint>();
    sellPoint.sellPrice = SellPrice;
    sellPoint.sellSound = bin.addComponent<lv::AudioSource>();
    sellPoint.sellSound->clip = {"sell", 0.4f};
    lv::GameObject& puff = scene.create("GrassCutParticle", &bin);
    puff.transform().setLocalPosition({0, 0.5f, 0});
    lv::ParticleSystem& puffs = puff.addComponent<lv::ParticleSystem>();
    puffs.rendererMaterial = boxMat;
    w.grassCutParticle = puffs;

    scene.create("MidPos").transform().setPosition(at.midPos());

    zone(scene, "UpgradePoint", "UpgradePoint", at.upgradePoint(), {1.8f, 1.8f},
         art::material("UpgradePad", {0.3f, 0.55f, 0.95f, 1}));

    // Camera zones across the bridge's ends: higher over the platform, lower over the field.
    zone(scene, "CameraUp", "CameraUp", {at.centerX, 0, at.platformNorth - 0.35f}, {2.6f, 0.3f}, nullptr);
    zone(scene, "CameraDown", "CameraDown", {at.centerX, 0, -Margin + 0.25f}, {2.6f, 0.3f}, nullptr);
    return w;
}

// ---------------------------------------------------------------- field

// A grass item: a static trigger at its root (it never moves, so the physics files it once) and a
// swaying tuft drawn by a child. offset shifts the item within its grid cell.
lv::GameObject& grassItem(lv::Scene& scene, const char* tag, Vec3 offset, float height,
                          const std::shared_ptr<lv::Material>& grassMat) {
    lv::GameObject& item = scene.createTemplate(std::string(tag) + "Item");
    item.tag = tag;
    item.addComponent<lv::BoxCollider>(Vec3(0.14f, 0.24f, 0.14f), offset + Vec3(0, 0.12f, 0))
        .setTrigger(true);
    lv::GameObject& tuft = block(scene, "Tuft", &item, offset + Vec3(0, height / 2, 0), {0.1f, height, 0.1f},
                                 grassMat, Body::None, lv::MeshKind::Cone);
    tuft.addComponent<Grass>();
    return item;
}

void buildField(lv::Scene& scene, const LevelSettings& s, const std::shared_ptr<lv::Material>& grassMat) {
    lv::GameObject& field = scene.create("Field");
    const float step = s.grassSpacing;
    struct Half {
        const char* editor;
        const char* tag;
        int rows;
        Vec3 offset;
        float height;
    };
    const Half halves[] = {
        {"GrassGroundEditor", "Grass", (s.grassRows + 1) / 2, Vec3(0), 0.2f},
        {"GrassGroundEditor1", "Grass1", s.grassRows / 2, Vec3(step / 2, 0, step / 2), 0.24f},
    };
    for (const Half& h : halves) {
        GrassGroundEditor& editor = scene.create(h.editor).addComponent<GrassGroundEditor>();
        editor.row = s.plantGrass ? h.rows : 0;
        editor.column = s.grassColumns;
        editor.num = 1.0f / step;
        editor.grassPrefab = grassItem(scene, h.tag, h.offset, h.height, grassMat);
        editor.parent = field;
    }
}

// ---------------------------------------------------------------- screen

struct ScreenUi {
    float w, h;
    lv::Ref<lv::GameObject> canvas;
};

lv::GameObject& element(const char* name, lv::GameObject& parent, Vec2 pos, Vec2 size) {
    return lv::ui::createElement(name, &parent.transform(), pos, size);
}

lv::Text& text(const char* name, lv::GameObject& parent, Vec2 pos, Vec2 size, std::string words,
               float fontSize, Vec4 c = {1, 1, 1, 1}) {
    lv::Text& t = element(name, parent, pos, size).addComponent<lv::Text>();
    t.text = std::move(words);
    t.fontSize = fontSize;
    t.color = c;
    return t;
}

lv::Image& image(lv::GameObject& o, Vec4 c, const char* sprite = "") {
    lv::Image& i = o.addComponent<lv::Image>();
    i.color = c;
    i.sprite = sprite;
    return i;
}

lv::Button& button(const char* name, lv::GameObject& parent, Vec2 pos, Vec2 size, const char* label, Vec4 c) {
    lv::GameObject& o = element(name, parent, pos, size);
    image(o, c, "button");
    text("Label", o, pos, size, label, 30);
    return o.addComponent<lv::Button>();
}

// A full-screen panel, hidden, with a title.
lv::GameObject& panel(const char* name, const ScreenUi& s, const char* title) {
    lv::GameObject& o = element(name, *s.canvas, {s.w / 2, s.h / 2}, {s.w, s.h});
    image(o, {0, 0, 0, 0.6f});
    o.addComponent<lv::Panel>();
    text("Title", o, {s.w / 2, s.h * 0.66f}, {s.w * 0.9f, 80}, title, 48);
    return o;
}

// A coin flight: the source point, its icon template first child, and the wallet as the target.
template <class T> T& coinFlight(const char* name, const ScreenUi& s, Vec2 from, lv::Transform& wallet) {
    lv::GameObject& source = element(name, *s.canvas, from, {10, 10});
    lv::GameObject& coin = element("Coin", source, from, {40, 40});
    image(coin, {1, 0.84f, 0.2f, 1}, "coin");
    coin.addComponent<lv::AudioSource>().clip = {"coin_clink", 0.15f};
    T& flight = source.addComponent<T>();
    flight.target = wallet;
    flight.radius = CoinScatterRadius;
    return flight;
}

struct Hud {
    lv::Ref<lv::Text> money, level;
    lv::Ref<lv::Slider> meter, meter1;
    lv::Ref<lv::GameObject> prompt;
    lv::Ref<Joystick> joystick;
};

Hud buildHud(const ScreenUi& s) {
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

// ---------------------------------------------------------------- mower

struct Mower {
    lv::Ref<lv::GameObject> truck;
    lv::Ref<Cutter> cutter;
    lv::Ref<PlayerController> player;
};

lv::GameObject& gadget(lv::Scene& scene, const char* name, lv::GameObject& parent, Vec3 at) {
    lv::GameObject& o = scene.create(name, &parent);
    o.transform().setLocalPosition(at);
    return o;
}

Mower buildMower(lv::Scene& scene, const Layout& at, const World& world, const Hud& hud,
                 const std::shared_ptr<lv::Material>& boxMat) {
    Mower m;
    lv::GameObject& truck = scene.create("Truck");
    truck.tag = "Truck";
    truck.transform().setPosition(at.mowerStart());
    m.truck = truck;
    lv::CharacterController& controller =
        truck.addComponent<lv::CharacterController>(MowerRadius, 0.7f, Vec3(0, 0.35f, 0));
    controller.setStepOffset(0.05f);

    const auto paint = art::material("MowerPaint", {0.85f, 0.2f, 0.15f, 1});
    const auto black = art::material("Rubber", {0.1f, 0.1f, 0.1f, 1});
    const auto steel = art::material("Steel", {0.75f, 0.75f, 0.78f, 1});
    block(scene, "Body", &truck, {0, 0.25f, 0}, {0.55f, 0.25f, 0.8f}, paint);
    block(scene, "Seat", &truck, {0, 0.5f, 0.05f}, {0.3f, 0.25f, 0.2f}, black);
    for (float x : {-0.3f, 0.3f})
        for (float z : {-0.28f, 0.28f}) {
            lv::GameObject& wheel = block(scene, "Wheel", &truck, {x, 0.12f, z}, {0.24f, 0.06f, 0.24f}, black,
                                          Body::None, lv::MeshKind::Cylinder);
            wheel.transform().setLocalEulerAngles({0, 0, 90});
        }

    // The blade holder's X scale is the blade length; the spinning cutter and its trigger sit in it,
    // so a longer blade cuts a wider lane.
    lv::GameObject& blade = gadget(scene, "Blade", truck, {0, 0.08f, 0.5f});
    lv::GameObject& head = gadget(scene, "Cutter", blade, {0, 0, 0});
    head.addComponent<lv::BoxCollider>(Vec3(BladeWidth, 0.16f, 0.16f)).setTrigger(true);
    lv::GameObject& reel = block(scene, "Reel", &head, {0, 0, 0}, {0.16f, BladeWidth, 0.16f}, steel,
                                 Body::None, lv::MeshKind::Cylinder);
    reel.transform().setLocalEulerAngles({0, 0, 90});
    Cutter& cutter = head.addComponent<Cutter>();
    m.cutter = cutter;

    lv::GameObject& anchor = gadget(scene, "GrassBoxPos", truck, {0, 0.44f, -0.2f});
    anchor.transform().setLocalScale({0.3f, 0.12f, 0.3f});

    // The full-load marker: a pole beside the stack whose holder's Y scale is its height.
    lv::GameObject& marker = gadget(scene, "OverLoadBox", truck, {0.24f, 0.38f, -0.2f});
    block(scene, "Pole", &marker, {0, 0.5f, 0}, {0.04f, 1, 0.04f},
          art::material("Full", {1, 0.2f, 0.2f, 0.8f}));
    marker.setActive(false);

    lv::GameObject& arrow = gadget(scene, "Arrow", truck, {0, 1.3f, 0});
    const auto yellow = art::material("Arrow", {1, 0.85f, 0.1f, 1});
    block(scene, "Shaft", &arrow, {0, 0, -0.05f}, {0.06f, 0.04f, 0.3f}, yellow);
    lv::GameObject& tip =
        block(scene, "Head", &arrow, {0, 0, 0.17f}, Vec3(0.14f), yellow, Body::None, lv::MeshKind::Cone);
    tip.transform().setLocalEulerAngles({90, 0, 0}); // the cone's tip along +z
    arrow.addComponent<DirectionnalArrow>().target = world.sellZone;
    arrow.setActive(false);

    for (const art::LandLook& look : art::landLooks) {
        lv::GameObject& o = gadget(scene, "Clippings", truck, {0, 0.15f, 0.6f});
        lv::ParticleSystem& p = o.addComponent<lv::ParticleSystem>();
        p.startColor = look.clippings;
        p.startSize = 0.04f;
        p.startSpeed = 1.5f;
        p.lifetime = 0.5f;
        p.duration = 0.05f;
        p.burstCount = 5;
        p.spreadAngle = 40;
        p.maxParticles = 160;
        p.rendererMaterial = boxMat;
        cutter.cuttingGrass.emplace_back(p);
    }

    lv::AudioSource& cutSound =
        gadget(scene, "CuttingSound", truck, {0, 0, 0.5f}).addComponent<lv::AudioSource>();
    cutSound.clip = {"grass_cut", 0.25f};
    lv::AudioSource& engine =
        gadget(scene, "EngineSound", truck, {0, 0.3f, 0}).addComponent<lv::AudioSource>();
    engine.clip = {"mower_engine", 1.0f};
    engine.loop = true;

    PlayerController& player = truck.addComponent<PlayerController>();
    player.joystick = hud.joystick;
    player.controller = controller;
    player.speed = MowerSpeed;
    player.gravity = MowerGravity;
    player.carAudio = engine;
    m.player = player;

    cutter.persentage = hud.meter;
    cutter.persentage1 = hud.meter1;
    cutter.grassBoxPos = anchor.transform();
    cutter.blade = blade.transform();
    cutter.overLoadBox = marker;
    cutter.arrow = arrow;
    cutter.vtitl = hud.prompt;
    cutter.cuttingAudio = cutSound;
    return m;
}

// The box template: a stack step high, a trigger the sell bin reports, moving on its own.
lv::GameObject& grassBoxTemplate(lv::Scene& scene, const std::shared_ptr<lv::Material>& boxMat) {
    lv::GameObject& box = scene.createTemplate("GrassBox");
    box.tag = "GrassBox";
    art::draw(box, lv::MeshKind::Box, boxMat);
    box.addComponent<lv::BoxCollider>().setTrigger(true);
    box.addComponent<lv::Rigidbody>().setKinematic(true);
    box.addComponent<GrassBox>().animSpeed = BoxFlightSpeed;
    return box;
}

// ---------------------------------------------------------------- painted field patch

// A side of metres at pixelsPerMetre, rounded up to a multiple of 8.
int maskSide(float metres, int pixelsPerMetre) {
    const int pixels = static_cast<int>(std::ceil(metres * static_cast<float>(pixelsPerMetre) - 1e-3f));
    return std::max(8, (pixels + 7) / 8 * 8);
}

// The field plane with the removal canvas (the grass mask "_NoGrassTex") and the unseen plane of the
// bend canvas beside it, over the same ground.
struct PatchCanvases {
    lv::Ref<lv::Renderer> field, bend;
    lv::Ref<lv::PaintCanvas> removal, wind;
};

PatchCanvases buildPatchCanvases(lv::Scene& scene, const Layout& at) {
    PatchCanvases c;
    const Vec3 center(at.centerX, FieldHeight, at.depth / 2), size(at.width, 1, at.depth);
    const art::GrassLook& look = art::grassLooks.front();

    lv::GameObject& field =
        block(scene, "GrassField", nullptr, center, size, art::material("Field", {1, 1, 1, 1}, "Field"),
              Body::None, lv::MeshKind::Plane);
    lv::Material& fieldMat = *field.getComponent<lv::Renderer>()->sharedMaterial();
    fieldMat.setColor("_GroundColor", {0.45f, 0.4f, 0.26f, 1});
    const int maskW = maskSide(at.width, MaskPixelsPerMetre), maskH = maskSide(at.depth, MaskPixelsPerMetre);
    fieldMat.setTexture("_NoGrassTex", art::plainTexture("NoGrass", maskW, maskH, {0, 0, 0, 1}));
    fieldMat.setTexture("_GrassTex", art::grassColourTexture(128, 96, look.grass));
    c.field = field.getComponent<lv::Renderer>();
    c.removal = field.addComponent<lv::PaintCanvas>();
    c.removal->paintSets = {{0, "_NoGrassTex"}};

    lv::GameObject& bend =
        block(scene, "WindField", nullptr, center, size, art::material("Wind", {1, 1, 1, 1}, "Unlit"),
              Body::None, lv::MeshKind::None);
    bend.getComponent<lv::Renderer>()->sharedMaterial()->setTexture(
        "_MainTex", art::plainTexture("Wind", maskSide(at.width, BendPixelsPerMetre),
                                      maskSide(at.depth, BendPixelsPerMetre), {0, 0, 0, 1}));
    c.bend = bend.getComponent<lv::Renderer>();
    c.wind = bend.addComponent<lv::PaintCanvas>();
    c.wind->paintSets = {{0, "_MainTex"}};
    return c;
}

// One clipping: a short burst along the object's forward, which the patch turns to point up.
lv::GameObject& clippingTemplate(lv::Scene& scene) {
    lv::GameObject& o = scene.createTemplate("GrassParticle");
    lv::ParticleSystem& p = o.addComponent<lv::ParticleSystem>();
    p.emitAxis = lv::ParticleSystem::EmitAxis::Forward;
    p.startSize = 0.035f;
    p.startSpeed = 1.2f;
    p.lifetime = 0.45f;
    p.duration = 0.05f;
    p.burstCount = 3;
    p.spreadAngle = 35;
    p.maxParticles = 12;
    p.rendererMaterial = art::material("Clippings", {1, 1, 1, 1}, "Particle");
    o.addComponent<GrassParticle>();
    return o;
}

// The patch over the field, its clippings and corner markers, the painter on the mower, the coverage
// bar and the canvas reset control.
void buildPatch(lv::Scene& scene, const Layout& at, const PatchCanvases& canvases, lv::GameObject& truck,
                const ScreenUi& s) {
    // The bend texture reaches the field material once the canvases have installed theirs.
    RTSetter& setter = scene.create("RTSetter").addComponent<RTSetter>();
    setter._meshRenderer = canvases.bend;
    setter._meshRenderer1 = canvases.field;

    lv::GameObject& patch = scene.create("GrassPatch");
    patch.transform().setPosition({at.centerX, 0, at.depth / 2});
    constexpr float Inset = MowerRadius + 0.1f;
    const Vec3 inside(at.width - 2 * Inset, 1, at.depth - 2 * Inset);
    patch.addComponent<lv::BoxCollider>(inside, Vec3(0, 0.5f, 0)).setTrigger(true);
    GrassPatchActivator& activator = patch.addComponent<GrassPatchActivator>();
    activator._removeCanvas = canvases.removal;
    activator._windCanvas = canvases.wind;
    activator.computeShader = kernels::pixelChangeShader();
    activator.grassParticle = clippingTemplate(scene);
    activator._mr = canvases.field;
    // Texture coordinates (0, 0) and (1, 1) of the canvas plane: its corners at -x -z and +x +z.
    const lv::Transform& plane = canvases.field->transform();
    lv::GameObject& uv00 = scene.create("uv00", &patch);
    uv00.transform().setPosition(plane.transformPoint({-0.5f, 0, -0.5f}));
    lv::GameObject& uv11 = scene.create("uv11", &patch);
    uv11.transform().setPosition(plane.transformPoint({0.5f, 0, 0.5f}));
    activator.uv00 = uv00.transform();
    activator.uv11 = uv11.transform();

    PositionPainter& painter = truck.addComponent<PositionPainter>();
    painter._removeBrush.scale = RemovalStampSize / at.width;
    painter._removeBrush.color = {1, 1, 1, 1};
    painter._bendBrush.scale = BendStampSize / at.width;
    painter._bendBrush.color = {1, 1, 1, 0.6f};

    // The coverage bar under the two load meters.
    lv::GameObject& bar = element("CoverageBar", *s.canvas, {s.w / 2, s.h - 170}, {320, 12});
    image(bar, {0, 0, 0, 0.45f});
    lv::GameObject& fill = element("CoverageFill", bar, {s.w / 2, s.h - 170}, {320, 12});
    lv::Image& filled = image(fill, {0.95f, 0.85f, 0.35f, 1});
    filled.filled = true;
    filled.setFillAmount(0);

    // Past 95 % the next build index loads, wrapping to 1 after the last. With the build's list
    // (0 Start, 1 Level) the level is the last scene, so a mowed field loads a fresh level: a new
    // random look, the same level number and wallet, since nothing else is recorded on that path.
    PercentageChecker& checker = scene.create("PercentageChecker").addComponent<PercentageChecker>();
    checker._cs = kernels::coverageShader();
    checker._meshRenderer = canvases.field;
    checker._filledSlider = filled;

    WindPositionSetter& reset = scene.create("WindPositionSetter").addComponent<WindPositionSetter>();
    reset.buttonPosition = {16, s.h - 110};
    reset.buttonSize = {110, 44};
}

} // namespace

LevelSettings LevelSettings::withItems(int items) {
    // Columns near the square root of items / 2, as rows are half as far apart as columns.
    const int ideal = static_cast<int>(std::lround(std::sqrt(items / 2.0)));
    int best = 1;
    for (int c = 1; c <= items; ++c)
        if (items % c == 0 && std::abs(c - ideal) < std::abs(best - ideal)) best = c;
    LevelSettings s;
    s.grassColumns = best;
    s.grassRows = items / best;
    return s;
}

void buildLevelScene(lv::Scene& scene, const LevelSettings& settings) {
    const Layout at(settings);
    art::registerBoxMaterials();
    auto grassMat = art::material("Grass", art::grassLooks.front().grass);
    auto grassBoxMat = art::material("GrassBoxes", art::grassLooks.front().box);

    // The generator first, so the level's look is drawn before anything else wakes. It stands where
    // the grass land's top centre goes.
    RandomLevelGenerator& generator =
        scene.create("RandomLevelGenerator").addComponent<RandomLevelGenerator>();
    generator.transform().setPosition({at.centerX, 0, at.depth / 2});

    // The canvases next: they install their textures when they start, before anything made after
    // them starts and reads those textures (starts run in object order).
    const PatchCanvases canvases = buildPatchCanvases(scene, at);

    const World world = buildWorld(scene, at, grassBoxMat);
    generator.platform = world.platform;
    generator.bridge = world.bridge;
    generator.grassCutParticle = world.grassCutParticle;
    for (size_t i = 0; i < art::landLooks.size(); ++i)
        generator.grassLands.emplace_back(grassLand(scene, i, at));
    generator.grassLandMaterials = art::grassLandMaterials();
    generator.grassMaterials = art::grassMaterials();
    generator.platformMaterials = art::platformMaterials();
    generator.waterMaterials = art::waterMaterials();
    generator.grassMat = grassMat;
    generator.grassBoxMat = grassBoxMat;

    buildField(scene, settings, grassMat);

    ScreenUi screen{static_cast<float>(scene.engine().screenWidth()),
                    static_cast<float>(scene.engine().screenHeight()), nullptr};
    lv::GameObject& canvas =
        lv::ui::createElement("Canvas", nullptr, {screen.w / 2, screen.h / 2}, {screen.w, screen.h});
    screen.canvas = canvas;
    const Hud hud = buildHud(screen);

    Mower mower = buildMower(scene, at, world, hud, grassBoxMat);
    mower.cutter->grassBoxPrefab = grassBoxTemplate(scene, grassBoxMat);
    buildPatch(scene, at, canvases, *mower.truck, screen);

    lv::GameObject& cameraObject = scene.create("Main Camera");
    cameraObject.addComponent<lv::Camera>();
    cameraObject.transform().setPosition(at.mowerStart() + Vec3(0, CameraHeight, -CameraDistance));
    cameraObject.transform().setRotation(lv::math::euler(CameraPitch, 0, 0));
    CameraFollow& follow = cameraObject.addComponent<CameraFollow>();
    follow.distance = CameraDistance;
    follow.height = CameraHeight;
    follow.smoothness = CameraSmoothness;
    follow.camTarget = mower.truck->transform();

    // Coin flights to the wallet: ad coins from the screen's centre, sale coins from below it.
    coinFlight<CollectAnimation>("CollectAnimation", screen, {screen.w / 2, screen.h / 2},
                                 hud.money->transform());
    coinFlight<CollectAnimation1>("CollectAnimation1", screen, {screen.w / 2, screen.h * 0.35f},
                                  hud.money->transform());

    // Panels, hidden; their buttons are bound below.
    lv::GameObject& upgrades = panel("UpgradePanel", screen, "Upgrades (coming soon)");
    lv::GameObject& win = panel("WinPanel", screen, "Level Complete!");
    lv::GameObject& retry = panel("RetryPanel", screen, "Splash! Try again");
    lv::GameObject& exitPanel = panel("ExitPanel", screen, "Leave the game?");
    lv::GameObject& comingSoon = panel("CommingSoonPanel", screen, "Coming soon");

    CanvasUiManager& ui = canvas.addComponent<CanvasUiManager>();
    ui.thisLevelNo = hud.level;

    GameManager& game = scene.create("GameManager").addComponent<GameManager>();
    game.mCameraFollow = follow;
    game.moneytext = hud.money;
    game.UpgradePanel = upgrades;
    game.retryPanel = retry;
    game.winPanel = win;
    game.commingSoonPanel = comingSoon;
    game.exitPopUp = exitPanel;
    mower.cutter->mGameManager = game;
    mower.cutter->mCameraFollow = follow;
    world.docking->Truck = mower.truck;

    const float w = screen.w, h = screen.h;
    const Vec4 green{0.25f, 0.7f, 0.3f, 1}, blue{0.25f, 0.5f, 0.9f, 1}, orange{0.95f, 0.6f, 0.15f, 1},
        grey{0.5f, 0.5f, 0.5f, 1};
    button("Next", win, {w / 2, h * 0.46f}, {280, 84}, "Next", green)
        .onClick.bind(ui, &CanvasUiManager::Next);
    button("SkinShop", win, {w / 2, h * 0.36f}, {280, 84}, "Skins", blue)
        .onClick.bind(ui, &CanvasUiManager::selection);
    button("watchad", win, {w / 2, h * 0.26f}, {280, 84}, "+200 (ad)", orange)
        .onClick.bind(game, &GameManager::watchad);
    button("Reload", retry, {w / 2, h * 0.46f}, {280, 84}, "Retry", green)
        .onClick.bind(ui, &CanvasUiManager::Reload);
    button("YesExitGame", exitPanel, {w / 2 - 90, h * 0.46f}, {160, 80}, "Yes", orange)
        .onClick.bind(game, &GameManager::YesExitGame);
    button("ExitPopup", exitPanel, {w / 2 + 90, h * 0.46f}, {160, 80}, "No", grey)
        .onClick.bind(game, &GameManager::ExitPopup);
    for (lv::GameObject* p : {&upgrades, &win, &retry, &exitPanel, &comingSoon})
        p->setActive(false);

    scene.create("Firebase").addComponent<Authentication>();
}

} // namespace scenes
