// The level's mower: body, wheels, blade, stack anchor, full-load marker, guide arrow, clipping
// effects, sounds, controller and driving; and the grass box template.
#include <memory>

#include "frontend/Rotate.h"
#include "gameplay/DirectionnalArrow.h"
#include "gameplay/GrassBox.h"
#include "garage/SetRing.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/collider.h"
#include "scenes/level_art.h"
#include "scenes/level_parts.h"
#include "scenes/skins.h"

namespace game::scenes::level {

using kit::block;
using kit::Body;
using kit::gadget;
using lv::Vec3;

namespace {
constexpr float MowerGravity = 20.0f;
constexpr float BladeWidth = 0.7f; // at blade length 1
constexpr float BoxFlightSpeed = 5.0f;
// Degrees a second at which the rear wheels roll at the mower's speed.
constexpr float WheelSpin = MowerSpeed / skins::RearWheelRadius * 57.2957795f;
} // namespace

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

    const auto steel = art::material("Steel", {0.75f, 0.75f, 0.78f, 1});
    // One model per skin, all hidden; the skin display shows the selected one when it starts. The
    // wheels are the model's, turning while the mower drives.
    lv::GameObject& body = gadget(scene, "Skins", truck, {0, 0, 0});
    SetRing& display = body.addComponent<SetRing>();
    for (int n = 0; n < skins::count(); ++n)
        display.rings.emplace_back(skins::buildModel(scene, n, body, {0, 0, 0}, 1, WheelSpin));

    // The blade holder's X scale is the blade length; the spinning cutter and its trigger sit in it,
    // so a longer blade cuts a wider lane.
    lv::GameObject& blade = gadget(scene, "Blade", truck, {0, 0.07f, 0.5f});
    lv::GameObject& head = gadget(scene, "Cutter", blade, {0, 0, 0});
    head.addComponent<lv::BoxCollider>(Vec3(BladeWidth, 0.16f, 0.16f)).setTrigger(true);
    lv::GameObject& reel = block(scene, "Reel", &head, {0, 0, 0}, {0.12f, BladeWidth, 0.12f}, steel,
                                 Body::None, lv::MeshKind::Cylinder);
    reel.transform().setLocalEulerAngles({0, 0, 90});
    Cutter& cutter = head.addComponent<Cutter>();
    m.cutter = cutter;

    lv::GameObject& anchor = gadget(scene, "GrassBoxPos", truck, {0, skins::RackTop + 0.06f, skins::RackZ});
    anchor.transform().setLocalScale({0.3f, 0.12f, 0.3f});

    // The full-load marker: a pole beside the stack whose holder's Y scale is its height.
    lv::GameObject& marker = gadget(scene, "OverLoadBox", truck, {0.24f, skins::RackTop, skins::RackZ});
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
        kit::ParticleLook cutting = kit::looks::Cutting;
        cutting.colour = look.clippings;
        lv::GameObject& o = gadget(scene, "Clippings", truck, {0, 0.15f, 0.6f});
        cutter.cuttingGrass.emplace_back(kit::particles(o, cutting, boxMat));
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
    lv::GameObject& drops = scene.create("Splash"); // placed where the mower meets the water
    cutter.splash = kit::particles(drops, kit::looks::Splash);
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

} // namespace game::scenes::level
