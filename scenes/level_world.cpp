// The level's world: the grass lands, the platform and bridge, the water, the sell platform with its
// zones, and the field of grass items.
#include <memory>
#include <string>

#include "gameplay/Grass.h"
#include "gameplay/GrassGroundEditor.h"
#include "gameplay/SellPoint.h"
#include "gameplay/Water.h"
#include "platform/physics/collider.h"
#include "scenes/level_art.h"
#include "scenes/level_parts.h"

namespace game::scenes::level {

using kit::block;
using kit::Body;
using kit::zone;
using lv::Vec2;
using lv::Vec3;

namespace {
constexpr int SellPrice = 40;
constexpr float ShoreWidth = 0.4f;
} // namespace

// The shore round an island of that size whose top centre is at: a strip of sand a step below the
// ground, reaching out over the water. Nothing stands on it: a mower driven off the edge falls in.
void beach(lv::Scene& scene, lv::GameObject* parent, Vec3 top, Vec3 size,
           const std::shared_ptr<lv::Material>& sand) {
    const Vec3 out(size.x + 2 * ShoreWidth, 0.9f, size.z + 2 * ShoreWidth);
    block(scene, "Beach", parent, top + Vec3(0, -0.04f - out.y / 2, 0), out, sand, Body::None);
}

// A grass land: the ground under the field and its margin, with the land's decoration.
lv::GameObject& grassLand(lv::Scene& scene, size_t index, const Layout& at,
                          const std::shared_ptr<lv::Material>& sand) {
    const art::LandLook& look = art::landLooks[index];
    lv::GameObject& land = scene.createTemplate(look.name);
    const Vec3 size(at.width + 2 * Margin, 1, at.depth + 2 * Margin);
    // The generator stands at the land's top centre; the box hangs below it.
    block(scene, "Ground", &land, {0, -0.5f, 0}, size, art::material("Land", {0.36f, 0.55f, 0.2f, 1}),
          Body::Solid);
    beach(scene, &land, {0, 0, 0}, size, sand);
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

namespace {

// A solid kerb along x (from x0 to x1) or along z, standing on the ground.
void kerb(lv::Scene& scene, Vec2 from, Vec2 to, const std::shared_ptr<lv::Material>& look) {
    const Vec2 lo = glm::min(from, to), hi = glm::max(from, to);
    const Vec2 size = glm::max(hi - lo, Vec2(KerbWidth));
    const Vec2 mid = (lo + hi) * 0.5f;
    block(scene, "Kerb", nullptr, {mid.x, KerbHeight / 2, mid.y}, {size.x, KerbHeight, size.y}, look,
          Body::Solid);
}

// Kerbs on both shores of the channel, open only at the bridge, and along both sides of the bridge.
void buildKerbs(lv::Scene& scene, const Layout& at) {
    const auto look = art::material("Kerb", {0.78f, 0.76f, 0.7f, 1});
    const float west = at.centerX - BridgeWidth / 2, east = at.centerX + BridgeWidth / 2;
    const float k = KerbWidth / 2;
    // The field's shore, across the island's whole width.
    const float shore = -Margin + k;
    kerb(scene, {-Margin, shore}, {west + KerbWidth, shore}, look);
    kerb(scene, {east - KerbWidth, shore}, {at.width + Margin, shore}, look);
    // The platform's shore.
    const float landing = at.platformNorth - k;
    const float platformWest = at.centerX - PlatformWidth / 2, platformEast = at.centerX + PlatformWidth / 2;
    kerb(scene, {platformWest, landing}, {west + KerbWidth, landing}, look);
    kerb(scene, {east - KerbWidth, landing}, {platformEast, landing}, look);
    // The bridge's sides, joining the shores' kerbs.
    kerb(scene, {west + k, -Margin}, {west + k, at.platformNorth}, look);
    kerb(scene, {east - k, -Margin}, {east - k, at.platformNorth}, look);
}

// A marked path from the field's shore over the bridge to the sell pad: a stripe of chevrons.
void buildSellPath(lv::Scene& scene, const Layout& at) {
    const auto paint = art::material("PathPaint", {1, 1, 1, 0.9f});
    const float from = -0.3f, to = at.sellZone().z + 1.2f;
    constexpr float Step = 0.8f;
    for (float z = from; z > to; z -= Step) {
        // Two slanted strokes make a chevron pointing south, the way to the pad.
        for (float side : {-1.0f, 1.0f}) {
            lv::GameObject& stroke =
                block(scene, "PathMark", nullptr, {at.centerX + side * 0.22f, 0.012f, z + 0.1f},
                      {0.5f, 0.02f, 0.12f}, paint);
            stroke.transform().setRotation(lv::math::euler(0, -side * 35.0f, 0));
        }
    }
}

} // namespace

World buildWorld(lv::Scene& scene, const Layout& at, const std::shared_ptr<lv::Material>& boxMat,
                 const std::shared_ptr<lv::Material>& sand) {
    World w;
    // Platform and bridge: drawn with the platform material the generator picks.
    const auto planks = art::platformMaterials().front();
    const float platformZ = at.platformNorth - PlatformDepth / 2;
    w.platform = block(scene, "Platform", nullptr, {at.centerX, -0.5f, platformZ},
                       {PlatformWidth, 1, PlatformDepth}, planks, Body::Solid);
    const float bridgeZ = (at.platformNorth - Margin) / 2;
    beach(scene, nullptr, {at.centerX, 0, platformZ}, {PlatformWidth, 1, PlatformDepth}, sand);
    w.bridge = block(scene, "Bridge", nullptr, {at.centerX, -0.5f, bridgeZ},
                     {BridgeWidth, 1, ChannelWidth + 0.4f}, planks, Body::Solid);
    buildKerbs(scene, at);
    buildSellPath(scene, at);

    // Water all round, a trigger volume below its surface, and the lake bed under it.
    lv::GameObject& water = scene.create("Water");
    water.tag = "Water";
    water.transform().setPosition(at.waterCenter());
    water.transform().setLocalScale(at.waterSize());
    w.water = art::draw(water, lv::MeshKind::Plane, art::waterMaterials().front());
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
    const Vec2 across(BridgeWidth, 0.3f);
    zone(scene, "CameraUp", "CameraUp", {at.centerX, 0, at.platformNorth - 0.35f}, across, nullptr);
    zone(scene, "CameraDown", "CameraDown", {at.centerX, 0, -Margin + 0.25f}, across, nullptr);

    // A stand of three toy mowers on the platform's far edge: the skin display gives them the first
    // skin's body.
    lv::GameObject& stand = scene.create("P2");
    stand.transform().setPosition({at.centerX - 2, 0.1f, at.platformNorth - PlatformDepth + 0.6f});
    const auto toy = art::material("Toy", {0.85f, 0.2f, 0.15f, 1});
    for (float x : {-0.6f, 0.0f, 0.6f})
        block(scene, "Toy", &stand, {x, 0, 0}, {0.3f, 0.15f, 0.45f}, toy, Body::None, lv::MeshKind::Sphere);
    return w;
}

// ---------------------------------------------------------------- field

namespace {

// Past this the tufts are not drawn (they grow in over the last metres): the field's shell grass
// draws blades everywhere, so the far ones are not missed, and the default field stays within it
// from wherever the camera follows the mower.
constexpr float TuftDrawDistance = 14;

// A grass item: a static trigger at its root (it never moves, so the physics files it once) and a
// swaying tuft drawn by a child. offset shifts the item within its grid cell.
lv::GameObject& grassItem(lv::Scene& scene, const char* tag, Vec3 offset, float height,
                          const std::shared_ptr<lv::Material>& grassMat) {
    lv::GameObject& item = scene.createTemplate(std::string(tag) + "Item");
    item.tag = tag;
    item.addComponent<lv::BoxCollider>(Vec3(0.14f, 0.24f, 0.14f), offset + Vec3(0, 0.12f, 0))
        .setTrigger(true);
    lv::GameObject& tuft = block(scene, "Tuft", &item, offset + Vec3(0, height / 2, 0),
                                 {0.17f, height, 0.17f}, grassMat, Body::None, lv::MeshKind::Blades);
    tuft.getComponent<lv::Renderer>()->setDrawDistance(TuftDrawDistance);
    tuft.addComponent<Grass>();
    return item;
}

} // namespace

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

} // namespace game::scenes::level
