// The level scene's areas, each built by its own file: world (islands, water, platform, zones),
// field (grass items), hud, mower, field patch, panels. Shared by the level's files only.
#pragma once

#include <memory>

#include "gameplay/CameraFollow.h"
#include "gameplay/CanvasUiManager.h"
#include "gameplay/Cutter.h"
#include "gameplay/GameManager.h"
#include "gameplay/HudStatus.h"
#include "gameplay/Joystick.h"
#include "gameplay/PlayerController.h"
#include "gameplay/UpdateTrans.h"
#include "platform/core/core.h"
#include "platform/fx/fx.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"
#include "scenes/field_patch.h"
#include "scenes/kit.h"
#include "scenes/level_scene.h"

namespace game::scenes::level {

inline constexpr float Margin = 1.2f;       // ground round the grass
inline constexpr float ChannelWidth = 2.0f; // water between the field and the platform
inline constexpr float PlatformDepth = 6.5f;
inline constexpr float PlatformWidth = 9.0f;
// The bridge is wide enough to hold at a glance, and kerbs line both shores of the channel and the
// bridge, taller than the mower steps, so a mower pushed toward the sell zone slides along them onto
// the bridge instead of into the water. The island's other edges stay open.
inline constexpr float BridgeWidth = 3.5f;
inline constexpr float KerbHeight = 0.25f;
inline constexpr float KerbWidth = 0.2f;
inline constexpr float WaterLevel = -0.3f;
inline constexpr float WaterDepth = 2.0f;
inline constexpr float Surround = 20.0f; // water beyond the islands on every side

inline constexpr float MowerSpeed = 2.5f;
inline constexpr float MowerRadius = 0.3f;

// Where things stand, from the field's size. The field's items fill x from 0 and z from 0.
struct Layout {
    explicit Layout(const LevelSettings& s)
        : width(s.fieldWidth()), depth(s.fieldDepth()), centerX(width / 2),
          platformNorth(-Margin - ChannelWidth) {}
    float width, depth, centerX;
    float platformNorth; // z of the platform's edge facing the field
    lv::Vec3 mowerStart() const { return {centerX, 0, -0.7f}; }
    // The sell zone lies straight across the bridge, the upgrade point off to its side.
    lv::Vec3 sellZone() const { return {centerX, 0, platformNorth - 3.0f}; }
    lv::Vec3 upgradePoint() const { return {centerX - 3, 0, platformNorth - 3.0f}; }
    lv::Vec3 sellBin() const { return {centerX, 0.7f, platformNorth - 5.6f}; }
    lv::Vec3 midPos() const { return {centerX, 2.0f, platformNorth - 4.3f}; }
    lv::Vec3 waterCenter() const {
        return {centerX, WaterLevel, (depth + platformNorth - PlatformDepth) / 2};
    }
    lv::Vec3 waterSize() const {
        return {width + 2 * Surround, 1, depth - platformNorth + PlatformDepth + 2 * Surround};
    }
};

struct World {
    lv::Ref<lv::GameObject> platform, bridge;
    lv::Ref<lv::Transform> sellZone;
    lv::Ref<lv::ParticleSystem> grassCutParticle;
    lv::Ref<UpdateTrans> docking;
    lv::Ref<lv::Renderer> water;
};

struct Hud {
    lv::Ref<lv::Text> money, level;
    lv::Ref<lv::Slider> meter, meter1;
    lv::Ref<lv::GameObject> prompt;
    lv::Ref<Joystick> joystick;
    lv::Ref<lv::Text> earnings, load;
    lv::Ref<lv::GameObject> hint;
    lv::Ref<HudStatus> status; // its truck is set once the mower exists
};

struct Mower {
    lv::Ref<lv::GameObject> truck;
    lv::Ref<Cutter> cutter;
    lv::Ref<PlayerController> player;
};

// level_world.cpp
// sand: the shores' material, shared by every shore.
lv::GameObject& grassLand(lv::Scene& scene, size_t index, const Layout& at,
                          const std::shared_ptr<lv::Material>& sand);
World buildWorld(lv::Scene& scene, const Layout& at, const std::shared_ptr<lv::Material>& boxMat,
                 const std::shared_ptr<lv::Material>& sand);
void buildField(lv::Scene& scene, const LevelSettings& s, const std::shared_ptr<lv::Material>& grassMat);

// level_hud.cpp
Hud buildHud(const kit::Screen& s);

// level_mower.cpp
Mower buildMower(lv::Scene& scene, const Layout& at, const World& world, const Hud& hud,
                 const std::shared_ptr<lv::Material>& boxMat);
lv::GameObject& grassBoxTemplate(lv::Scene& scene, const std::shared_ptr<lv::Material>& boxMat);

// level_patch.cpp
patch::Canvases buildPatchCanvases(lv::Scene& scene, const Layout& at);
void buildPatch(lv::Scene& scene, const Layout& at, const patch::Canvases& canvases, lv::GameObject& truck,
                const kit::Screen& s);

// level_props.cpp: spinners, the scarecrow, pick-ups and the mower's collector and beacon, and the
// countdown badge.
void buildProps(lv::Scene& scene, const Layout& at, const kit::Screen& s, lv::GameObject& truck);

// level_panels.cpp: the panels, then, once the game manager exists, their controls; all hidden.
struct Panels {
    lv::Ref<lv::GameObject> upgrades, win, retry, exitPanel, notice, erase;
};
Panels buildPanels(lv::Scene& scene, const kit::Screen& s, lv::GameObject& truck, CameraFollow& follow);
void bindPanels(const Panels& p, const kit::Screen& s, GameManager& game, CanvasUiManager& ui);

} // namespace game::scenes::level
