/*
 * Checks the cutting head from cutting grass through stacking boxes to selling them, and the zones
 * and upgrades that act on it. A helper struct builds the level around the cutter, and contacts
 * are sent to the head directly, so no physics has to bring objects together. The fixture swaps in
 * an in-memory preference store, which a test fills before it builds the mower, because the cutter
 * reads it in its first frame. Selling is timed by counting frames from the contact with the sell
 * zone, with one hand-over due every 6 frames.
 */
#include "gameplay/Cutter.h"
#include "gameplay/SavedProgress.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "analytics/gameanalytics.h"
#include "gameplay/CameraFollow.h"
#include "gameplay/CanvasUiManager.h"
#include "gameplay/GameManager.h"
#include "gameplay/GrassBox.h"
#include "gameplay/RandomLevelGenerator.h"
#include "gameplay/SellPoint.h"
#include "platform/prefs/prefs.h"

using namespace game;

namespace {

constexpr float Frame = 1.0f / 60;
// Used both as the level number and as the index of the clippings that must play. It is not 0, so
// a cutter that took the first entry regardless would be noticed.
constexpr int LandIndex = 1;

// A quaternion and its negative are the same rotation, hence the absolute value. The limit allows
// about half a degree, while a blade at speed 4 turns 0.067 radians, almost 4 degrees, in a frame.
bool sameRotation(const lv::Quat& a, const lv::Quat& b) {
    return std::abs(glm::dot(a, b)) > 1 - 1e-5f;
}

// The mower on its vehicle in a level: the cutting head, the stack anchor, the blade, the markers,
// the meters, a box template, the game manager and camera it calls, and a sell point the boxes fly to.
// The cutter starts at the first frame.
struct Mower {
    Mower() {
        lv::GameObject& setup = engine.createObject("Setup");
        setup.setActive(false); // instances registered by hand, their start-up is not under test here
        RandomLevelGenerator::instance = setup.addComponent<RandomLevelGenerator>();
        RandomLevelGenerator::instance->levelNumber = LandIndex;
        CanvasUiManager::Instance = setup.addComponent<CanvasUiManager>();
        engine.createObject("Analytics").addComponent<gameanalytics>();

        camera = &engine.createObject("Camera").addComponent<CameraFollow>();
        lv::GameObject& canvas = engine.createObject("Canvas");
        auto hidden = [&](const char* name, lv::GameObject* parent) {
            lv::GameObject& o = engine.createObject(name, parent);
            o.setActive(false);
            return lv::Ref<lv::GameObject>(o);
        };
        gm = &engine.createObject("GameManager").addComponent<GameManager>();
        gm->mCameraFollow = *camera;
        gm->moneytext = canvas.addComponent<lv::Text>();
        gm->UpgradePanel = hidden("UpgradePanel", &canvas);
        gm->retryPanel = hidden("RetryPanel", &canvas);
        gm->winPanel = hidden("WinPanel", &canvas);
        gm->commingSoonPanel = hidden("CommingSoonPanel", &canvas);
        gm->exitPopUp = hidden("ExitPopUp", &canvas);

        engine.createObject("SellPoint").addComponent<SellPoint>().transform().setPosition({0, 0, 40});
        engine.createObject("MidPos").transform().setPosition({0, 3, 30});

        lv::GameObject& truck = engine.createObject("Truck");
        truck.transform().setPosition({2, 0, 3});
        // Truck and anchor are both turned, and the anchor is offset and scaled. A box that mixed
        // up local and world values, or missed part of the anchor's pose, would end up visibly
        // wrong.
        truck.transform().setRotation(lv::math::euler(0, 30, 0));
        anchor = &engine.createObject("BoxAnchor", &truck).transform();
        anchor->setLocalPosition({0, 0.6f, -0.4f});
        anchor->setLocalRotation(lv::math::euler(0, 10, 0));
        anchor->setLocalScale({0.5f, 0.4f, 0.5f});

        lv::Scene templates(engine, {});
        lv::GameObject& box = templates.createTemplate("Box");
        box.tag = "GrassBox";
        box.addComponent<GrassBox>();

        head = &engine.createObject("CutterHead", &truck);
        cutter = &head->addComponent<Cutter>();
        cutter->persentage = canvas.addComponent<lv::Slider>();
        cutter->persentage1 = engine.createObject("Meter1", &canvas).addComponent<lv::Slider>();
        // Set by hand, well above the largest Grass1 count in these tests, 63, so that the meter
        // is not cut off at its maximum.
        cutter->persentage1->setMaxValue(1000);
        cutter->mGameManager = *gm;
        cutter->mCameraFollow = *camera;
        for (int land = 0; land < 2; ++land)
            cutter->cuttingGrass.emplace_back(
                engine.createObject(fmt::format("Clippings{}", land)).addComponent<lv::ParticleSystem>());
        cutter->grassBoxPos = *anchor;
        blade = &engine.createObject("Blade", head).transform();
        blade->setLocalScale({1, 0.2f, 0.3f});
        cutter->blade = *blade;
        cutter->grassBoxPrefab = box;
        cutter->overLoadBox = hidden("OverLoadBox", &truck);
        // The height differs from the stored and first-run marker values, so a test can see that
        // start replaces y and leaves x and z alone.
        cutter->overLoadBox->transform().setLocalScale({0.8f, 0.3f, 0.9f});
        cutter->arrow = hidden("Arrow", &truck);
        cutter->vtitl = hidden("FullPrompt", &canvas);
        cutter->cuttingAudio = head->addComponent<lv::AudioSource>();
        // Starts the cutter, which loads its stored values here. Preferences must therefore be in
        // the store before a Mower is constructed.
        engine.step();
    }

    // Makes a new object on each call, so touching the same tag twice is two separate entries. A
    // test that also needs the exit contact must keep its own object.
    void touch(const char* tag) {
        lv::GameObject& o = engine.createObject(tag);
        o.tag = tag;
        engine.sendContactStart(*head, o);
    }
    // Cuts count items; returns them.
    std::vector<lv::Ref<lv::GameObject>> cut(const char* tag, int count) {
        std::vector<lv::Ref<lv::GameObject>> items;
        for (int n = 0; n < count; ++n) {
            lv::GameObject& item = engine.createObject(tag);
            item.tag = tag;
            engine.sendContactStart(*head, item);
            items.emplace_back(item);
        }
        return items;
    }
    bool markersShown() const {
        return cutter->overLoadBox->activeSelf() && cutter->arrow->activeSelf() &&
               cutter->vtitl->activeSelf();
    }
    // Not the negation of markersShown: with only some of the three markers on, both return false,
    // so a half-done switch fails either check.
    bool markersHidden() const {
        return !cutter->overLoadBox->activeSelf() && !cutter->arrow->activeSelf() &&
               !cutter->vtitl->activeSelf();
    }
    // Steps one frame; whether the head turned by exactly radians about its own X axis in it.
    bool spinsBy(float radians) {
        // The expected turn is applied to the rotation before the step, so this works from any
        // angle reached so far. Passing 0 checks that the blade stands still.
        const lv::Quat before = head->transform().localRotation();
        engine.step();
        return sameRotation(head->transform().localRotation(),
                            lv::math::rotateAroundLocal(before, lv::math::Right, radians));
    }

    lv::Engine engine;
    GameManager* gm = nullptr;
    CameraFollow* camera = nullptr;
    lv::GameObject* head = nullptr;
    Cutter* cutter = nullptr;
    lv::Transform* anchor = nullptr;
    lv::Transform* blade = nullptr;
};

class CutterTest : public ::testing::Test {
protected:
    // The store exists before this body runs and is destroyed after the destructor's body, so the
    // global preferences do not point at a dead store between tests.
    CutterTest() { lv::Prefs::setCurrent(store.get()); }
    ~CutterTest() override { lv::Prefs::setCurrent(nullptr); }

    // A full mower of three boxes at the sell zone; for each box, top first, the frame (counted from
    // the contact) in which it was handed to selling, and the frames in which the box count dropped.
    struct Run {
        std::vector<lv::Ref<lv::GameObject>> boxes; // top first
        std::vector<int> handedAt;
        std::vector<int> countDroppedAt;
    };
    // Needs a capacity of at least 3; with exactly 3 the mower is full when it reaches the zone.
    // Re-entry contacts are sent after the step of the frame they name.
    Run sellThreeBoxes(Mower& m, const std::vector<int>& reenterAtFrames, int frames = 30) {
        m.cut("Grass", 3 * Cutter::ItemsPerBox);
        Run run;
        std::vector<lv::Ref<lv::GameObject>>& boxes = run.boxes;
        // Copied in reverse before selling starts, because the cutter's list shrinks as boxes are
        // handed over and could not be asked about them later.
        boxes.assign(m.cutter->grassBoxesList.rbegin(), m.cutter->grassBoxesList.rend());
        run.handedAt.assign(boxes.size(), -1);
        m.touch("SellPoint");
        for (int f = 1; f <= frames; ++f) {
            const int countBefore = m.cutter->grassBoxCount;
            m.engine.step();
            // Recorded apart from the hand-overs: a doubled tick would lower the count in extra
            // frames even if no box were handed over twice.
            if (m.cutter->grassBoxCount < countBefore) run.countDroppedAt.push_back(f);
            for (size_t b = 0; b < boxes.size(); ++b)
                if (run.handedAt[b] < 0 && boxes[b]->getComponent<GrassBox>()->selling()) run.handedAt[b] = f;
            for (int at : reenterAtFrames)
                if (at == f) m.touch("SellPoint");
        }
        return run;
    }

    std::unique_ptr<lv::PrefsStore> store = lv::PrefsStore::inMemory();
    lv::LogCapture log;
};

int framesOf(float seconds) {
    return static_cast<int>(std::lround(seconds / Frame));
}

} // namespace

TEST_F(CutterTest, StartLoadsTheStoredMowerOrTheFirstRunValues) {
    struct Case {
        const char* what;
        bool stored;
        int capacity;
        float marker, bladeLength, bladeSpeed;
        const char* capacityLine;
        const char* bladeLine;
    };
    // The first row holds the values expected from an empty store. The meter's maximum follows the
    // capacity at 40 items a box: 200 for 5 and 280 for 7.
    const Case cases[] = {
        {"first run", false, 5, 0.7f, 1.0f, 4.0f, "5", "1BladeLengthSaved"},
        {"after upgrades", true, 7, 1.5f, 2.5f, 6.0f, "7", "2.5BladeLengthSaved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Store and log belong to the fixture and outlast a case, so both are emptied; otherwise
        // the counts of log lines would add up.
        store->deleteAll();
        log.clear();
        if (c.stored) {
            store->setInt("CapacityVal", c.capacity);
            store->setFloat("OverLoadBoxScale", c.marker);
            store->setFloat("BladeLengthVal", c.bladeLength);
            store->setFloat("BladeSpeedVal", c.bladeSpeed);
        }
        Mower m;
        EXPECT_EQ(m.cutter->capacityVal, c.capacity);
        EXPECT_FLOAT_EQ(m.cutter->persentage->maxValue(), static_cast<float>(c.capacity * 40));
        EXPECT_EQ(m.cutter->overLoadBox->transform().localScale(), lv::Vec3(0.8f, c.marker, 0.9f));
        EXPECT_EQ(m.blade->localScale(), lv::Vec3(c.bladeLength, 0.2f, 0.3f));
        EXPECT_FLOAT_EQ(m.cutter->speed, c.bladeSpeed);
        EXPECT_EQ(log.count(c.capacityLine), 1);
        EXPECT_EQ(log.count(c.bladeLine), 1);
        EXPECT_EQ(Cutter::Instance.get(), m.cutter);
        EXPECT_TRUE(m.spinsBy(c.bladeSpeed * Frame));
    }
}

TEST_F(CutterTest, EveryFortiethGrassItemStacksABoxUntilTheMowerIsFull) {
    Mower m;
    std::vector<int> boxAt;
    std::vector<lv::Ref<lv::GameObject>> items;
    // Items are cut one at a time so that the exact item that makes a box is known. The markers
    // must stay hidden through the fourth box at 160 and come on only with the fifth, at 200.
    for (int n = 1; n <= 200; ++n) {
        const size_t before = m.cutter->grassBoxesList.size();
        items.push_back(m.cut("Grass", 1)[0]);
        if (m.cutter->grassBoxesList.size() > before) boxAt.push_back(n);
        EXPECT_FALSE(items.back()->activeSelf()) << "item " << n << " is removed, the box-making one too";
        if (n < 200) {
            EXPECT_TRUE(m.markersHidden()) << n;
        }
    }
    EXPECT_EQ(boxAt, (std::vector<int>{40, 80, 120, 160, 200}));
    EXPECT_TRUE(m.markersShown());
    EXPECT_FALSE(m.cutter->canCut);
    EXPECT_EQ(m.cutter->grassBoxCount, 5);
    EXPECT_NEAR(m.cutter->i, 5 * Cutter::StackStep, 1e-5f);
    EXPECT_FLOAT_EQ(m.cutter->persentage->value(), 200);
    EXPECT_EQ(m.cutter->cuttingAudio->playCount(), 200 + 5 + 1)
        << "a cut each, a thump a box, the full chime";
    EXPECT_EQ(m.cutter->cuttingGrass[LandIndex]->playCount(), 200) << "the grass land's own clippings";
    EXPECT_EQ(m.cutter->cuttingGrass[0]->playCount(), 0);

    for (size_t k = 0; k < m.cutter->grassBoxesList.size(); ++k) {
        SCOPED_TRACE(fmt::format("box {}", k));
        lv::Transform& box = m.cutter->grassBoxesList[k]->transform();
        // Boxes become siblings of the anchor, not its children, and copy its local pose. The
        // first box stands exactly at the anchor and each later one a StackStep higher.
        EXPECT_EQ(box.parent(), m.anchor->parent());
        const lv::Vec3 expected = m.anchor->localPosition() + lv::Vec3(0, Cutter::StackStep * k, 0);
        EXPECT_NEAR(glm::distance(box.localPosition(), expected), 0, 1e-5f);
        EXPECT_EQ(box.localScale(), m.anchor->localScale());
        EXPECT_TRUE(sameRotation(box.localRotation(), m.anchor->localRotation()));
    }

    // Full: grass is neither removed nor counted and the blade stands still.
    const auto ignored = m.cut("Grass", 3);
    EXPECT_TRUE(ignored[0]->activeSelf());
    EXPECT_EQ(m.cutter->grassCount, 0);
    EXPECT_FLOAT_EQ(m.cutter->percentageVal, 200);
    EXPECT_EQ(m.cutter->grassBoxesList.size(), 5u);
    EXPECT_TRUE(m.spinsBy(0));
}

TEST_F(CutterTest, BothGrassTagsShareOneCount) {
    struct Case {
        const char* what;
        const char* firstTag;
        int firstCount;
        const char* secondTag;
        int boxAtSecond; // the item of the second tag that makes the box
        float grassMeter, grass1Meter;
    };
    // The count is shared, but the tag of the item being cut decides how many are needed: a Grass
    // item makes a box at 40 and a Grass1 item at 63. So 30 Grass need 33 Grass1 (63), 39 Grass1
    // need one Grass (40), and 62 Grass1 make no box until the next one.
    const Case cases[] = {
        {"30 Grass then Grass1", "Grass", 30, "Grass1", 33, 30, 33},
        {"39 Grass1 then Grass", "Grass1", 39, "Grass", 1, 1, 39},
        {"62 Grass1 then Grass1", "Grass1", 62, "Grass1", 1, 0, 63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mower m;
        m.cut(c.firstTag, c.firstCount);
        ASSERT_TRUE(m.cutter->grassBoxesList.empty());
        int boxAt = 0;
        for (int n = 1; n <= 40 && boxAt == 0; ++n) {
            m.cut(c.secondTag, 1);
            if (!m.cutter->grassBoxesList.empty()) boxAt = n;
        }
        EXPECT_EQ(boxAt, c.boxAtSecond);
        EXPECT_EQ(m.cutter->grassCount, 0);
        // Each meter follows its own tag and is not reset by a box, unlike the shared count, which
        // returns to 0.
        EXPECT_FLOAT_EQ(m.cutter->persentage->value(), c.grassMeter);
        EXPECT_FLOAT_EQ(m.cutter->persentage1->value(), c.grass1Meter);
    }
}

TEST_F(CutterTest, SellZoneHandsTheBoxesOverTopFirstEveryTenthOfASecondThenCuttingResumes) {
    store->setInt("CapacityVal", 3);
    Mower m;
    // Gives the second meter something to lose. These 10 also count toward the first box, so the
    // 120 Grass that follow make boxes at their 30th, 70th and 110th item; the last 10 meet a full
    // mower and are ignored.
    m.cut("Grass1", 10);
    // Stops at frame 17, one short of the third hand-over at 18. The next call to spinsBy steps
    // into that frame itself and shows that the blade still rests in it.
    const Run run = sellThreeBoxes(m, {}, framesOf(0.3f) - 1);
    EXPECT_TRUE(m.markersHidden());
    EXPECT_FLOAT_EQ(m.cutter->persentage->value(), 0);
    EXPECT_FLOAT_EQ(m.cutter->persentage1->value(), 0);
    EXPECT_FLOAT_EQ(m.cutter->percentageVal1, 0);
    EXPECT_EQ(run.handedAt, (std::vector<int>{framesOf(0.1f), framesOf(0.2f), -1}));
    EXPECT_FALSE(m.cutter->canCut) << "still full until the last box is handed over";
    EXPECT_TRUE(m.spinsBy(0)) << "the frame of the last hand-over";
    EXPECT_TRUE(run.boxes[2]->getComponent<GrassBox>()->selling());

    EXPECT_TRUE(m.cutter->grassBoxesList.empty());
    EXPECT_TRUE(m.cutter->canCut);
    EXPECT_FALSE(m.cutter->selling());
    EXPECT_EQ(m.cutter->grassBoxCount, 0);
    EXPECT_NEAR(m.cutter->i, 0, 1e-5f);
    EXPECT_TRUE(m.spinsBy(4 * Frame)) << "spinning again from the next frame";
    const auto item = m.cut("Grass", 1);
    EXPECT_FALSE(item[0]->activeSelf());
    // Starts again from 1, so nothing cut before the sale was carried over.
    EXPECT_EQ(m.cutter->grassCount, 1);
}

// Driving back and forth over the edge of the sell zone during a run changes nothing of the run.
TEST_F(CutterTest, ReenteringTheSellZoneDuringARunLeavesTheRunAsItWas) {
    // Re-entries at frames 3, 9 and 15 fall between the hand-overs due at 6, 12 and 18, and the
    // last row combines three of them. A contact that restarted the timer or added a second one
    // would shift or double the recorded frames. The run lasts 30 frames, so late extra ticks are
    // caught as well.
    const std::vector<std::vector<int>> reentries = {
        {framesOf(0.05f)}, {framesOf(0.15f)}, {framesOf(0.25f)}, {2, framesOf(0.15f), framesOf(0.25f)}};
    for (const auto& reenter : reentries) {
        SCOPED_TRACE(fmt::format("re-entries: {}, first at frame {}", reenter.size(), reenter[0]));
        store->setInt("CapacityVal", 3);
        Mower m;
        const Run run = sellThreeBoxes(m, reenter);
        const std::vector<int> expected{framesOf(0.1f), framesOf(0.2f), framesOf(0.3f)};
        EXPECT_EQ(run.handedAt, expected) << "each box once, top first";
        EXPECT_EQ(run.countDroppedAt, expected) << "one hand-over per tick, one tick each 0.1 s";
        EXPECT_TRUE(m.cutter->grassBoxesList.empty());
        EXPECT_EQ(m.cutter->grassBoxCount, 0);
        EXPECT_NEAR(m.cutter->i, 0, 1e-5f);
        EXPECT_FALSE(m.cutter->selling());
        EXPECT_TRUE(m.cutter->canCut);
        EXPECT_TRUE(m.markersHidden());
        m.cut("Grass", Cutter::ItemsPerBox);
        ASSERT_EQ(m.cutter->grassBoxesList.size(), 1u) << "cutting resumed; a new box stands at the bottom";
        EXPECT_NEAR(glm::distance(m.cutter->grassBoxesList[0]->transform().localPosition(),
                                  m.anchor->localPosition()),
                    0, 1e-5f);
    }
}

TEST_F(CutterTest, ABoxMadeDuringARunIsSoldLastInTheSameRun) {
    Mower m; // capacity 5: not full, so it keeps cutting while it sells
    m.cut("Grass", 2 * Cutter::ItemsPerBox);
    // The expected order is the two old boxes from the top down, followed by the one made during
    // the run.
    std::vector<lv::Ref<lv::GameObject>> order(m.cutter->grassBoxesList.rbegin(),
                                               m.cutter->grassBoxesList.rend());
    m.touch("SellPoint");
    for (int f = 0; f < framesOf(0.15f); ++f)
        m.engine.step();
    // At frame 9 the top box has gone, at frame 6, and one old box still waits. The new box joins
    // the end of the list, yet the older one must go first. The contact sent after it must not
    // begin a second run.
    m.cut("Grass", Cutter::ItemsPerBox);
    order.push_back(m.cutter->grassBoxesList.back());
    m.touch("SellPoint");

    std::vector<lv::Ref<lv::GameObject>> handed;
    for (int f = 0; f < framesOf(0.5f); ++f) {
        m.engine.step();
        // Hand-overs are 6 frames apart, so noting each box when it first reports selling gives
        // the true order. A box already noted is skipped in later frames.
        for (const auto& box : order)
            if (box->getComponent<GrassBox>()->selling() &&
                std::find(handed.begin(), handed.end(), box) == handed.end())
                handed.push_back(box);
    }
    EXPECT_EQ(handed, order);
    EXPECT_TRUE(m.cutter->grassBoxesList.empty());
    EXPECT_EQ(m.cutter->grassBoxCount, 0);
    EXPECT_FALSE(m.cutter->selling());
}

TEST_F(CutterTest, EmptySellZoneOnlyDropsTheMeters) {
    Mower m;
    m.cut("Grass", 10);
    m.cut("Grass1", 5);
    m.touch("SellPoint");
    EXPECT_FLOAT_EQ(m.cutter->persentage->value(), 0);
    EXPECT_FLOAT_EQ(m.cutter->persentage1->value(), 0);
    EXPECT_FLOAT_EQ(m.cutter->percentageVal, 0);
    EXPECT_EQ(m.cutter->grassCount, 15) << "the count toward the next box stays";
    EXPECT_FALSE(m.cutter->selling());
    // The 15 items kept from before and these 25 make 40, which completes the box.
    m.cut("Grass", 25);
    EXPECT_EQ(m.cutter->grassBoxesList.size(), 1u);
}

TEST_F(CutterTest, UpgradesApplyAtOnceAndAreStored) {
    Mower m;
    m.cutter->IncreaseCapacity(1);
    EXPECT_EQ(m.cutter->capacityVal, 6);
    // 6 boxes of 40 items. The marker grows from 0.7 to 1.1 in y only, and the store must hold the
    // new values without waiting for a later save.
    EXPECT_FLOAT_EQ(m.cutter->persentage->maxValue(), 240);
    EXPECT_EQ(m.cutter->overLoadBox->transform().localScale().x, 0.8f);
    EXPECT_FLOAT_EQ(m.cutter->overLoadBox->transform().localScale().y, 1.1f);
    EXPECT_EQ(store->getInt("CapacityVal", -1), 6);
    EXPECT_FLOAT_EQ(store->getFloat("OverLoadBoxScale", -1), 1.1f);

    m.cutter->IncreaseBladeLength(0.5f);
    EXPECT_EQ(m.blade->localScale(), lv::Vec3(1.5f, 0.2f, 0.3f));
    EXPECT_EQ(log.count("1.5BladeLengthSaving"), 1);
    EXPECT_FLOAT_EQ(store->getFloat("BladeLengthVal", -1), 1.5f);

    m.cutter->IncreaseBladeSpeed(2);
    EXPECT_FLOAT_EQ(store->getFloat("BladeSpeedVal", -1), 6);
    // The speed goes from 4 to 6, which is 0.1 radians a frame, and the turn must be right in the
    // very next one.
    EXPECT_TRUE(m.spinsBy(6 * Frame));

    // A capacity bought while full raises the capacity but does not bring cutting back.
    m.cut("Grass", 6 * Cutter::ItemsPerBox);
    ASSERT_FALSE(m.cutter->canCut);
    // The mower holds 240 items in 6 boxes and capacity becomes 7, so there is room, but cutting
    // stays off and the next item is left lying.
    m.cutter->IncreaseCapacity(1);
    EXPECT_FALSE(m.cutter->canCut);
    EXPECT_TRUE(m.cut("Grass", 1)[0]->activeSelf());
}

TEST_F(CutterTest, CapacityStopsAtTheIntRangeAndItsMeterStaysFinite) {
    Mower m;
    // 5 plus the largest int does not fit an int, so the capacity must stop at the limit instead
    // of wrapping to a negative value. The meter's maximum, 40 times that, does not fit one either
    // and must be worked out in floating point.
    m.cutter->IncreaseCapacity(std::numeric_limits<int>::max());
    EXPECT_EQ(m.cutter->capacityVal, std::numeric_limits<int>::max());
    EXPECT_EQ(store->getInt("CapacityVal", -1), game::saved::CapacityVal.highest)
        << "stored at the top of its key's range, which the next start reads";
    EXPECT_TRUE(std::isfinite(m.cutter->persentage->maxValue()));
    EXPECT_GT(m.cutter->persentage->maxValue(), 0);
}

TEST_F(CutterTest, ZonesMoveTheCameraOpenTheUpgradePanelAndWaterLosesTheLevel) {
    Mower m;
    // Made by hand because the same object has to enter and then leave. Entering opens the panel
    // and moves the camera in; leaving undoes both.
    lv::GameObject& point = m.engine.createObject("UpgradePoint");
    point.tag = "UpgradePoint";
    m.engine.sendContactStart(*m.head, point);
    EXPECT_TRUE(m.gm->UpgradePanel->activeSelf());
    EXPECT_FLOAT_EQ(m.camera->distance, 1.23f);
    EXPECT_FLOAT_EQ(m.camera->height, 0.95f);
    m.engine.sendContactStop(*m.head, point);
    EXPECT_FALSE(m.gm->UpgradePanel->activeSelf());
    EXPECT_FLOAT_EQ(m.camera->distance, 1.4f);
    EXPECT_FLOAT_EQ(m.camera->height, 3.5f);

    m.touch("CameraUp");
    EXPECT_FLOAT_EQ(m.camera->height, 4);
    m.touch("CameraDown");
    EXPECT_FLOAT_EQ(m.camera->height, 2.74f);
    EXPECT_FLOAT_EQ(m.camera->distance, 1.4f);
    m.touch("grass"); // tags are compared exactly
    EXPECT_EQ(m.cutter->grassCount, 0);

    m.touch("Water");
    EXPECT_FALSE(m.camera->enabled()) << "the camera stops at once";
    // The retry panel is due one second after the water. Stopping at 59 frames and then taking one
    // more pins its opening to the 60th.
    for (int f = 0; f < framesOf(1.0f) - 1; ++f)
        m.engine.step();
    EXPECT_FALSE(m.gm->retryPanel->activeSelf());
    m.engine.step();
    EXPECT_TRUE(m.gm->retryPanel->activeSelf());
    EXPECT_EQ(log.count(lv::LogLevel::Error), 0);
}
