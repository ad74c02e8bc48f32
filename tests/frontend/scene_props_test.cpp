/*
 * Steps small scenes frame by frame through a shared rig and checks the props placed in them:
 * countdown, look-at, tap hint, gate, spinner, driven wheel and pick-up. A test builds its
 * objects, fills in the component's fields before the first frame starts it, then steps and reads
 * the state back. Time is measured in frames of 1/60 s, so a position in a recorded vector is also
 * a moment. Two helper structs hold the larger scenes, for the wheel and the pick-up.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/PowerUp.h"
#include "frontend/Rotate.h"
#include "frontend/Round.h"
#include "frontend/Timer.h"
#include "frontend/look.h"
#include "frontend/one.h"
#include "frontend/touch.h"
#include "gameplay/Joystick.h"
#include "gameplay/PlayerController.h"
#include "platform/audio/audio_source.h"
#include "platform/fx/fx.h"
#include "platform/physics/physics.h"
#include "tests/frontend/front_rig.h"

using namespace game;
using fronttest::FrontRig;

namespace {

// A countdown with its text and bar.
Timer& countdown(FrontRig& rig, float start, float full) {
    Timer& timer = rig.object("Timer").addComponent<Timer>();
    timer.time = start;
    timer.max = full;
    timer.timerText = rig.text("Timer Text");
    timer.fill = rig.filledImage("Timer Bar", 1);
    return timer;
}

float degreesBetween(const lv::Quat& a, const lv::Quat& b) {
    return lv::math::angle(a, b);
}

} // namespace

TEST(TimerProp, AtSixtyFramesASecondItHoldsZeroThenFourThenCountsDownFromFiveInASixSecondCycle) {
    FrontRig rig;
    // Starting at 1 s brings the first expiry after about 60 frames. The 800 frames leave room for
    // the next one, about 360 later.
    Timer& timer = countdown(rig, 1, 5);
    std::vector<std::string> shown;
    std::vector<float> left;
    std::vector<float> bar;
    int expiry = -1; // the frame that first found the time below 0
    for (int f = 0; f < 800; ++f) {
        rig.frame();
        shown.push_back(timer.timerText->text);
        left.push_back(timer.time);
        bar.push_back(timer.fill->fillAmount());
        // Testing for exactly 0 works because the timer holds its time at 0 once it has run out;
        // plain float steps would pass below it.
        if (expiry < 0 && timer.time == 0) expiry = f;
    }
    ASSERT_GE(expiry, 59);
    ASSERT_LE(expiry, 61) << "1 s at 60 frames a second";
    EXPECT_EQ(bar[static_cast<size_t>(expiry)], 0.0f);
    // The first reset runs in frame expiry + 30, after that frame's text and bar were set from 0.
    // The new value shows one frame later, already less one frame: (5 - 1/60) / 5, about 0.997.
    EXPECT_NEAR(bar[static_cast<size_t>(expiry + 31)], (5 - rig.frameTime()) / 5, 1e-6f);

    auto framesShowing = [&](int from, const std::string& text) {
        int n = 0;
        while (from + n < static_cast<int>(shown.size()) && shown[static_cast<size_t>(from + n)] == text)
            ++n;
        return n;
    };
    EXPECT_EQ(framesShowing(expiry, "0"), 31) << "0 for half a second, up to the first reset";
    // 4 while the 30 further pending resets fire, then about 1 s of counting (the sum of float frames
    // may cross 4 a frame early).
    EXPECT_NEAR(framesShowing(expiry + 31, "4"), 90, 1);
    // Frames expiry to expiry + 30 each find the time run out and queue a reset 30 frames ahead.
    // So 31 resets fire, in frames expiry + 30 to expiry + 60, and the time read after a frame is
    // 0 before the first and 5 up to the last.
    for (int f = expiry; f <= expiry + 29; ++f)
        EXPECT_EQ(left[static_cast<size_t>(f)], 0.0f) << "held at 0, frame " << f;
    for (int f = expiry + 30; f <= expiry + 60; ++f)
        EXPECT_EQ(left[static_cast<size_t>(f)], 5.0f) << "a pending reset in every frame, frame " << f;
    EXPECT_LT(left[static_cast<size_t>(expiry + 61)], 5.0f) << "the last reset has run";

    int next = -1;
    // Searching from after the last reset avoids the zeros of the first expiry. About 30 frames at
    // 0, 30 of repeated resets and 300 of counting from 5 make 360.
    for (int f = expiry + 61; f < static_cast<int>(left.size()); ++f)
        if (left[static_cast<size_t>(f)] == 0) {
            next = f;
            break;
        }
    ASSERT_GT(next, 0);
    EXPECT_NEAR(next - expiry, 360, 1) << "the cycle after the first expiry is 6 s";
}

TEST(TimerProp, ShowsWholeSecondsAndTheShareOfAFullBar) {
    FrontRig rig;
    Timer& first = countdown(rig, 3, 6);
    // Starting second makes this timer the shared instance, while the first must still drive its
    // own text and bar. 12.9 less 1/60 is about 12.88 and shows as 12: the fraction is cut off,
    // not rounded.
    Timer& timer = countdown(rig, 12.9f, 20);
    rig.frame();
    EXPECT_EQ(timer.timerText->text, "12") << "12.9 less one frame";
    EXPECT_NEAR(timer.fill->fillAmount(), (12.9f - rig.frameTime()) / 20, 1e-6f);
    EXPECT_EQ(Timer::Instance.get(), &timer) << "the one that started last";
    EXPECT_EQ(first.timerText->text, "2");
    EXPECT_NEAR(first.fill->fillAmount(), (3 - rig.frameTime()) / 6, 1e-6f);

    first.smalltimereset();
    EXPECT_EQ(first.time, 5.0f);
    rig.frame();
    EXPECT_EQ(first.timerText->text, "4");
}

TEST(LookProp, FacesTheActiveCubFromItsStartWhateverTheSceneSet) {
    FrontRig rig;
    // An inactive object of the same name is made first, and the target is preset to another
    // object. Ending at the active cub shows that start looks it up by name, skips inactive
    // objects and overwrites the preset.
    lv::GameObject& hidden = rig.object("cub");
    hidden.transform().setPosition({-10, 0, 0});
    hidden.setActive(false);
    lv::GameObject& elsewhere = rig.object("Elsewhere");
    lv::GameObject& cub = rig.object("cub");
    cub.transform().setPosition({0, 0, 10});
    lv::GameObject& eye = rig.object("Eye");
    eye.transform().setPosition({0, 2, 0});
    look& looker = eye.addComponent<look>();
    looker.target = elsewhere;

    rig.frame();
    EXPECT_EQ(looker.target.get(), &cub);
    auto facesCub = [&] {
        // Both vectors have length 1, so a dot product of 1 means the same direction. The eye is 2
        // above the cub and must pitch down; a level right axis and a raised up axis rule out roll
        // and an upside-down view.
        const lv::Vec3 to = glm::normalize(cub.transform().position() - eye.transform().position());
        EXPECT_NEAR(glm::dot(eye.transform().forward(), to), 1.0f, 1e-5f);
        EXPECT_NEAR(eye.transform().right().y, 0.0f, 1e-5f) << "no roll: world up kept up";
        EXPECT_GT(eye.transform().up().y, 0.0f);
    };
    facesCub();
    cub.transform().setPosition({8, 0, -3});
    rig.frame();
    facesCub();
}

TEST(LookProp, WithoutAnActiveCubItSaysSo) {
    FrontRig rig;
    rig.object("cub").setActive(false);
    rig.object("Eye").addComponent<look>();
    rig.frame();
    EXPECT_TRUE(rig.log.contains("no active object named \"cub\"", lv::LogLevel::Error));
}

TEST(TouchProp, ItsClickIsHiddenOnlyUntilAFrameWithoutANewPress) {
    struct Case {
        const char* what;
        bool pressInFirstFrame;
    };
    // With the press, frame 1 hides the hint and frame 2, the finger still held, brings it back;
    // without it, frame 1 already shows it. From then on it stays, even through the new press in
    // frame 3.
    for (const Case c : {Case{"no press", false}, Case{"a press in the first frame", true}}) {
        SCOPED_TRACE(c.what);
        FrontRig rig;
        lv::GameObject& click = rig.object("Tap Hint");
        rig.object("Start Screen").addComponent<touch>().click = click;
        if (c.pressInFirstFrame) rig.engine.input().pointerDown({270, 480});
        rig.frame();
        EXPECT_EQ(click.activeSelf(), !c.pressInFirstFrame);
        rig.frame();
        EXPECT_TRUE(click.activeSelf()) << "held, not a new press";
        rig.engine.input().pointerUp();
        rig.engine.input().pointerDown({100, 100});
        rig.frame();
        EXPECT_TRUE(click.activeSelf()) << "a later press changes nothing";
    }
}

TEST(OneProp, GateHidesItsCubAndTheLastStartedIsTheInstance) {
    FrontRig rig;
    lv::GameObject& cubA = rig.object("cub A");
    lv::GameObject& cubB = rig.object("cub B");
    one& a = rig.object("Gate A").addComponent<one>();
    a.cub = cubA;
    one& b = rig.object("Gate B").addComponent<one>();
    b.cub = cubB;
    // Frames alone hide nothing; gate() has to be called. Gate B started last, so the call through
    // Instance reaches cub B and leaves cub A.
    rig.frames(3);
    EXPECT_TRUE(cubA.activeSelf()) << "nothing by itself";
    EXPECT_EQ(one::Instance.get(), &b);
    one::Instance->gate();
    EXPECT_FALSE(cubB.activeSelf());
    EXPECT_TRUE(cubA.activeSelf());
}

TEST(RoundProp, SpinsAboutItsOwnZAxisBySpeedTimesTheFrame) {
    FrontRig rig;
    lv::GameObject& spinner = rig.object("Spinner");
    // The tilt moves the local Z axis away from the world's, so a spin about the wrong one shows.
    // Sixty frames at 90 degrees a second make 90 degrees, and multiplying on the right applies
    // them in the spinner's own axes.
    const lv::Quat tilted = lv::math::euler(30, 90, 0);
    spinner.transform().setLocalRotation(tilted);
    spinner.addComponent<Round>().speed = 90;
    rig.frames(60);
    const lv::Quat expected = tilted * lv::math::angleAxis(90, lv::math::Forward);
    EXPECT_LT(degreesBetween(spinner.transform().localRotation(), expected), 0.05f);
}

namespace {

// A mower driven by a joystick on a flat ground, with a wheel that carries `Rotate`.
struct Mower {
    // The ground box is 1 thick and centred at y -0.5, so its top lies at 0, just below the mower.
    // The ten frames at the end start the components and let the mower settle before a test reads
    // the wheel.
    Mower() {
        lv::GameObject& canvas = rig.object("Canvas");
        Joystick& stick = canvas.addComponent<Joystick>();
        stick.center = rig.object("Base", &canvas).addComponent<lv::RectTransform>();
        stick.knob = rig.object("Knob", &canvas).addComponent<lv::RectTransform>();
        rig.object("Ground").addComponent<lv::BoxCollider>(lv::Vec3(100, 1, 100), lv::Vec3(0, -0.5f, 0));

        lv::GameObject& mower = rig.object("Mower");
        mower.tag = "Truck";
        mower.transform().setPosition({0, 0.05f, 0});
        player = &mower.addComponent<PlayerController>();
        player->joystick = stick;
        player->controller = mower.addComponent<lv::CharacterController>(0.3f, 1.0f, lv::Vec3(0, 0.5f, 0));
        player->carAudio = mower.addComponent<lv::AudioSource>();

        lv::GameObject& axle = rig.object("Axle Holder", &mower);
        axle.transform().setLocalPosition({0.4f, 0.2f, 0.3f});
        wheel = &rig.object("Wheel", &axle).addComponent<Rotate>();
        wheel->speed = 360;
        rig.frames(10);
    }
    lv::Quat spin() const { return wheel->transform().localRotation(); }

    FrontRig rig;
    PlayerController* player = nullptr;
    Rotate* wheel = nullptr;
};

} // namespace

TEST(RotateProp, AWheelTurnsAboutItsOwnXAxisOnlyInFramesInWhichTheMowerIsDriven) {
    Mower m;
    EXPECT_EQ(m.spin(), lv::math::identity()) << "standing: no motion";

    m.rig.engine.input().pointerDown({270, 300});
    m.rig.frame();
    m.rig.engine.input().pointerMove({270, 400});
    int driven = 0;
    for (int f = 0; f < 20; ++f) {
        m.rig.frame();
        // Counting the frames reported as driven gives the expected angle: 20 frames at 360
        // degrees a second are 120 degrees. One frame is 6 degrees, far beyond the 0.05 allowed,
        // so a wheel lagging by one frame fails.
        if (m.player->rotate) ++driven;
    }
    ASSERT_GE(driven, 19);
    const float degrees = 360 * m.rig.frameTime() * static_cast<float>(driven);
    EXPECT_LT(degreesBetween(m.spin(), lv::math::angleAxis(degrees, lv::math::Right)), 0.05f);

    m.rig.engine.input().pointerUp();
    m.rig.frame();
    const lv::Quat stopped = m.spin();
    m.rig.frames(30);
    EXPECT_FALSE(m.player->rotate);
    EXPECT_EQ(m.spin(), stopped) << "no motion once the finger is up";
}

TEST(RotateProp, WithoutADrivingControllerItSaysSo) {
    FrontRig rig;
    rig.object("Wheel").addComponent<Rotate>();
    rig.frame();
    EXPECT_TRUE(rig.log.contains("no PlayerController in the scene", lv::LogLevel::Error));
}

namespace {

// A pick-up trigger at (0, 0, 5) and a moving body with one collider of its own (tagged "Truck") and
// collector colliders on children, tagged as each test needs.
struct Pickup {
    Pickup() {
        // A template does not count as a live object until the pick-up copies it; the cases that
        // expect no effect rely on this.
        lv::GameObject& sparkle = rig.templateObject("Sparkle");
        sparkle.addComponent<lv::ParticleSystem>();
        lv::GameObject& item = rig.object("PowerUp");
        item.transform().setPosition({0, 0, 5});
        item.transform().setRotation(lv::math::euler(0, 45, 0));
        item.addComponent<lv::SphereCollider>(0.5f).setTrigger(true);
        item.addComponent<PowerUp>().pickupEffect = sparkle;
        pickup = item;

        lv::GameObject& body = rig.object("Mower");
        body.tag = "Truck";
        body.addComponent<lv::Rigidbody>().setKinematic(true);
        body.addComponent<lv::BoxCollider>(lv::Vec3(1));
        mower = &body;
    }
    void collector(const std::string& tag, lv::Vec3 at = {0, 0, 0}) {
        lv::GameObject& c = rig.object("Collector", mower);
        c.tag = tag;
        c.transform().setLocalPosition(at);
        c.addComponent<lv::BoxCollider>(lv::Vec3(0.3f));
    }
    int effects() const {
        int n = 0;
        for (lv::GameObject* o : rig.engine.objects())
            if (o->name == "Sparkle") ++n;
        return n;
    }
    // The first two frames run clear of the trigger so that everything has started. The mower is
    // then put onto the item in one move, and the next three frames deliver the contacts.
    void driveOnto() {
        rig.frames(2);
        mower->transform().setPosition({0, 0, 5});
        rig.frames(3);
    }

    FrontRig rig;
    // Turns false once the item is destroyed, which is how a test sees that it was taken.
    lv::Ref<lv::GameObject> pickup;
    lv::GameObject* mower = nullptr;
};

} // namespace

TEST(PowerUpProp, OnlyAPlayerTaggedColliderPicksItUpAndThenOnce) {
    struct Case {
        const char* what;
        std::vector<std::string> collectors;
        int effects;
    };
    // The tag of the touching collider itself decides, compared with exact case. The body is
    // tagged Truck in each row and takes nothing by itself.
    const Case cases[] = {
        {"the vehicle alone (\"Truck\")", {}, 0},
        {"an untagged collider", {"Untagged"}, 0},
        {"\"player\" in lower case", {"player"}, 0},
        {"a \"Player\" collider", {"Player"}, 1},
        {"two \"Player\" colliders in the same frame", {"Player", "Player"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pickup p;
        // Two collectors stand at x -0.2 and 0.2: boxes 0.3 wide do not overlap there, and both
        // reach the trigger in the same frame.
        float x = -0.2f;
        for (const std::string& tag : c.collectors) {
            p.collector(tag, {x, 0, 0});
            x += 0.4f;
        }
        p.driveOnto();
        EXPECT_EQ(p.effects(), c.effects);
        EXPECT_EQ(static_cast<bool>(p.pickup), c.effects == 0) << "gone once picked up";
        if (c.effects == 1) {
            // The effect takes its place and turn from the item, not from the collector, whose
            // centre is at x -0.2.
            lv::GameObject* sparkle = p.rig.engine.find("Sparkle");
            ASSERT_NE(sparkle, nullptr);
            EXPECT_EQ(sparkle->transform().position(), lv::Vec3(0, 0, 5));
            EXPECT_LT(degreesBetween(sparkle->transform().rotation(), lv::math::euler(0, 45, 0)), 0.01f);
        }
        EXPECT_EQ(p.rig.log.count(lv::LogLevel::Error), 0);
    }
}
