// The level scene's objects and values.
//
// World units are metres: the mower is a ride-on mower 0.7 wide and 1 long (scenes/skins.h). The
// values, chosen so that a level takes a player about three minutes:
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
// - Camera: 1.4 behind and 3.5 above (the panel-closed preset), smoothness 0.25 s, pitched 49 degrees
//   down with an 84 degree view, so the mower (about 4 % of the screen) sits low with the ground from
//   1 m behind it to 7 m and more ahead between the HUD and the banner; in the upgrade close-up (0.95
//   above, 1.23 behind) 57 degrees and a 104 degree view, so the whole mower shows above the sheet.
// - Water all round the islands: driving off an open edge falls into it and loses the level. The
//   channel between the field and the sell platform is lined with kerbs on both shores and crossed
//   by a 3.5 m bridge with kerbs, the sell zone straight across it, so a player who follows the
//   arrow slides along a kerb onto the bridge.
// - Painted field patch over the grass items: a grass mask of 40 pixels a metre (2.5 cm square
//   pixels; 480 x 360 for the 12 x 9 field, both multiples of 8 so the kernels cover every pixel,
//   and a sixth of the pixels of a 1024 x 1024 mask, so the per-frame copies, dispatches and
//   read-backs stay small), other field sizes rounded up to a multiple of 8. The removal stamp is
//   0.75 m across, the blade's 0.7 m lane with its soft edge; the bend stamp 1.1 m on a mask of 16
//   pixels a metre. The patch's trigger is the field inset by the mower's radius and a frame's drive
//
// The level is built by area: world and field (level_world.cpp), hud (level_hud.cpp), mower
// (level_mower.cpp), painted field patch (level_patch.cpp), panels (level_panels.cpp).
#include "scenes/level_scene.h"

#include <cmath>
#include <cstdlib>

#include "analytics/Authentication.h"
#include "gameplay/CollectAnimation.h"
#include "gameplay/RandomLevelGenerator.h"
#include "scenes/level_art.h"
#include "scenes/level_look.h"
#include "scenes/level_parts.h"

namespace game::scenes {

using lv::Vec3;

namespace {
constexpr float CameraDistance = 1.4f;
constexpr float CameraHeight = 3.5f;
constexpr float CameraSmoothness = 0.25f;
// Tilted by height: steeper in the upgrade close-up (0.95 above), so the whole mower shows above the
// sheet; flatter from 2.7 up, so the ground 5 m ahead shows under the HUD.
constexpr float CameraPitch = 49.0f;
constexpr float CloseUpPitch = 57.0f;
constexpr float CloseUpHeight = 0.95f;
constexpr float FarHeight = 2.7f;
constexpr float CameraFieldOfView = 84.0f;
constexpr float CloseUpFieldOfView = 104.0f;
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
    kit::music(scene, "music_level");
    using namespace level;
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
    const patch::Canvases canvases = buildPatchCanvases(scene, at);

    auto sand = art::material("Sand", look::palettes.front().sand);
    const World world = buildWorld(scene, at, grassBoxMat, sand);
    generator.platform = world.platform;
    generator.bridge = world.bridge;
    generator.grassCutParticle = world.grassCutParticle;
    for (size_t i = 0; i < art::landLooks.size(); ++i)
        generator.grassLands.emplace_back(grassLand(scene, i, at, sand));
    generator.grassLandMaterials = art::grassLandMaterials();
    generator.grassMaterials = art::grassMaterials();
    generator.platformMaterials = art::platformMaterials();
    generator.waterMaterials = art::waterMaterials();
    generator.grassMat = grassMat;
    generator.grassBoxMat = grassBoxMat;

    buildField(scene, settings, grassMat);

    const kit::Screen screen = kit::makeScreen(scene);
    lv::GameObject& canvas = *screen.canvas;
    const Hud hud = buildHud(screen);

    Mower mower = buildMower(scene, at, world, hud, grassBoxMat);
    hud.status->truck = mower.truck->transform();
    mower.cutter->grassBoxPrefab = grassBoxTemplate(scene, grassBoxMat);
    buildPatch(scene, at, canvases, *mower.truck, screen);
    buildProps(scene, at, screen, *mower.truck);

    lv::GameObject& cameraObject = scene.create("Main Camera");
    cameraObject.addComponent<lv::Camera>().fieldOfView = CameraFieldOfView;
    cameraObject.transform().setPosition(at.mowerStart() + Vec3(0, CameraHeight, -CameraDistance));
    cameraObject.transform().setRotation(lv::math::euler(CameraPitch, 0, 0));
    CameraFollow& follow = cameraObject.addComponent<CameraFollow>();
    follow.distance = CameraDistance;
    follow.height = CameraHeight;
    follow.smoothness = CameraSmoothness;
    follow.camTarget = mower.truck->transform();
    follow.farPitch = CameraPitch;
    follow.closePitch = CloseUpPitch;
    follow.farHeight = FarHeight;
    follow.closeHeight = CloseUpHeight;
    follow.farFieldOfView = CameraFieldOfView;
    follow.closeFieldOfView = CloseUpFieldOfView;

    // Coin flights to the wallet: ad coins from the screen's centre, sale coins from below it.
    kit::coinFlight<CollectAnimation>("CollectAnimation", screen, {screen.w / 2, screen.h / 2},
                                      hud.money->transform());
    kit::coinFlight<CollectAnimation1>("CollectAnimation1", screen, {screen.w / 2, screen.h * 0.35f},
                                       hud.money->transform());

    // Panels, hidden; their buttons are bound once the game manager exists.
    const Panels panels = buildPanels(scene, screen, *mower.truck, follow);

    CanvasUiManager& ui = canvas.addComponent<CanvasUiManager>();
    ui.thisLevelNo = hud.level;

    GameManager& game = scene.create("GameManager").addComponent<GameManager>();
    game.mCameraFollow = follow;
    game.moneytext = hud.money;
    mower.cutter->mGameManager = game;
    mower.cutter->mCameraFollow = follow;
    world.docking->Truck = mower.truck;
    bindPanels(panels, screen, game, ui);

    scene.create("Firebase").addComponent<Authentication>();

    // Last, so it starts after the generator, the canvases and the water have set their materials.
    look::LevelLook& palette = scene.create("LevelLook").addComponent<look::LevelLook>();
    palette.grass = grassMat;
    palette.sand = sand;
    palette.field = canvases.field;
    palette.water = world.water;
    palette.camera = lv::Ref<lv::Camera>(cameraObject.getComponent<lv::Camera>());
    const float landX = at.width / 2 + Margin, landZ = at.depth / 2 + Margin;
    palette.island = {at.centerX - landX, at.depth / 2 - landZ, at.centerX + landX, at.depth / 2 + landZ};
    const float platformZ = at.platformNorth - PlatformDepth / 2;
    palette.platform = {at.centerX - PlatformWidth / 2, platformZ - PlatformDepth / 2,
                        at.centerX + PlatformWidth / 2, platformZ + PlatformDepth / 2};
}

} // namespace game::scenes
