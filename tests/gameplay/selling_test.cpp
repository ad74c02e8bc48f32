/*
 * Plays box sales and vehicle docking frame by frame, with the engine stepped by hand so that
 * durations can be checked as counts of frames at 60 a second. Contacts are injected with
 * sendContactStart rather than produced by moving bodies together, which lets a test pick the
 * exact frame of an arrival. In a sale, the contact triggers sound, vibration and coin flight, and
 * the money reaches the game manager and the preference store later. The fixture's in-memory store
 * must be current before a game manager is created, because the starting balance comes from it.
 */
#include "gameplay/SellPoint.h"

#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "gameplay/CollectAnimation.h"
#include "gameplay/GameManager.h"
#include "gameplay/GrassBox.h"
#include "gameplay/Joystick.h"
#include "gameplay/PlayerController.h"
#include "gameplay/UpdateTrans.h"
#include "platform/device/vibration.h"
#include "platform/physics/character_controller.h"
#include "platform/prefs/prefs.h"

using namespace game;

namespace {

constexpr float Frame = 1.0f / 60;

// Rounds instead of truncating: a quotient such as 0.8 s over a float 1/60 may land just under 48,
// and a plain cast would then lose a frame.
int framesOf(float seconds) {
    return static_cast<int>(std::lround(seconds / Frame));
}

// The yard around the sell point: the way point "MidPos" 5 units ahead of the origin, the sell point
// 20 ahead, the wallet's game manager and the coin flight to a wallet 1000 units away.
struct Yard {
    Yard() {
        lv::GameObject& canvas = engine.createObject("Canvas");
        gm = &engine.createObject("GameManager").addComponent<GameManager>();
        gm->moneytext = canvas.addComponent<lv::Text>();

        lv::GameObject& coins = engine.createObject("Coins", &canvas);
        engine.createObject("Coin", &coins).addComponent<lv::AudioSource>();
        lv::GameObject& wallet = engine.createObject("Wallet", &canvas);
        wallet.transform().setPosition({1000, 0, 0});
        flight = &coins.addComponent<CollectAnimation1>();
        flight->target = wallet.transform();

        midPos = &engine.createObject("MidPos").transform();
        midPos->setPosition({0, 0, 5});
        lv::GameObject& point = engine.createObject("SellPoint");
        point.transform().setPosition({0, 0, 20});
        sellPoint = &point.addComponent<SellPoint>();
        sellPoint->sellPrice = 25;
        sellPoint->sellSound = point.addComponent<lv::AudioSource>();
        engine.step();
    }

    // Boxes move 10 units a second, so 5 units take 30 frames. Without the GrassBox component the
    // object has only the tag and cannot fly by itself.
    lv::GameObject& box(const lv::Vec3& at, bool withGrassBox = true) {
        lv::GameObject& o = engine.createObject("Box");
        o.tag = "GrassBox";
        o.transform().setPosition(at);
        if (withGrassBox) o.addComponent<GrassBox>().animSpeed = 10;
        return o;
    }
    lv::Vec3 sellPosition() const { return sellPoint->transform().position(); }

    // Owns the objects that the raw pointers below refer to, so those pointers are good only while
    // the yard lives.
    lv::Engine engine;
    GameManager* gm = nullptr;
    CollectAnimation1* flight = nullptr;
    lv::Transform* midPos = nullptr;
    SellPoint* sellPoint = nullptr;
};

class SellingTest : public ::testing::Test {
protected:
    SellingTest() {
        // The store member is declared further down but is already built here, since member
        // initialisers run before the constructor's body.
        lv::Prefs::setCurrent(store.get());
        // The vibration history is static and would otherwise carry calls over from an earlier
        // test.
        lv::Vibration::clearHistory();
    }
    // Unhooks the store first; the member itself is released only after this body, so the current
    // store never dangles.
    ~SellingTest() override { lv::Prefs::setCurrent(nullptr); }

    std::unique_ptr<lv::PrefsStore> store = lv::PrefsStore::inMemory();
    lv::LogCapture log;
};

} // namespace

TEST_F(SellingTest, ABoxFliesOverTheWayPointUnlessAlreadyThereThenOnToTheSellPoint) {
    struct Case {
        const char* what;
        lv::Vec3 start;
        // 5 units at 10 units a second give 0.5 s. The third case starts 0.06 from the way point,
        // inside the arrival distance, so its first move is already towards the sell point.
        float reachesWayPointAt; // seconds; 0 when it goes straight for the sell point
    };
    const Case cases[] = {
        {"5 units from the way point", {0, 0, 0}, 0.5f},
        {"5 units aside", {5, 0, 5}, 0.5f},
        {"within 0.1 of it", {0.06f, 0, 5}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Yard yard;
        lv::GameObject& box = yard.box(c.start);
        for (int f = 0; f < 10; ++f)
            yard.engine.step();
        EXPECT_EQ(box.transform().position(), c.start) << "nothing before the sale";

        box.getComponent<GrassBox>()->Sell();
        const float step = 10 * Frame;
        // Frames count from 1, so 0 can stand for "not reached yet".
        int atWayPoint = 0;
        float lastToSell = glm::distance(c.start, yard.sellPosition());
        // 3 s leave room to spare: the longest route is 5 + 15 units, which takes 2 s.
        for (int f = 1; f <= framesOf(3); ++f) {
            yard.engine.step();
            const lv::Vec3 p = box.transform().position();
            const float toSell = glm::distance(p, yard.sellPosition());
            if (atWayPoint == 0 && glm::distance(p, yard.midPos->position()) <= GrassBox::ArrivalDistance)
                atWayPoint = f;
            // The distance to the sell point can shrink by a whole step, about 0.167 units, only
            // when the box heads directly there at full speed. The arrival frame itself is left
            // out because that step was still aimed at the way point. The max covers the last
            // step, which must end on the target and not pass it.
            if (c.reachesWayPointAt == 0 || (atWayPoint && f > atWayPoint)) {
                ASSERT_NEAR(toSell, std::max(0.0f, lastToSell - step), 1e-4f)
                    << "frame " << f << ": straight for the sell point, without stopping";
            }
            lastToSell = toSell;
        }
        if (c.reachesWayPointAt > 0) {
            EXPECT_NEAR(atWayPoint * Frame, c.reachesWayPointAt, Frame);
        }
        EXPECT_EQ(box.transform().position(), yard.sellPosition()) << "arrived";
    }
}

TEST_F(SellingTest, EachArrivalSellsTheBoxAtOnceAndPaysItsPriceEightTenthsOfASecondLater) {
    // Set before the yard exists so that its manager starts from 100; five sales at 25 then make
    // the 225 expected at the end.
    store->setInt("Money", 100);
    Yard yard;
    // Refs turn empty when their object is destroyed, which is what the check after the loop
    // reads; plain references would dangle.
    std::vector<lv::Ref<lv::GameObject>> boxes;
    for (int k = 0; k < 5; ++k)
        boxes.emplace_back(yard.box({0, 0, 20}, k != 2)); // the middle one is not one of the mower's boxes
    lv::GameObject& truck = yard.engine.createObject("Truck");
    truck.tag = "Truck";
    yard.engine.sendContactStart(yard.sellPoint->gameObject(), truck);
    yard.engine.step();
    EXPECT_EQ(yard.sellPoint->sellSound->playCount(), 0) << "other tags are ignored";
    EXPECT_NE(yard.engine.find("Truck"), nullptr);

    std::vector<int> paidAt;
    int lastMoney = yard.gm->moneyCount;
    for (int f = 0; f <= framesOf(1.5f); ++f) {
        // 0.1 s is 6 frames, so the boxes arrive at f = 0, 6, 12, 18 and 24, all before the first
        // payment is due.
        if (f % framesOf(0.1f) == 0 && f / framesOf(0.1f) < 5) {
            const size_t k = static_cast<size_t>(f / framesOf(0.1f));
            yard.engine.sendContactStart(yard.sellPoint->gameObject(), *boxes[k]);
            // Checked before the engine steps: sound, vibration and coin flight must happen within
            // the contact call, not a frame later.
            EXPECT_EQ(yard.sellPoint->sellSound->playCount(), static_cast<int>(k) + 1);
            EXPECT_EQ(lv::Vibration::history().size(), k + 1);
            for (const auto& icon : yard.flight->icons) {
                EXPECT_TRUE(icon->gameObject().activeSelf()) << "a coin flight starts with each sale";
                EXPECT_EQ(icon->localPosition(), lv::Vec3(0)) << "from the source point";
            }
        }
        yard.engine.step();
        if (yard.gm->moneyCount != lastMoney) {
            // Payments overlap in their delays but must come one by one; two merged into one frame
            // would show a difference of 50.
            EXPECT_EQ(yard.gm->moneyCount - lastMoney, yard.sellPoint->sellPrice);
            lastMoney = yard.gm->moneyCount;
            // The step just taken is number f + 1, so the first box, arriving at f = 0, is paid at
            // 48 and the last, at f = 24, at 72. The loop runs 91 steps, so a surplus payment in
            // the 19 after that would be caught too.
            paidAt.push_back(f + 1); // frames since the first arrival
        }
    }
    for (const auto& box : boxes)
        EXPECT_FALSE(box) << "every box is destroyed on arrival";
    EXPECT_EQ(paidAt, (std::vector<int>{framesOf(0.8f), framesOf(0.9f), framesOf(1.0f), framesOf(1.1f),
                                        framesOf(1.2f)}));
    EXPECT_EQ(store->getInt("Money", -1), 225);
    for (const lv::Vibration::Call& call : lv::Vibration::history()) {
        EXPECT_EQ(call.milliseconds, SellPoint::VibrationMilliseconds);
        EXPECT_EQ(call.amplitude, lv::Vibration::DefaultAmplitude);
        EXPECT_FALSE(call.cancel);
    }
    EXPECT_EQ(log.count(lv::LogLevel::Error), 0);
}

// The vehicle drives ahead by the stick; the docking zone pulls it into a pose with its control off.
TEST_F(SellingTest, DockingTakesTheVehicleOutOfThePlayersHandsForOneSecond) {
    lv::Engine engine;
    lv::GameObject& ground = engine.createObject("Ground");
    ground.addComponent<lv::BoxCollider>(lv::Vec3(200, 1, 200)).transform().setPosition({0, -0.5f, 0});

    lv::GameObject& stickObject = engine.createObject("Stick");
    Joystick& stick = stickObject.addComponent<Joystick>();
    stick.center = engine.createObject("Center", &stickObject).addComponent<lv::RectTransform>();
    stick.knob = engine.createObject("Knob", &stickObject).addComponent<lv::RectTransform>();
    // Held forward for the whole test, so the vehicle drives whenever its control is enabled.
    stick.direction = {0, 1};

    lv::GameObject& truck = engine.createObject("Truck");
    truck.tag = "Truck";
    auto& body = truck.addComponent<lv::CharacterController>(0.5f, 2.0f, lv::Vec3(0, 1, 0));
    PlayerController& control = truck.addComponent<PlayerController>();
    control.joystick = stick;
    control.controller = body;
    control.carAudio = truck.addComponent<lv::AudioSource>();

    lv::GameObject& zone = engine.createObject("Dock");
    UpdateTrans& dock = zone.addComponent<UpdateTrans>();
    dock.pos = engine.createObject("DockPose").transform();
    dock.pos->setPosition({3, 0, 6});
    // The pose differs from the drive in both side offset and heading, so the pull shows in
    // position and rotation alike.
    dock.pos->setRotation(lv::math::euler(0, 90, 0));
    dock.Truck = truck;
    EXPECT_EQ(UpdateTrans::instance.get(), &dock);

    lv::GameObject& other = engine.createObject("Other");
    other.tag = "Player";
    engine.sendContactStart(zone, other);
    for (int f = 0; f < 10; ++f)
        engine.step();
    EXPECT_TRUE(control.enabled()) << "other tags are ignored";
    ASSERT_GT(truck.transform().position().z, 0.5f) << "driving ahead";

    engine.sendContactStart(zone, truck);
    EXPECT_FALSE(control.enabled());
    for (int f = 1; f <= framesOf(UpdateTrans::DockingTime); ++f) {
        // Frame 30 starts a second timer that runs out around frame 90, while the first must still
        // return control at frame 60.
        if (f == framesOf(0.5f)) engine.sendContactStart(zone, truck); // a second entry within the second
        const lv::Vec3 p = truck.transform().position();
        const lv::Quat r = truck.transform().rotation();
        engine.step();
        // Each frame closes a fixed share of the remaining gap, at most all of it. Any driving on
        // top would break the match, so this also proves that the stick has no effect.
        const lv::Vec3 pulled = p + (dock.pos->position() - p) * std::min(1.0f, Frame * dock.smooth);
        ASSERT_NEAR(glm::distance(truck.transform().position(), pulled), 0, 1e-4f) << "frame " << f;
        const lv::Quat turned = lv::math::nlerp(r, dock.pos->rotation(), UpdateTrans::RotationPull);
        // A quaternion and its negative are the same rotation, hence the absolute value; 1 means
        // equal.
        ASSERT_GT(std::abs(glm::dot(truck.transform().rotation(), turned)), 1 - 1e-5f) << "frame " << f;
    }
    EXPECT_TRUE(control.enabled()) << "control returns 1 s after the first entry";
    EXPECT_FALSE(dock.anim);

    const lv::Vec3 handedBack = truck.transform().position();
    engine.step();
    const lv::Vec3 moved = truck.transform().position() - handedBack;
    // Movement follows the stick along z although docking has turned the vehicle, so x stays put.
    EXPECT_NEAR(moved.z, control.speed * Frame, 1e-3f) << "wherever the vehicle then is, it drives on";
    EXPECT_NEAR(moved.x, 0, 1e-3f);
    // 36 more frames bring the count to 97, past the end of the second timer.
    for (int f = 0; f < framesOf(0.6f); ++f)
        engine.step();
    EXPECT_TRUE(control.enabled()) << "the second entry's timer only hands control back again";
}

TEST_F(SellingTest, ASecondDockingZoneRemovesItselfAtWake) {
    lv::Engine engine;
    lv::GameObject& first = engine.createObject("Dock");
    UpdateTrans& dock = first.addComponent<UpdateTrans>();
    // Held as a Ref because the object is expected to vanish during the step.
    lv::Ref<lv::GameObject> second = engine.createObject("Dock2");
    second->addComponent<UpdateTrans>();
    engine.step();
    EXPECT_FALSE(second) << "the duplicate's whole object goes";
    EXPECT_EQ(UpdateTrans::instance.get(), &dock);

    lv::destroy(first);
    engine.step();
    UpdateTrans& next = engine.createObject("Dock3").addComponent<UpdateTrans>();
    EXPECT_EQ(UpdateTrans::instance.get(), &next) << "a zone registers once the first is gone";
}
