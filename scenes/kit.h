// What every scene builds with: screen UI elements, buttons and panels, coin flights, drawn blocks,
// trigger zones, and the particle looks, so a scene file is mostly data.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_source.h"
#include "platform/core/core.h"
#include "platform/fx/fx.h"
#include "platform/render/render.h"
#include "platform/ui/canvas_scaler.h"
#include "platform/ui/ui.h"

namespace game::scenes::kit {

// Every scene's UI is laid out at this size and scaled to the screen.
inline constexpr lv::Vec2 ReferenceResolution{540, 960};
// Canvas units at the bottom of the screen that the ad banner covers: controls stay above them.
inline constexpr float BannerRoom = 80;
// The canvas grows along one side rather than cut the reference resolution: a landscape screen shows
// the whole portrait layout at its full height, with room at the sides.
inline constexpr auto CanvasMatch = lv::CanvasScaler::ScreenMatchMode::Expand;

// The canvas every element of a scene's UI hangs from, and its size in canvas units (the reference
// resolution, stretched along one side when the screen's shape differs).
struct Screen {
    float w = 0, h = 0;
    float scale = 1;                  // screen pixels per canvas unit
    float cw = ReferenceResolution.x; // the column the controls stand in, centred (the whole portrait width)
    // A share of the column's width as a canvas x: a wider screen leaves room at the sides.
    float x(float share) const { return w / 2 + (share - 0.5f) * cw; }
    lv::Ref<lv::GameObject> canvas;
    // A canvas point in screen pixels, for what draws outside the canvas.
    lv::Vec2 toScreen(lv::Vec2 canvasPoint) const;
};
// A full-screen canvas scaled from the reference resolution to the engine's screen.
Screen makeScreen(lv::Scene& scene);

lv::GameObject& element(const char* name, lv::GameObject& parent, lv::Vec2 pos, lv::Vec2 size);
lv::Text& text(const char* name, lv::GameObject& parent, lv::Vec2 pos, lv::Vec2 size, std::string words,
               float fontSize, lv::Vec4 colour = {1, 1, 1, 1});
lv::Image& image(lv::GameObject& object, lv::Vec4 colour, const char* sprite = "");

// Button colours.
inline constexpr lv::Vec4 Green{0.25f, 0.7f, 0.3f, 1};
inline constexpr lv::Vec4 Blue{0.25f, 0.5f, 0.9f, 1};
inline constexpr lv::Vec4 Orange{0.95f, 0.6f, 0.15f, 1};
inline constexpr lv::Vec4 Grey{0.5f, 0.5f, 0.5f, 1};

lv::Button& button(const char* name, lv::GameObject& parent, lv::Vec2 pos, lv::Vec2 size, const char* label,
                   lv::Vec4 colour, float fontSize = 30);

// A scene's music: a looping source that starts as the scene wakes and stops with it.
lv::AudioSource& music(lv::Scene& scene, const char* clip);

// One row of a button table: name, label, where (as a share of the screen), size, colour.
struct ButtonRow {
    const char* name;
    const char* label;
    lv::Vec2 at; // share of the column's width and of the screen's height
    lv::Vec2 size;
    lv::Vec4 colour;
};
lv::Button& button(const Screen& s, lv::GameObject& parent, const ButtonRow& plan);

// A full-screen modal panel, hidden by the caller: a dimmed screen with an opaque card holding a title
// and up to three button rows (at 0.46, 0.36 and 0.26 of the height).
inline constexpr float PanelCardWidth = 464;
inline constexpr lv::Vec4 PanelCard{1, 1, 1, 1};
inline constexpr lv::Vec4 PanelInk{0.12f, 0.14f, 0.2f, 1};
lv::GameObject& panel(const char* name, const Screen& s, const char* title, int rows = 3);

// A coin flight: the source point, its icon template first child, and the wallet as the target.
inline constexpr float CoinScatterRadius = 60; // pixels
template <class T> T& coinFlight(const char* name, const Screen& s, lv::Vec2 from, lv::Transform& wallet) {
    lv::GameObject& source = element(name, *s.canvas, from, {10, 10});
    lv::GameObject& coin = element("Coin", source, from, {40, 40});
    image(coin, {1, 0.84f, 0.2f, 1}, "coin");
    coin.addComponent<lv::AudioSource>().clip = {"coin_clink", 0.15f};
    T& flight = source.addComponent<T>();
    flight.target = wallet;
    flight.radius = CoinScatterRadius;
    return flight;
}

// An object drawn with mesh, of size at center, optionally solid (a box collider of the same size).
enum class Body { None, Solid };
lv::GameObject& block(lv::Scene& scene, const char* name, lv::GameObject* parent, lv::Vec3 center,
                      lv::Vec3 size, std::shared_ptr<lv::Material> material, Body body = Body::None,
                      lv::MeshKind mesh = lv::MeshKind::Box);
// A trigger zone standing on the ground at foot, with a flat pad drawn on the ground.
lv::GameObject& zone(lv::Scene& scene, const char* name, const char* tag, lv::Vec3 foot, lv::Vec2 size,
                     std::shared_ptr<lv::Material> pad);
// An empty object at a local position under parent.
lv::GameObject& gadget(lv::Scene& scene, const char* name, lv::GameObject& parent, lv::Vec3 at);

// A particle look: the values a scene sets on a system.
struct ParticleLook {
    lv::Vec4 colour{1, 1, 1, 1};
    float size = 0.05f;
    float speed = 2.0f;
    float lifetime = 0.6f;
    float duration = 0.3f;
    int burst = 12;
    float spread = 35.0f;
    int maxParticles = 256;
    lv::ParticleSystem::EmitAxis axis = lv::ParticleSystem::EmitAxis::Up;
    float gravity = 4.0f;
};
namespace looks {
// The mower's cut-grass burst, coloured per grass land.
inline constexpr ParticleLook Cutting{{1, 1, 1, 1}, 0.04f, 1.5f, 0.5f, 0.05f, 5, 40, 160};
// One clipping: a short burst along the object's forward, which the patch turns to point up.
inline constexpr ParticleLook Clipping{
    {1, 1, 1, 1}, 0.035f, 1.2f, 0.45f, 0.05f, 3, 35, 12, lv::ParticleSystem::EmitAxis::Forward};
// Sparks of a purchase: the upgrade panel's and the shop's.
inline constexpr ParticleLook Upgrade{{1, 0.85f, 0.2f, 1}, 0.06f, 3.0f, 0.7f, 0.1f, 40, 60, 80};
// Drops thrown up where the mower meets the water.
inline constexpr ParticleLook Splash{{0.75f, 0.9f, 1, 0.9f},           0.08f, 4.0f, 0.9f, 0.1f, 60, 30, 80,
                                     lv::ParticleSystem::EmitAxis::Up, 9.0f};
} // namespace looks
lv::ParticleSystem& particles(lv::GameObject& object, const ParticleLook& look,
                              std::shared_ptr<lv::Material> material = nullptr);

} // namespace game::scenes::kit
