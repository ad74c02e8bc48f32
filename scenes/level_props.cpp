// The level's props: a windmill and two sprinklers that spin, a scarecrow whose head watches the
// beacon on the mower, the beacon's switch, pick-ups in the field with the mower's small collector,
// and a countdown badge at the left, under the bars' icons.
//
// The countdown sits under the Reset button, where the player's eye goes for the numbers of the
// level: a 5 s clock whose dial empties as it counts, a rhythm for the mowing runs.
#include "frontend/PowerUp.h"
#include "frontend/Round.h"
#include "frontend/Timer.h"
#include "frontend/look.h"
#include "frontend/one.h"
#include "platform/physics/collider.h"
#include "scenes/level_art.h"
#include "scenes/level_parts.h"

namespace game::scenes::level {

using kit::block;
using kit::Body;
using kit::gadget;
using lv::Vec3;

namespace {

constexpr float WindmillSpeed = 60;   // degrees a second
constexpr float SprinklerSpeed = 240; // degrees a second
constexpr float GemSpeed = 120;       // degrees a second
constexpr float CollectorRadius = 0.2f;
constexpr float PickUpRadius = 0.25f;
constexpr float PickUpHeight = 0.4f;
constexpr float CountdownStart = 5;
constexpr float CountdownFull = 5;

// Turns an object so that its own z axis points up: a Round on it spins about the vertical.
void faceUp(lv::GameObject& o) {
    o.transform().setLocalEulerAngles({-90, 0, 0});
}

void windmill(lv::Scene& scene, Vec3 foot) {
    const auto wood = art::material("MillWood", {0.78f, 0.62f, 0.42f, 1});
    const auto sail = art::material("MillSail", {0.95f, 0.95f, 0.9f, 1});
    const auto roof = art::material("MillRoof", {0.7f, 0.2f, 0.15f, 1});
    lv::GameObject& mill = scene.create("Windmill");
    mill.transform().setPosition(foot);
    block(scene, "Tower", &mill, {0, 0.8f, 0}, {0.5f, 1.6f, 0.5f}, wood, Body::None, lv::MeshKind::Cylinder);
    block(scene, "Cap", &mill, {0, 1.75f, 0}, {0.6f, 0.4f, 0.6f}, roof, Body::None, lv::MeshKind::Cone);
    // The sails face the field's near side, where the camera looks from; they turn about their z.
    lv::GameObject& rotor = gadget(scene, "Sails", mill, {0, 1.5f, -0.3f});
    rotor.addComponent<Round>().speed = WindmillSpeed;
    block(scene, "Hub", &rotor, {0, 0, 0}, Vec3(0.14f), roof);
    for (int k = 0; k < 4; ++k) {
        lv::GameObject& arm = gadget(scene, "Arm", rotor, {0, 0, 0});
        arm.transform().setLocalEulerAngles({0, 0, 90.0f * static_cast<float>(k)});
        block(scene, "Sail", &arm, {0, 0.45f, 0}, {0.18f, 0.7f, 0.02f}, sail);
    }
}

void sprinkler(lv::Scene& scene, Vec3 foot) {
    const auto metal = art::material("SprinklerMetal", {0.3f, 0.35f, 0.4f, 1});
    const auto nozzle = art::material("SprinklerNozzle", {0.2f, 0.5f, 0.95f, 1});
    lv::GameObject& o = scene.create("Sprinkler");
    o.transform().setPosition(foot);
    block(scene, "Post", &o, {0, 0.12f, 0}, {0.06f, 0.24f, 0.06f}, metal, Body::None, lv::MeshKind::Cylinder);
    lv::GameObject& head = gadget(scene, "Head", o, {0, 0.26f, 0});
    faceUp(head);
    head.addComponent<Round>().speed = SprinklerSpeed;
    block(scene, "Arms", &head, {0, 0, 0}, {0.5f, 0.04f, 0.04f}, metal);
    for (float x : {-0.25f, 0.25f})
        block(scene, "Nozzle", &head, {x, 0, 0}, Vec3(0.07f), nozzle);
}

// A scarecrow whose head keeps facing the object named "cub".
void scarecrow(lv::Scene& scene, Vec3 foot) {
    const auto straw = art::material("Straw", {0.9f, 0.78f, 0.35f, 1});
    const auto shirt = art::material("Shirt", {0.25f, 0.4f, 0.8f, 1});
    const auto hat = art::material("Hat", {0.35f, 0.22f, 0.12f, 1});
    const auto dark = art::material("Eyes", {0.08f, 0.08f, 0.08f, 1});
    lv::GameObject& o = scene.create("Scarecrow");
    o.transform().setPosition(foot);
    block(scene, "Pole", &o, {0, 0.45f, 0}, {0.05f, 0.9f, 0.05f}, hat);
    block(scene, "Coat", &o, {0, 0.75f, 0}, {0.24f, 0.3f, 0.14f}, shirt);
    block(scene, "ArmsBar", &o, {0, 0.82f, 0}, {0.7f, 0.06f, 0.06f}, shirt);
    lv::GameObject& head = gadget(scene, "Head", o, {0, 1.05f, 0});
    head.addComponent<look>();
    block(scene, "Face", &head, {0, 0, 0}, Vec3(0.22f), straw, Body::None, lv::MeshKind::Sphere);
    block(scene, "Brim", &head, {0, 0.1f, 0}, {0.34f, 0.03f, 0.34f}, hat, Body::None, lv::MeshKind::Cylinder);
    block(scene, "Crown", &head, {0, 0.17f, 0}, {0.18f, 0.12f, 0.18f}, hat, Body::None,
          lv::MeshKind::Cylinder);
    for (float x : {-0.05f, 0.05f})
        block(scene, "Eye", &head, {x, 0.02f, 0.1f}, Vec3(0.035f), dark, Body::None, lv::MeshKind::Sphere);
    block(scene, "Nose", &head, {0, -0.02f, 0.12f}, {0.03f, 0.03f, 0.07f}, straw);
}

// The sparkle a pick-up leaves: a burst that plays when it is made.
lv::GameObject& sparkleTemplate(lv::Scene& scene) {
    lv::GameObject& sparkle = scene.createTemplate("PickUpSparkle");
    lv::ParticleSystem& burst = kit::particles(sparkle, kit::looks::Upgrade);
    burst.playOnAwake = true;
    return sparkle;
}

void pickUp(lv::Scene& scene, Vec3 at, lv::GameObject& effect, const std::shared_ptr<lv::Material>& gem) {
    lv::GameObject& o = scene.create("PowerUp");
    o.transform().setPosition(at + Vec3(0, PickUpHeight, 0));
    o.addComponent<lv::SphereCollider>(PickUpRadius).setTrigger(true);
    o.addComponent<PowerUp>().pickupEffect = effect;
    lv::GameObject& spin = gadget(scene, "Spin", o, {0, 0, 0});
    faceUp(spin);
    spin.addComponent<Round>().speed = GemSpeed;
    lv::GameObject& stone = block(scene, "Gem", &spin, {0, 0, 0}, Vec3(0.2f), gem);
    stone.transform().setLocalEulerAngles({35, 45, 0});
}

void countdown(const kit::Screen& s) {
    const lv::Vec2 at{62, s.h - 240}; // left, under the bars' icons; the ad timer has the right
    lv::GameObject& badge = kit::element("Countdown", *s.canvas, at, {84, 84});
    kit::image(badge, {0, 0, 0, 0.35f}, "joystick_base");
    lv::GameObject& dial = kit::element("CountdownDial", badge, at, {70, 70});
    lv::Image& fill = kit::image(dial, {1, 0.8f, 0.15f, 0.9f}, "joystick_knob");
    fill.filled = true;
    fill.fillMethod = lv::Image::FillMethod::Radial360;
    Timer& timer = badge.addComponent<Timer>();
    timer.time = CountdownStart;
    timer.max = CountdownFull;
    timer.fill = fill;
    timer.timerText = kit::text("CountdownText", badge, at, {70, 50}, "5", 36);
}

} // namespace

void buildProps(lv::Scene& scene, const Layout& at, const kit::Screen& s, lv::GameObject& truck) {
    // On the mower: the collector that picks up, and the beacon "cub" that the scarecrow watches and
    // the switch hides.
    lv::GameObject& collector = gadget(scene, "Collector", truck, {0, 0.3f, 0});
    collector.tag = PowerUp::CollectorTag;
    collector.addComponent<lv::SphereCollider>(CollectorRadius).setTrigger(true);
    // A short mast on the rack's corner, below the close-up camera.
    block(scene, "BeaconMast", &truck, {-0.17f, 0.56f, -0.46f}, {0.02f, 0.22f, 0.02f},
          art::material("Mast", {0.2f, 0.2f, 0.2f, 1}));
    lv::GameObject& cub = block(scene, look::TargetName, &truck, {-0.17f, 0.7f, -0.46f}, Vec3(0.07f),
                                art::material("Beacon", {1, 0.45f, 0.1f, 1}));
    lv::GameObject& beaconSwitch = scene.create("BeaconSwitch", &truck);
    beaconSwitch.addComponent<one>().cub = cub;

    windmill(scene, {-Margin * 0.55f, 0, at.depth * 0.55f});
    sprinkler(scene, {at.centerX + 0.9f, 0, -0.3f});
    sprinkler(scene, {at.width + Margin * 0.5f, 0, at.depth * 0.3f});
    scarecrow(scene, {at.centerX - 0.85f, 0, -0.2f});

    lv::GameObject& sparkle = sparkleTemplate(scene);
    const auto gem = art::material("Gem", {0.3f, 0.95f, 1, 1});
    for (const lv::Vec2 share : {lv::Vec2(0.5f, 0.1f), lv::Vec2(0.25f, 0.5f), lv::Vec2(0.75f, 0.8f)})
        pickUp(scene, {at.width * share.x, 0, at.depth * share.y}, sparkle, gem);

    countdown(s);
}

} // namespace game::scenes::level
