/*
 * Holds the table of mower skins and builds any of them as a tree of objects. buildModel draws the
 * body on a root scaled to the body's size, then hangs a frame under it that cancels this scale.
 * The shared chassis and the skin's own trim parts go under that frame, so their places and sizes
 * can be written in plain metres whatever the body's shape. A skin's number is its row in the
 * table, and the model is returned switched off.
 */
#include "scenes/skins.h"

#include <string>

#include <fmt/format.h>

#include "frontend/Rotate.h"
#include "scenes/kit.h"
#include "scenes/level_art.h"

namespace game::scenes::skins {

using lv::MeshKind;
using lv::Vec3;
using lv::Vec4;

namespace {
constexpr Vec4 Black{0.12f, 0.12f, 0.12f, 1};
constexpr Vec4 Glass{0.6f, 0.85f, 1.0f, 1};
constexpr Vec4 White{0.95f, 0.95f, 0.93f, 1};
constexpr Vec4 Gold{1.0f, 0.78f, 0.24f, 1};
constexpr Vec4 Chrome{0.78f, 0.8f, 0.84f, 1};
constexpr Vec4 Lamp{1.0f, 0.95f, 0.7f, 1};

// The body's top, where the seat and the steering column stand.
constexpr float Top = BodyCentreY + 0.11f;

const std::vector<Skin> skins = {
    {"Classic",
     Sale::Default,
     MeshKind::Box,
     {0.5f, 0.22f, 0.96f},
     {0.9f, 0.22f, 0.18f, 1},
     {{MeshKind::Box, {0, 0.3f, 0.485f}, {0.34f, 0.12f, 0.02f}, Black},
      {MeshKind::Box, {0.252f, 0.3f, 0.05f}, {0.01f, 0.05f, 0.7f}, White},
      {MeshKind::Box, {-0.252f, 0.3f, 0.05f}, {0.01f, 0.05f, 0.7f}, White},
      {MeshKind::Sphere, {0.16f, 0.34f, 0.49f}, Vec3(0.06f), Lamp},
      {MeshKind::Sphere, {-0.16f, 0.34f, 0.49f}, Vec3(0.06f), Lamp}}},
    {"Racer",
     Sale::Money,
     MeshKind::Box,
     {0.46f, 0.16f, 1.0f},
     {0.3f, 0.75f, 0.28f, 1},
     {{MeshKind::Box, {0, 0.52f, -0.42f}, {0.6f, 0.03f, 0.12f}, Black},
      {MeshKind::Box, {0.2f, 0.44f, -0.42f}, {0.03f, 0.14f, 0.05f}, Black},
      {MeshKind::Box, {-0.2f, 0.44f, -0.42f}, {0.03f, 0.14f, 0.05f}, Black},
      {MeshKind::Box, {0, 0.385f, 0.2f}, {0.1f, 0.01f, 0.6f}, White}}},
    {"Bubble",
     Sale::Money,
     MeshKind::Sphere,
     {0.54f, 0.3f, 1.0f},
     {0.28f, 0.5f, 0.95f, 1},
     {{MeshKind::Sphere, {0.12f, 0.36f, 0.44f}, Vec3(0.08f), Lamp},
      {MeshKind::Sphere, {-0.12f, 0.36f, 0.44f}, Vec3(0.08f), Lamp},
      {MeshKind::Box, {0, 0.2f, 0.46f}, {0.44f, 0.05f, 0.06f}, Chrome}}},
    {"Barrel",
     Sale::Money,
     MeshKind::Cylinder,
     {0.52f, 0.24f, 0.96f},
     {0.95f, 0.52f, 0.12f, 1},
     {{MeshKind::Cylinder, {0, 0.3f, 0}, {0.54f, 0.04f, 0.98f}, Black},
      {MeshKind::Box, {0, 0.26f, 0.47f}, {0.3f, 0.1f, 0.04f}, Chrome}}},
    {"Capsule",
     Sale::Money,
     MeshKind::Capsule,
     {0.5f, 0.3f, 0.98f},
     {0.6f, 0.32f, 0.85f, 1},
     {{MeshKind::Box, {0, 0.2f, 0.02f}, {0.58f, 0.06f, 0.7f}, {0.36f, 0.16f, 0.5f, 1}},
      {MeshKind::Sphere, {0, 0.38f, 0.4f}, Vec3(0.1f), Glass}}},
    {"Tractor",
     Sale::Money,
     MeshKind::Box,
     {0.48f, 0.26f, 0.9f},
     {0.96f, 0.82f, 0.16f, 1},
     {{MeshKind::Cylinder, {0.16f, 0.56f, 0.3f}, {0.05f, 0.3f, 0.05f}, Black},
      {MeshKind::Box, {0, 0.26f, 0.47f}, {0.4f, 0.16f, 0.06f}, {0.25f, 0.45f, 0.2f, 1}},
      {MeshKind::Box, {0, 0.36f, 0.42f}, {0.3f, 0.06f, 0.02f}, Black}}},
    {"Rocket",
     Sale::Score,
     MeshKind::Cone,
     {0.5f, 0.34f, 1.0f},
     White,
     {{MeshKind::Box, {0, 0.2f, 0}, {0.6f, 0.08f, 0.9f}, {0.9f, 0.18f, 0.22f, 1}},
      {MeshKind::Box, {0, 0.44f, -0.4f}, {0.03f, 0.2f, 0.16f}, {0.9f, 0.18f, 0.22f, 1}},
      {MeshKind::Sphere, {0, 0.32f, 0.44f}, Vec3(0.1f), Glass}}},
    {"Ladybird",
     Sale::Score,
     MeshKind::Sphere,
     {0.56f, 0.3f, 1.0f},
     {0.88f, 0.12f, 0.12f, 1},
     {{MeshKind::Sphere, {0, 0.3f, 0.44f}, {0.3f, 0.2f, 0.16f}, Black},
      {MeshKind::Sphere, {0.15f, 0.39f, 0.12f}, {0.1f, 0.05f, 0.1f}, Black},
      {MeshKind::Sphere, {-0.15f, 0.39f, -0.14f}, {0.1f, 0.05f, 0.1f}, Black},
      {MeshKind::Sphere, {-0.14f, 0.4f, 0.16f}, {0.08f, 0.04f, 0.08f}, Black}}},
    {"Iceberg",
     Sale::Score,
     MeshKind::Box,
     {0.5f, 0.22f, 0.96f},
     {0.58f, 0.88f, 0.95f, 1},
     {{MeshKind::Cone, {0.14f, 0.47f, 0.32f}, {0.14f, 0.14f, 0.14f}, White},
      {MeshKind::Cone, {-0.13f, 0.46f, 0.36f}, {0.12f, 0.12f, 0.12f}, White},
      {MeshKind::Box, {0, 0.41f, -0.05f}, {0.5f, 0.02f, 0.5f}, White}}},
    {"Golden",
     Sale::Score,
     MeshKind::Capsule,
     {0.48f, 0.3f, 0.96f},
     Gold,
     {{MeshKind::Box, {0, 0.2f, 0}, {0.56f, 0.06f, 0.86f}, {0.75f, 0.55f, 0.12f, 1}},
      {MeshKind::Cone, {0, 0.47f, 0.36f}, Vec3(0.1f), White}}},
    {"Panda",
     Sale::Score,
     MeshKind::Box,
     {0.5f, 0.24f, 0.92f},
     White,
     {{MeshKind::Box, {0, 0.3f, 0.05f}, {0.52f, 0.1f, 0.3f}, Black},
      {MeshKind::Sphere, {0.12f, 0.45f, 0.4f}, Vec3(0.1f), Black},
      {MeshKind::Sphere, {-0.12f, 0.45f, 0.4f}, Vec3(0.1f), Black}}},
    {"Neon",
     Sale::Score,
     MeshKind::Cylinder,
     {0.52f, 0.2f, 0.98f},
     {1.0f, 0.32f, 0.72f, 1},
     {{MeshKind::Cylinder, {0, 0.3f, 0}, {0.54f, 0.03f, 1.0f}, {0.3f, 1.0f, 0.9f, 1}},
      {MeshKind::Sphere, {0, 0.42f, 0.36f}, Vec3(0.09f), {0.3f, 1.0f, 0.9f, 1}}}},
};

// One wheel on an axle along x: a tyre, a hub with a spoke and tread lugs, so the turning shows.
void wheel(lv::Scene& scene, lv::GameObject& frame, Vec3 at, float radius, float width, float spin,
           const std::shared_ptr<lv::Material>& tyre, const std::shared_ptr<lv::Material>& hub,
           const std::shared_ptr<lv::Material>& spoke) {
    // Everything that turns hangs on the axle, so one Rotate moves tyre, hub, spoke and lugs
    // together. The axle itself stays unscaled, which keeps its children in metres.
    lv::GameObject& axle = scene.create("WheelAxle", &frame);
    axle.transform().setLocalPosition(at);
    // A spin of 0 adds no component at all, leaving the wheel still.
    if (spin != 0) axle.addComponent<Rotate>().speed = spin;
    // The cylinder's own axis is y, so width goes into the y size; the quarter turn about z below
    // then lays it along x.
    lv::GameObject& t = kit::block(scene, "Wheel", &axle, {0, 0, 0}, {2 * radius, width, 2 * radius}, tyre,
                                   kit::Body::None, MeshKind::Cylinder);
    t.transform().setLocalEulerAngles({0, 0, 90});
    // Half the tyre's diameter and 0.02 wider, so the hub shows 0.01 beyond the tyre on each side.
    lv::GameObject& h = kit::block(scene, "Hub", &axle, {0, 0, 0}, {radius, width + 0.02f, radius}, hub,
                                   kit::Body::None, MeshKind::Cylinder);
    h.transform().setLocalEulerAngles({0, 0, 90});
    // Another 0.01 wider than the hub, so it shows in front of it, and 1.5 radii long, so it
    // crosses the hub but ends inside the tyre's edge.
    kit::block(scene, "Spoke", &axle, {0, 0, 0}, {width + 0.03f, 1.5f * radius, 0.03f}, spoke);
    for (int k = 0; k < 4; ++k) {
        // Each lug object sits at the axle's centre and is turned by 0, 90, 180 or 270 degrees,
        // which carries its tread block, offset by one radius, round to that spot on the rim. Half
        // of the block's 0.025 height stands out of the tyre.
        lv::GameObject& lug = scene.create("Lug", &axle);
        lug.transform().setLocalEulerAngles({90.0f * static_cast<float>(k), 0, 0});
        kit::block(scene, "Tread", &lug, {0, radius, 0}, {width + 0.005f, 0.025f, 0.04f}, tyre);
    }
}

// The chassis every skin shares: wheels, deck, seat, steering wheel and the rack.
void chassis(lv::Scene& scene, lv::GameObject& frame, float wheelSpin) {
    // The materials are fetched once here and shared by the four wheels and the fixed parts.
    const auto tyre = art::material("Tyre", {0.12f, 0.12f, 0.12f, 1});
    const auto hub = art::material("Hub", {0.82f, 0.82f, 0.8f, 1});
    const auto spoke = art::material("Spoke", {1, 0.8f, 0.15f, 1});
    const auto seat = art::material("Seat", {0.17f, 0.17f, 0.17f, 1});
    const auto deck = art::material("Deck", {0.3f, 0.32f, 0.34f, 1});
    constexpr float RearWidth = 0.1f, FrontWidth = 0.08f;
    for (float side : {-1.0f, 1.0f}) {
        // Half the tyre's width is taken off so that its outer face lies exactly at Width / 2. The
        // axle's height equals the radius, which puts the bottom of the tyre at y = 0; the same
        // holds for the front pair, set 0.02 further in.
        wheel(scene, frame, {side * (Width / 2 - RearWidth / 2), RearWheelRadius, -0.3f}, RearWheelRadius,
              RearWidth, wheelSpin, tyre, hub, spoke);
        // The front wheels spin faster by the ratio of the radii so that both pairs cover the same
        // ground. If the rear radius were twice the front one, the front would turn twice as fast.
        wheel(scene, frame, {side * (Width / 2 - 0.02f - FrontWidth / 2), FrontWheelRadius, 0.36f},
              FrontWheelRadius, FrontWidth, wheelSpin * RearWheelRadius / FrontWheelRadius, tyre, hub, spoke);
    }
    // The cutting deck between the axles, wider than the body, and its skirt.
    kit::block(scene, "Deck", &frame, {0, 0.1f, 0.04f}, {0.6f, 0.07f, 0.36f}, deck);
    // The seat on the body's back half, its back leaning a little; the rack behind it.
    kit::block(scene, "SeatBase", &frame, {0, Top + 0.04f, -0.04f}, {0.3f, 0.08f, 0.26f}, seat);
    lv::GameObject& back =
        kit::block(scene, "SeatBack", &frame, {0, Top + 0.15f, -0.18f}, {0.3f, 0.2f, 0.06f}, seat);
    back.transform().setLocalEulerAngles({-12, 0, 0});
    // The centre lies half the rack's 0.04 thickness below RackTop, so its upper face is exactly
    // at RackTop; the two must change together.
    kit::block(scene, "Rack", &frame, {0, RackTop - 0.02f, RackZ}, {0.36f, 0.04f, 0.3f}, deck);
    // The steering column leans back toward the seat; the wheel sits on it, facing the driver.
    lv::GameObject& column = kit::block(scene, "Column", &frame, {0, Top + 0.09f, 0.24f},
                                        {0.03f, 0.2f, 0.03f}, seat, kit::Body::None, MeshKind::Cylinder);
    column.transform().setLocalEulerAngles({-25, 0, 0});
    lv::GameObject& steering = kit::block(scene, "SteeringWheel", &frame, {0, Top + 0.19f, 0.2f},
                                          {0.2f, 0.025f, 0.2f}, seat, kit::Body::None, MeshKind::Cylinder);
    steering.transform().setLocalEulerAngles({-30, 0, 0});
}

} // namespace

// The table is constant and lives as long as the program, so references to its rows stay valid.
const std::vector<Skin>& table() {
    return skins;
}

int count() {
    return static_cast<int>(skins.size());
}

// Places the model so that the frame's origin, the point between the wheels at ground level, lands
// on at in the parent's space. The new objects belong to the scene; the result is only a
// reference. at() throws std::out_of_range for an n outside the table, including a negative one,
// which the cast turns into a huge index.
lv::GameObject& buildModel(lv::Scene& scene, int n, lv::GameObject& parent, Vec3 at, float scale,
                           float wheelSpin) {
    const Skin& skin = skins.at(static_cast<size_t>(n));
    const Vec3 bodyAt(0, BodyCentreY, 0);
    lv::GameObject& root = scene.create(fmt::format("Skin{}", n), &parent);
    // The body mesh is centred on the root, so the root is raised to the scaled height of the
    // body's centre.
    root.transform().setLocalPosition(at + bodyAt * scale);
    root.transform().setLocalScale(skin.bodySize * scale);
    art::draw(root, skin.body, art::material(std::string("Skin") + skin.name, skin.bodyColour));
    // Back to metres at the frame's origin: the root's scale undone, so the wheels turn unsheared.
    lv::GameObject& frame = scene.create("Frame", &root);
    // The root's scale multiplies this offset back to -bodyAt * scale, which cancels the raise
    // above and leaves the frame at the given place. No component of bodySize may be 0, since both
    // lines divide by it.
    frame.transform().setLocalPosition(-bodyAt / skin.bodySize);
    // For Classic at scale 1.5 the root's z scale is 0.96 * 1.5 = 1.44 and the frame's is 1 /
    // 0.96, about 1.042; their product is 1.5, the same as along x and y.
    frame.transform().setLocalScale(Vec3(1) / skin.bodySize);
    chassis(scene, frame, wheelSpin);
    int k = 0;
    for (const Part& p : skin.parts)
        kit::block(scene, fmt::format("{}Part{}", skin.name, k++).c_str(), &frame, p.at, p.size,
                   art::material(std::string(skin.name) + "Trim", p.colour), kit::Body::None, p.mesh);
    // The caller has to switch on the model it wants seen, so a set of skins can be built at one
    // spot without all showing at once.
    root.setActive(false);
    return root;
}

} // namespace game::scenes::skins
