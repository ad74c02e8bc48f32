#include "gameplay/SavedProgress.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

#include "platform/core/log.h"
#include "platform/prefs/prefs.h"

namespace fs = std::filesystem;
namespace saved = lv::saved;
using lv::PrefsStore;

namespace {

using lvtest::TempDir;

// An empty store made current: a first run. dir is there for tests that reopen a store.
class SavedProgressTest : public ::testing::Test {
protected:
    void SetUp() override { lv::Prefs::setCurrent(store.get()); }
    void TearDown() override { lv::Prefs::setCurrent(nullptr); }

    TempDir dir;
    std::unique_ptr<PrefsStore> store = PrefsStore::inMemory();
};

// Each key reads its first-run default, and a write lands under the exact spelling in the store.
TEST_F(SavedProgressTest, IntKeysReadTheirDefaultThenTheValueStoredUnderTheirName) {
    struct Case {
        saved::IntKey key;
        const char* storedAs;
        int firstRun;
    };
    const Case cases[] = {
        {saved::Money, "Money", 0},
        {saved::LevelNo, "LevelNo", 1},
        {saved::CapacityVal, "CapacityVal", 5},
        {saved::SelectedPlayer, "SelectedPlayer", 0},
        {saved::Score, "Score", 0},
        {saved::Coins, "coins", 0},
        {saved::FirstTimeOpening, "FIRSTTIMEOPENING", 1},
        {saved::FirstTimeOpenings, "FIRSTTIMEOPENINGs", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storedAs);
        EXPECT_EQ(saved::read(c.key), c.firstRun);
        saved::write(c.key, 4321);
        EXPECT_EQ(store->getInt(c.storedAs, -1), 4321);
        EXPECT_EQ(saved::read(c.key), 4321);
    }
}

TEST_F(SavedProgressTest, FloatKeysReadTheirDefaultThenTheValueStoredUnderTheirName) {
    struct Case {
        saved::FloatKey key;
        const char* storedAs;
        float firstRun;
    };
    const Case cases[] = {
        {saved::OverLoadBoxScale, "OverLoadBoxScale", 0.7f},
        {saved::BladeLengthVal, "BladeLengthVal", 1.0f},
        {saved::BladeSpeedVal, "BladeSpeedVal", 4.0f},
        {saved::CapacitySliderVal, "CapacitySliderVal", 0.0f},
        {saved::BladeLengthSliderVal, "BladeLengthSliderVal", 0.0f},
        {saved::BladeSpeedSliderVal, "BladeSpeedSliderVal", 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storedAs);
        EXPECT_EQ(saved::read(c.key), c.firstRun);
        saved::write(c.key, 1.9f);
        EXPECT_EQ(store->getFloat(c.storedAs, -1.0f), 1.9f);
        EXPECT_EQ(saved::read(c.key), 1.9f);
    }
}

TEST_F(SavedProgressTest, PriceKeysDefaultToTheCallersPriceStep) {
    struct Case {
        saved::PriceKey key;
        const char* storedAs;
    };
    const Case cases[] = {
        {saved::CapacityBuyVal, "CapacityBuyVal"},
        {saved::BladeLengthBuyVal, "BladeLengthBuyVal"},
        {saved::BladeSpeedBuyVal, "BladeSpeedBuyVal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storedAs);
        EXPECT_EQ(saved::read(c.key, 150), 150);
        EXPECT_EQ(saved::read(c.key, 300), 300);
        saved::write(c.key, 450);
        EXPECT_EQ(store->getInt(c.storedAs, -1), 450);
        EXPECT_EQ(saved::read(c.key, 150), 450);
    }
}

TEST_F(SavedProgressTest, FullFlagsArePresenceOnlyAndWrittenAsTrue) {
    struct Case {
        saved::FlagKey key;
        const char* storedAs;
    };
    const Case cases[] = {
        {saved::CapacityFull, "CapacityFull"},
        {saved::BladeLengthFull, "BladeLengthFull"},
        {saved::BladeSpeedFull, "BladeSpeedFull"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storedAs);
        EXPECT_FALSE(saved::isSet(c.key));
        saved::set(c.key);
        EXPECT_EQ(store->getString(c.storedAs), "True");
        EXPECT_TRUE(saved::isSet(c.key));
    }
    // Any entry under the name counts.
    store->deleteAll();
    store->setInt("BladeSpeedFull", 0);
    EXPECT_TRUE(saved::isSet(saved::BladeSpeedFull));
}

TEST_F(SavedProgressTest, SkinUnlockKeysArePlayerAndTheDecimalNumber) {
    struct Case {
        int skin;
        const char* storedAs;
    };
    const Case cases[] = {{0, "player0"}, {7, "player7"}, {10, "player10"}, {11, "player11"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storedAs);
        EXPECT_EQ(saved::playerKey(c.skin), c.storedAs);
        EXPECT_EQ(saved::readPlayer(c.skin), 0);
        saved::writePlayer(c.skin, c.skin);
        EXPECT_EQ(store->getInt(c.storedAs, -1), c.skin);
        EXPECT_EQ(saved::readPlayer(c.skin), c.skin);
    }
    EXPECT_FALSE(store->hasKey("player07"));
}

// The shop's play button: the stored scene when it is a game scene of the build, else the first level.
TEST_F(SavedProgressTest, PlayButtonSceneIsAStoredGameSceneOrTheFirstLevel) {
    constexpr int Scenes = 3; // 0 start, 1 level, 2 shop
    struct Case {
        const char* stored; // nullptr: the key is absent
        int expected;
        bool warns;
    };
    const Case cases[] = {{nullptr, 1, false}, {"1", 1, false}, {"2", 2, false}, {"0", 1, true},
                          {"3", 1, true},      {"99", 1, true}, {"-4", 1, true}, {"text", 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "absent");
        store->deleteAll();
        if (c.stored && std::string(c.stored) == "text")
            store->setString("LEVEL - ", "4");
        else if (c.stored)
            store->setInt("LEVEL - ", std::stoi(c.stored));
        lv::LogCapture log;
        EXPECT_EQ(saved::playButtonSceneIndex(Scenes), c.expected);
        EXPECT_EQ(log.contains("is not a game scene of the build", lv::LogLevel::Warning), c.warns);
        EXPECT_EQ(store->hasKey("LEVEL - "), c.stored != nullptr); // nothing rewritten
    }
}

// The in-level erase: the scene keeps its wallet in memory, and the next sale writes it back.
TEST_F(SavedProgressTest, WritesAfterEraseRecreateTheirKeysAndTheRestReadFirstRunDefaults) {
    store = PrefsStore::open(dir.path());
    lv::Prefs::setCurrent(store.get());
    saved::write(saved::Money, 900);
    saved::write(saved::LevelNo, 4);
    saved::write(saved::CapacityVal, 8);
    saved::write(saved::CapacitySliderVal, 3.0f);
    saved::write(saved::CapacityBuyVal, 600);
    saved::set(saved::CapacityFull);
    saved::writePlayer(7, 7);
    saved::write(saved::SelectedPlayer, 7);
    saved::write(saved::FirstTimeOpening, 0);
    const int wallet = saved::read(saved::Money);

    saved::eraseAll();
    saved::write(saved::Money, wallet + 25); // a box sold after the erase

    lv::Prefs::setCurrent(nullptr);
    store = PrefsStore::open(dir.path()); // the level loaded again
    lv::Prefs::setCurrent(store.get());
    EXPECT_EQ(saved::read(saved::Money), 925);
    EXPECT_EQ(saved::read(saved::LevelNo), 1);
    EXPECT_EQ(saved::read(saved::CapacityVal), 5);
    EXPECT_EQ(saved::read(saved::CapacitySliderVal), 0.0f);
    EXPECT_EQ(saved::read(saved::CapacityBuyVal, 150), 150);
    EXPECT_FALSE(saved::isSet(saved::CapacityFull));
    EXPECT_EQ(saved::readPlayer(7), 0);
    EXPECT_EQ(saved::read(saved::SelectedPlayer), 0);
    EXPECT_EQ(saved::read(saved::FirstTimeOpening), 1);
}

} // namespace
