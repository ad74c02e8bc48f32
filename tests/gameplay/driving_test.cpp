#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "gameplay/Joystick.h"
#include "gameplay/PlayerController.h"
#include "platform/audio/audio_source.h"
#include "platform/core/core.h"
#include "platform/physics/physics.h"
#include "platform/ui/ui.h"

using namespace game;
using namespace lv;

namespace {

constexpr float Speed = 5;
constexpr float Gravity = 20;
constexpr float Dt = 1.0f / 60.0f;

// A stick (base 100 px wide, range 0.5) and a mower on a 10 x 10 ground whose top is at y = 0, with
// a lower ground at y = -3 east of it. The stick updates before the mower in each frame.
struct DrivingRig {
    Engine engine;

    DrivingRig() {
        engine.loadScene(engine.sceneList().add("Level", [](Scene& s) {
            GameObject& canvas = s.create("Canvas");
            Joystick& stick = canvas.addComponent<Joystick>();
            stick.center = s.create("Base", &canvas).addComponent<RectTransform>();
            stick.center->sizeDelta = {100, 100};
            stick.knob = s.create("Knob", &canvas).addComponent<RectTransform>();
            stick.knob->sizeDelta = {40, 40};
            stick.range = 0.5f;

            GameObject& ground = s.create("Ground");
            ground.transform().setPosition({0, -0.5f, 0});
            ground.addComponent<BoxCollider>(Vec3(10, 1, 10));
            GameObject& lower = s.create("Lower Ground");
            lower.transform().setPosition({27, -3.5f, 0});
            lower.addComponent<BoxCollider>(Vec3(42, 1, 10));

            GameObject& mower = s.create("Mower");
            mower.transform().setPosition({0, 0.05f, 0});
            PlayerController& player = mower.addComponent<PlayerController>();
            player.joystick = stick;
            player.controller = mower.addComponent<CharacterController>(0.3f, 1.0f, Vec3(0, 0.5f, 0));
            player.speed = Speed;
            player.gravity = Gravity;
            AudioSource& engineSound = mower.addComponent<AudioSource>();
            engineSound.clip = {"engine", 1.0f};
            engineSound.loop = true;
            player.carAudio = engineSound;
        }));
        for (int i = 0; i < 10; ++i)
            engine.step();
    }

    Joystick& stick() const { return *findObject("Canvas")->getComponent<Joystick>(); }
    Transform& base() const { return stick().center->transform(); }
    Transform& knob() const { return stick().knob->transform(); }
    Transform& mower() const { return engine.find("Mower")->transform(); }
    PlayerController& player() const { return *mower().gameObject().getComponent<PlayerController>(); }
    CharacterController& body() const { return *mower().gameObject().getComponent<CharacterController>(); }
    bool engineSounds() const { return mower().gameObject().getComponent<AudioSource>()->isPlaying(); }

    void touch(Vec2 at) {
        engine.input().pointerDown(at);
        engine.step();
    }
    void drag(Vec2 to) {
        engine.input().pointerMove(to);
        engine.step();
    }
    void release() {
        engine.input().pointerUp();
        engine.step();
    }
    // The mower's horizontal move over one frame.
    Vec3 stepMoves() {
        const Vec3 before = mower().position();
        engine.step();
        const Vec3 d = mower().position() - before;
        return {d.x, 0, d.z};
    }
};

Vec3 ground(Vec2 v) {
    return glm::normalize(Vec3(v.x, 0, v.y));
}

} // namespace

// However small the push, the mower drives at full speed in its direction; the knob never leaves the
// ring (50 px for a base 100 wide at range 0.5) and stays in line with the finger.
TEST(Driving, AnyPushDrivesAtFullSpeedAndTheKnobStaysInTheRing) {
    const Vec2 offsets[] = {{3, 0}, {0, -4}, {2, 2}, {30, 40}, {200, 0}, {120, -160}, {-1000, 1}};
    for (const Vec2 offset : offsets) {
        SCOPED_TRACE(::testing::Message() << "finger moved by " << offset.x << ", " << offset.y);
        DrivingRig rig;
        const Vec2 down{200, 300};
        rig.touch(down);
        rig.drag(down + offset);
        const Vec3 knobOffset = rig.knob().position() - rig.base().position();
        EXPECT_EQ(rig.base().position(), Vec3(down, 0)) << "the base stays where the finger went down";
        EXPECT_NEAR(glm::length(knobOffset), std::min(glm::length(offset), 50.0f), 1e-3f);
        EXPECT_LT(glm::distance(glm::normalize(knobOffset), glm::normalize(Vec3(offset, 0))), 1e-5f);
        EXPECT_NEAR(glm::length(rig.stick().direction), 1.0f, 1e-5f);

        for (int i = 0; i < 20; ++i)
            rig.engine.step();
        const Vec3 moved = rig.stepMoves();
        EXPECT_NEAR(glm::length(moved), Speed * Dt, 1e-4f);
        EXPECT_LT(glm::distance(glm::normalize(moved), ground(offset)), 1e-3f);
        EXPECT_LT(glm::distance(rig.mower().forward(), ground(offset)), 1e-3f) << "it faces where it drives";
        EXPECT_TRUE(rig.player().rotate);
        EXPECT_TRUE(rig.engineSounds());
    }
}

// A touch-down shows the stick under the finger; without a move the direction stays zero and the
// mower stands, silent.
TEST(Driving, TouchDownWithoutMovingShowsTheStickAndDrivesNowhere) {
    DrivingRig rig;
    EXPECT_FALSE(rig.base().gameObject().activeSelf()) << "hidden until touched";
    EXPECT_FALSE(rig.knob().gameObject().activeSelf());
    const Vec3 start = rig.mower().position();
    const Quat heading = rig.mower().rotation();

    rig.touch({120, 80});
    EXPECT_TRUE(rig.base().gameObject().activeSelf());
    EXPECT_TRUE(rig.knob().gameObject().activeSelf());
    EXPECT_EQ(rig.base().position(), Vec3(120, 80, 0));
    EXPECT_EQ(rig.knob().position(), Vec3(120, 80, 0));
    for (int i = 0; i < 30; ++i)
        rig.engine.step(); // held still
    EXPECT_EQ(rig.stick().direction, Vec2(0, 0));
    EXPECT_LT(glm::distance(rig.mower().position(), start), 1e-4f);
    EXPECT_EQ(rig.mower().rotation(), heading);
    EXPECT_FALSE(rig.player().rotate);
    EXPECT_FALSE(rig.engineSounds());
}

// Lifting the finger stops the mower in that very frame, keeps its heading and silences it.
TEST(Driving, ReleaseStopsAtOnceKeepsTheHeadingAndStopsTheSound) {
    DrivingRig rig;
    rig.touch({300, 300});
    rig.drag({300, 260}); // down on screen: toward the camera, along -z
    for (int i = 0; i < 20; ++i)
        rig.engine.step();
    ASSERT_TRUE(rig.engineSounds());
    const Quat heading = rig.mower().rotation();
    ASSERT_LT(glm::distance(rig.mower().forward(), Vec3(0, 0, -1)), 1e-3f);

    const Vec3 before = rig.mower().position();
    rig.release();
    EXPECT_LT(glm::distance(rig.mower().position(), before), 1e-4f);
    EXPECT_FALSE(rig.base().gameObject().activeSelf());
    EXPECT_FALSE(rig.knob().gameObject().activeSelf());
    EXPECT_EQ(rig.stick().direction, Vec2(0, 0));
    EXPECT_FALSE(rig.engineSounds());
    EXPECT_FALSE(rig.player().rotate);
    EXPECT_EQ(rig.stepMoves(), Vec3(0, 0, 0));
    EXPECT_EQ(rig.mower().rotation(), heading);
    EXPECT_TRUE(rig.body().isGrounded());
}

// Off the edge the mower keeps the horizontal speed of its last grounded frame, even with the finger
// lifted, falls faster by gravity each second, and stops when it lands.
TEST(Driving, OffAnEdgeItKeepsItsHorizontalSpeedAndFallsUntilItLands) {
    DrivingRig rig;
    rig.touch({100, 100});
    rig.drag({140, 100}); // along +x, toward the edge at x = 5
    int frames = 0;
    while (rig.body().isGrounded() && frames++ < 200)
        rig.engine.step();
    ASSERT_FALSE(rig.body().isGrounded()) << "it never left the ground";
    rig.release();

    float previousDrop = 0;
    int airborne = 0;
    while (!rig.body().isGrounded() && airborne < 120) {
        const Vec3 before = rig.mower().position();
        rig.engine.step();
        if (rig.body().isGrounded()) break;
        ++airborne;
        const Vec3 d = rig.mower().position() - before;
        EXPECT_NEAR(d.x, Speed * Dt, 1e-4f) << "frame " << airborne;
        EXPECT_NEAR(d.z, 0, 1e-5f);
        const float drop = -d.y;
        if (airborne > 1) {
            EXPECT_NEAR(drop - previousDrop, Gravity * Dt * Dt, 1e-4f) << "frame " << airborne;
        }
        previousDrop = drop;
    }
    EXPECT_GT(airborne, 10);
    ASSERT_TRUE(rig.body().isGrounded()) << "it landed";
    EXPECT_NEAR(rig.mower().position().y, -3.0f, 0.05f);
    rig.engine.step();
    EXPECT_EQ(rig.stepMoves(), Vec3(0, 0, 0)) << "on ground the lifted finger stops it";
}

// Once the stick is removed (the level is won) the mower acts on the last direction it reported:
// the finger no longer counts; with speed 0 it stands, keeping heading, rotate flag and sound.
TEST(Driving, AfterTheStickIsRemovedItsLastDirectionStands) {
    DrivingRig rig;
    rig.touch({300, 300});
    rig.drag({300, 340}); // up on screen: +z
    rig.engine.step();
    destroy(rig.stick());
    rig.engine.step();
    ASSERT_EQ(rig.engine.findObjectOfType<Joystick>(true), nullptr);

    rig.release();
    rig.drag({100, 300});
    EXPECT_NEAR(glm::distance(rig.stepMoves(), Vec3(0, 0, Speed * Dt)), 0, 1e-4f) << "still pushed +z";

    rig.player().speed = 0;
    rig.engine.step();
    EXPECT_EQ(rig.stepMoves(), Vec3(0, 0, 0));
    EXPECT_LT(glm::distance(rig.mower().forward(), Vec3(0, 0, 1)), 1e-3f);
    EXPECT_TRUE(rig.player().rotate);
    EXPECT_TRUE(rig.engineSounds());
}

namespace {

constexpr Vec2 ScreenCentre{270, 480}; // of the engine's 540 x 960 screen

void keys(Engine& engine, std::initializer_list<Key> which, bool down) {
    for (Key k : which)
        down ? engine.input().keyDown(k) : engine.input().keyUp(k);
}

} // namespace

// The keys and the pad push the stick as a finger held at the centre of the screen and moved their
// way (a diagonal at the stick's full range, not beyond): one second later the mower stands where the
// same push by touch took it.
TEST(Driving, TheSamePushByTouchKeysOrPadEndsAtTheSamePlaceAfterASecond) {
    struct Case {
        const char* name;
        Vec2 finger; // the touch's move from the centre
        std::initializer_list<Key> keys;
        Vec2 pad;
    };
    const Case cases[] = {
        {"up", {0, 100}, {Key::W}, {0, 1}},
        {"right by arrow", {100, 0}, {Key::Right}, {0.9f, 0}},
        {"down-left", {-100, -100}, {Key::S, Key::A}, {-0.6f, -0.6f}},
        {"up-left by arrows", {-100, 100}, {Key::Up, Key::Left}, {-0.5f, 0.5f}},
    };
    // One rig at a time: the game reads the current engine's input.
    struct Drive {
        Vec3 position, forward, knobOffset, base;
    };
    const auto drive = [](const std::function<void(DrivingRig&)>& push) {
        DrivingRig rig;
        push(rig); // two frames: the finger down, then its push
        const Drive pushed{{}, {}, rig.knob().position() - rig.base().position(), rig.base().position()};
        for (int i = 2; i < 60; ++i)
            rig.engine.step();
        return Drive{rig.mower().position(), rig.mower().forward(), pushed.knobOffset, pushed.base};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Drive touch = drive([&](DrivingRig& rig) {
            rig.touch(ScreenCentre);
            rig.drag(ScreenCentre + c.finger);
        });
        const Drive key = drive([&](DrivingRig& rig) {
            keys(rig.engine, c.keys, true);
            rig.engine.step();
            rig.engine.step();
        });
        const Drive pad = drive([&](DrivingRig& rig) {
            rig.engine.input().padConnect();
            rig.engine.input().padStick(c.pad);
            rig.engine.step();
            rig.engine.step();
        });
        EXPECT_EQ(key.base, Vec3(ScreenCentre, 0));
        EXPECT_LT(glm::distance(key.knobOffset, touch.knobOffset), 1e-3f)
            << "the keys push to the ring, as far as the finger";
        EXPECT_GT(glm::length(touch.position - Vec3(0, 0.05f, 0)), 4.0f) << "it drove";
        EXPECT_LT(glm::distance(key.position, touch.position), 1e-4f);
        EXPECT_LT(glm::distance(pad.position, touch.position), 1e-4f);
        EXPECT_LT(glm::distance(pad.forward, touch.forward), 1e-4f);
    }
}

// Touch, keys and pad never fight: the last one used drives until it is let go; then one still held
// takes over as a new finger.
TEST(Driving, TheLastOfTouchKeysAndPadUsedDrivesUntilItIsLetGo) {
    DrivingRig rig;
    const Vec2 down{200, 300};
    rig.touch(down);
    rig.drag(down + Vec2(100, 0));
    EXPECT_EQ(rig.stick().direction, Vec2(1, 0));

    keys(rig.engine, {Key::W}, true); // the keys take over: a finger at the centre
    rig.engine.step();
    EXPECT_EQ(rig.base().position(), Vec3(ScreenCentre, 0));
    rig.drag(down + Vec2(-100, 0)); // the touch, overruled, moves to no effect
    EXPECT_EQ(rig.stick().direction, Vec2(0, 1));

    rig.engine.input().padConnect(); // the pad takes over from the keys
    rig.engine.input().padStick({0, -1});
    rig.engine.step();
    rig.engine.step();
    EXPECT_EQ(rig.stick().direction, Vec2(0, -1));
    keys(rig.engine, {Key::W}, false);
    rig.engine.step();
    EXPECT_EQ(rig.stick().direction, Vec2(0, -1)) << "the keys no longer drive; letting go changes nothing";

    rig.engine.input().padStick({0, 0}); // the pad let go: the stick lets go
    rig.engine.step();
    EXPECT_EQ(rig.stick().direction, Vec2(0, 0));
    rig.engine.step(); // the touch still held takes over, its base under it
    EXPECT_EQ(rig.base().position(), Vec3(down + Vec2(-100, 0), 0));
    rig.drag(down + Vec2(-100, 50));
    EXPECT_EQ(rig.stick().direction, Vec2(0, 1));
    rig.release();
    EXPECT_EQ(rig.stick().direction, Vec2(0, 0));
    EXPECT_FALSE(rig.knob().gameObject().activeSelf());
}

// A pad unplugged mid-drive lets go of the stick at once; its stick counts again only once a pad is
// plugged in, and a push within the dead zone drives nothing.
TEST(Driving, APadUnpluggedMidDriveLetsGoAndOnePluggedInDrivesAgain) {
    DrivingRig rig;
    rig.engine.input().padConnect();
    rig.engine.input().padStick({1, 0});
    for (int i = 0; i < 10; ++i)
        rig.engine.step();
    EXPECT_EQ(rig.stick().direction, Vec2(1, 0));
    EXPECT_GT(glm::length(rig.stepMoves()), 0.0f);

    rig.engine.input().padDisconnect();
    rig.engine.step();
    EXPECT_EQ(rig.stick().direction, Vec2(0, 0));
    EXPECT_FALSE(rig.knob().gameObject().activeSelf());
    EXPECT_EQ(glm::length(rig.stepMoves()), 0.0f);
    rig.engine.input().padStick({1, 0}); // no pad: nothing
    rig.engine.step();
    rig.engine.step();
    EXPECT_EQ(rig.stick().direction, Vec2(0, 0));

    rig.engine.input().padConnect();
    rig.engine.input().padStick({0.2f, 0.1f}); // within the dead zone
    rig.engine.step();
    rig.engine.step();
    EXPECT_EQ(rig.stick().direction, Vec2(0, 0));
    rig.engine.input().padStick({0, 0.3f});
    rig.engine.step();
    rig.engine.step();
    EXPECT_EQ(rig.stick().direction, Vec2(0, 1));
    EXPECT_GT(glm::length(rig.stepMoves()), 0.0f);
}
