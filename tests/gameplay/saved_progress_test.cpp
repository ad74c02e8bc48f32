/*
 * Checks the table of saved keys: the name each is stored under, what it reads on a first run, and
 * what becomes of values outside its range. The functions under test work on the current store of
 * lv::Prefs, while the tests plant and inspect raw entries through the store object, so both ends
 * of the mapping are seen. Tests of the erase close a store on the disk and open it again, as a
 * new launch would. The last test runs one list of bad values over a table of keys of different
 * types.
 */
#include "gameplay/SavedProgress.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

#include "platform/core/log.h"
#include "platform/math/math.h"
#include "platform/prefs/prefs.h"

namespace fs = std::filesystem;
namespace saved = game::saved;
using lv::PrefsStore;

namespace {

using lvtest::TempDir;

// An empty store made current: a first run. dir is there for tests that reopen a store.
class SavedProgressTest : public ::testing::Test {
protected:
    // Prefs gets a plain pointer. A test that replaces the store has to make the new one current
    // as well, or reads would go to one that no longer exists.
    void SetUp() override { lv::Prefs::setCurrent(store.get()); }
    void TearDown() override { lv::Prefs::setCurrent(nullptr); }

    // Declared before the store, so the store is destroyed first, while the directory it may be
    // writing to is still there.
    TempDir dir;
    std::unique_ptr<PrefsStore> store = PrefsStore::inMemory();
};

// Each key reads its first-run default, and a write lands under the exact spelling in the store.
TEST_F(SavedProgressTest, IntKeysReadTheirDefaultThenTheValueStoredUnderTheirName) {
    struct Case {
        saved::IntKey key;
        const char* storedAs;
        int firstRun;
        int later; // a value within the key's range
    };
    // The stored spelling is not always that of the constant: Coins is "coins", and the two
    // FIRSTTIMEOPENING names differ only in a final s. Existing saves hold these names, so
    // changing one would make its value read as on a first run.
    const Case cases[] = {
        {saved::Money, "Money", 0, 4321},
        {saved::LevelNo, "LevelNo", 1, 4321},
        {saved::CapacityVal, "CapacityVal", 5, 321},
        {saved::SelectedPlayer, "SelectedPlayer", 0, 4321},
        {saved::Score, "Score", 0, 4321},
        {saved::Coins, "coins", 0, 4321},
        {saved::FirstTimeOpening, "FIRSTTIMEOPENING", 1, 0},
        {saved::FirstTimeOpenings, "FIRSTTIMEOPENINGs", 1, 0},
        {saved::AdConsent, "AdConsent", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storedAs);
        EXPECT_EQ(saved::read(c.key), c.firstRun);
        saved::write(c.key, c.later);
        // No case stores -1, so a value written under another spelling shows up here as -1.
        EXPECT_EQ(store->getInt(c.storedAs, -1), c.later);
        EXPECT_EQ(saved::read(c.key), c.later);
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
        // One value serves all six keys, so it has to lie within the range of each. It is compared
        // without a tolerance, since a float must come back from the store unchanged.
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
        // Two different steps before anything is written show that the default is the caller's at
        // each read and that the first read stored nothing. Once 450 is written, the step passed
        // in no longer matters.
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
        // Read as text: the flag is stored as a string, not as an int or a boolean.
        EXPECT_EQ(store->getString(c.storedAs), "True");
        EXPECT_TRUE(saved::isSet(c.key));
    }
    // Any entry under the name counts.
    store->deleteAll();
    // The "True" written above is gone after deleteAll(), so this entry alone sets the flag. It
    // does so although it is an int and its value is 0, because isSet() asks only whether the name
    // is there.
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
        // The stored value is the skin's own number. For skin 0 that equals the default of 0, so
        // only the raw read with its fallback of -1 can tell that something was written.
        saved::writePlayer(c.skin, c.skin);
        EXPECT_EQ(store->getInt(c.storedAs, -1), c.skin);
        EXPECT_EQ(saved::readPlayer(c.skin), c.skin);
    }
    // The number is not padded: skin 7 must not leave an entry under a two-digit name as well.
    EXPECT_FALSE(store->hasKey("player07"));
}

// The shop's play button: the stored scene when it is a game scene of the build, else the first level.
TEST_F(SavedProgressTest, PlayButtonSceneIsAStoredGameSceneOrTheFirstLevel) {
    // Makes 1 and 2 the game scenes. 0 is the start scene and is refused, and 3 is already one
    // past the end.
    constexpr int Scenes = 3; // 0 start, 1 level, 2 shop
    struct Case {
        const char* stored; // nullptr: the key is absent
        int expected;
        bool warns;
    };
    // An absent key goes to the first level without a word, as on a first run. An entry that is
    // there but cannot be used goes to the same level with a warning.
    const Case cases[] = {{nullptr, 1, false}, {"1", 1, false}, {"2", 2, false}, {"0", 1, true},
                          {"3", 1, true},      {"99", 1, true}, {"-4", 1, true}, {"text", 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "absent");
        store->deleteAll();
        // "text" is a marker, not the value: it puts a string where an int belongs.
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
    // On the disk rather than in memory, so that the result can be opened again below.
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
    // Read before the erase, like the amount a running level still holds. The sale then stores 900
    // + 25 = 925; a wallet read after the erase would have given 25.
    const int wallet = saved::read(saved::Money);

    saved::eraseAll();
    saved::write(saved::Money, wallet + 25); // a box sold after the erase

    // Detached first, because the assignment below destroys the store that Prefs points to. The
    // new store is opened before the old one is destroyed, so the values checked below must have
    // reached the disk without waiting for that.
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

// The consent answer is no progress: the erase keeps its entry as stored, whatever it holds (a
// damaged one too: reading it is the consent screen's concern), on the disk; an absent one stays absent.
TEST_F(SavedProgressTest, EraseKeepsTheConsentEntryAsStored) {
    using Value = PrefsStore::Value;
    // nullopt stands for an absent entry. The others cover the three types a value can have, with
    // numbers and text that are no proper answer among them.
    const std::optional<Value> cases[] = {std::nullopt, Value(0),    Value(1),     Value(2),
                                          Value(7),     Value(0.5f), Value("True")};
    for (const std::optional<Value>& consent : cases) {
        SCOPED_TRACE(consent ? std::visit([](const auto& v) { return ::testing::PrintToString(v); }, *consent)
                             : "absent");
        lv::Prefs::setCurrent(nullptr);
        // All cases share one directory, so each begins by emptying what the one before left
        // there.
        store = PrefsStore::open(dir.path());
        store->deleteAll();
        lv::Prefs::setCurrent(store.get());
        saved::write(saved::Money, 900);
        saved::writePlayer(3, 3);
        // Planted through the store, because saved::write() takes only an int for this key and
        // would bring one outside the range back into it.
        if (consent && std::holds_alternative<int>(*consent))
            store->setInt("AdConsent", std::get<int>(*consent));
        if (consent && std::holds_alternative<float>(*consent))
            store->setFloat("AdConsent", std::get<float>(*consent));
        if (consent && std::holds_alternative<std::string>(*consent))
            store->setString("AdConsent", std::get<std::string>(*consent));

        saved::eraseAll();
        lv::Prefs::setCurrent(nullptr);
        store = PrefsStore::open(dir.path()); // the next launch
        lv::Prefs::setCurrent(store.get());
        // Compares presence, type and value in one go: an absent entry equals only nullopt, and an
        // int never equals a float of the same value.
        EXPECT_EQ(store->value("AdConsent"), consent);
        // Counts what is left in the store: the consent entry or nothing, so the wallet and the
        // skin are gone.
        EXPECT_EQ(store->entries().size(), consent ? 1u : 0u) << "the rest is erased";
    }
}

// Stored values are outside input: each key of the table, given a value of another type, a value that
// is not finite, the limits of its type or a negative one, reads as its default with one warning
// that names the key, and the entry stays as stored; the ends of its range read back as they are.
struct KeyUnderTest {
    // One row for int, float, price and skin keys alike. Defaults and limits are kept as double,
    // which holds each int and float without loss, so they can be compared exactly.
    const char* name;
    // Wraps the typed read, with its arguments, so that the test can call keys of different types
    // in the same way.
    std::function<double()> read;
    double defaultValue;
    bool isFloat;
    double lowest, highest;
};

const float FloatNaN = std::numeric_limits<float>::quiet_NaN();
const float FloatInf = std::numeric_limits<float>::infinity();
const float FloatMax = std::numeric_limits<float>::max();

// The readers capture their key by value, since they are called long after the loop variables here
// are gone.
std::vector<KeyUnderTest> keysUnderTest() {
    std::vector<KeyUnderTest> keys;
    auto intKey = [&](saved::IntKey key) {
        keys.push_back({key.name, [key] { return saved::read(key); }, double(key.defaultValue), false,
                        double(key.lowest), double(key.highest)});
    };
    auto floatKey = [&](saved::FloatKey key) {
        keys.push_back({key.name, [key] { return saved::read(key); }, double(key.defaultValue), true,
                        double(key.lowest), double(key.highest)});
    };
    // A price has no default of its own, so the 150 handed to the read is also the default to
    // expect.
    auto priceKey = [&](saved::PriceKey key) {
        keys.push_back({key.name, [key] { return saved::read(key, 150); }, 150, false, double(key.lowest),
                        double(key.highest)});
    };
    for (saved::IntKey key :
         {saved::Money, saved::LevelNo, saved::CapacityVal, saved::SelectedPlayer, saved::Score, saved::Coins,
          saved::FirstTimeOpening, saved::FirstTimeOpenings, saved::AdConsent})
        intKey(key);
    for (saved::FloatKey key :
         {saved::OverLoadBoxScale, saved::BladeLengthVal, saved::BladeSpeedVal, saved::CapacitySliderVal,
          saved::BladeLengthSliderVal, saved::BladeSpeedSliderVal})
        floatKey(key);
    for (saved::PriceKey key : {saved::CapacityBuyVal, saved::BladeLengthBuyVal, saved::BladeSpeedBuyVal})
        priceKey(key);
    // Skin keys are made from a number and have no constant to list, so one of them is added by
    // hand.
    keys.push_back({"player7", [] { return saved::readPlayer(7); }, 0, false, 0, INT_MAX});
    return keys;
}

// A value at the top of a key's range is written and read back as it is; a write past either end is
// stored at that end (with one warning), so that what the game writes its next start reads.
TEST_F(SavedProgressTest, AWriteAtOrPastEitherEndOfEveryKeysRangeReadsBackInRange) {
    lv::LogCapture log;
    const saved::IntKey ints[] = {
        saved::Money,     saved::LevelNo,      saved::CapacityVal,      saved::SelectedPlayer,
        saved::Score,     saved::Coins,        saved::FirstTimeOpening, saved::FirstTimeOpenings,
        saved::AdConsent, saved::PendingReward};
    for (const saved::IntKey& key : ints) {
        SCOPED_TRACE(key.name);
        log.clear();
        // The top itself is inside the range: it must come back unchanged and without a warning.
        saved::write(key, key.highest);
        EXPECT_EQ(saved::read(key), key.highest);
        EXPECT_EQ(log.count(lv::LogLevel::Warning), 0);
        // Left out for a key whose range ends at IntMax, where there is no room for one more.
        if (key.highest < saved::IntMax) {
            saved::write(key, lv::math::addSaturated(key.highest, 1));
            EXPECT_EQ(saved::read(key), key.highest);
            EXPECT_EQ(log.count(lv::LogLevel::Warning), 1);
        }
        // INT_MIN - 1 would overflow, which is undefined for a signed int, so a key that reaches
        // down to INT_MIN is written at its bottom instead of below it.
        saved::write(key, key.lowest == INT_MIN ? INT_MIN : key.lowest - 1);
        EXPECT_EQ(saved::read(key), key.lowest);
        // The write has already brought the value to the end of the range, so the entry itself is
        // in range and the read has nothing to replace.
        EXPECT_TRUE(saved::readsAsStored(key));
    }
    const saved::PriceKey prices[] = {saved::CapacityBuyVal, saved::BladeLengthBuyVal,
                                      saved::BladeSpeedBuyVal};
    for (const saved::PriceKey& key : prices) {
        SCOPED_TRACE(key.name);
        saved::write(key, key.highest);
        // The 400 is only the fallback: if the stored price were refused, it would come back here
        // in place of the top.
        EXPECT_EQ(saved::read(key, 400), key.highest);
        // The sum is worked out before write() sees it, so the range of a price has to end at
        // least 2 below the top of int.
        saved::write(key, key.highest + 2);
        EXPECT_EQ(saved::read(key, 400), key.highest);
    }
    const saved::FloatKey floats[] = {saved::OverLoadBoxScale,     saved::BladeLengthVal,
                                      saved::BladeSpeedVal,        saved::CapacitySliderVal,
                                      saved::BladeLengthSliderVal, saved::BladeSpeedSliderVal};
    for (const saved::FloatKey& key : floats) {
        SCOPED_TRACE(key.name);
        log.clear();
        saved::write(key, key.highest);
        EXPECT_EQ(saved::read(key), key.highest);
        // Past the top for any range that ends at 0 or more: a top of 1, for example, gives 3.
        saved::write(key, key.highest * 2 + 1);
        EXPECT_EQ(saved::read(key), key.highest);
        saved::write(key, std::numeric_limits<float>::infinity());
        EXPECT_EQ(saved::read(key), key.highest);
        // Infinity lies beyond the top and is stored as the top. NaN lies on neither side of the
        // range, so there is no end to bring it to and the default takes its place.
        saved::write(key, std::numeric_limits<float>::quiet_NaN());
        EXPECT_EQ(saved::read(key), key.defaultValue);
        EXPECT_EQ(log.count(lv::LogLevel::Warning), 3) << "one for each write past the range, none at a read";
    }
    saved::writePlayer(3, -1);
    EXPECT_EQ(saved::readPlayer(3), 0);
}

TEST_F(SavedProgressTest, BadStoredValuesReadAsTheDefaultWithOneWarningAndStayStored) {
    lv::LogCapture log;
    for (const KeyUnderTest& key : keysUnderTest()) {
        SCOPED_TRACE(key.name);
        // Checks the table itself first: a default outside its own range would be refused when it
        // was written and read back.
        ASSERT_GE(key.defaultValue, key.lowest);
        ASSERT_LE(key.defaultValue, key.highest);
        // Bad for each key, though for different reasons: a float key refuses these floats by
        // value, an int key by type. "12" looks like a number but is text and is not converted.
        // The long string is not valid UTF-8 and far too long to be quoted whole in a warning.
        std::vector<lv::Prefs::Value> bad = {std::string("12"), std::string(5000, '\xff'), FloatNaN, FloatInf,
                                             -FloatInf};
        if (key.isFloat) {
            // The int 1 would convert to a float without loss, yet it is refused for its type.
            bad.insert(bad.end(), {lv::Prefs::Value(1), lv::Prefs::Value(FloatMax),
                                   lv::Prefs::Value(-FloatMax), lv::Prefs::Value(-1.0f)});
            // Half of a positive lowest lies between 0 and the range, so it tests the lower end
            // itself, where -1 could be refused for its sign alone.
            if (key.lowest > 0) bad.emplace_back(static_cast<float>(key.lowest) / 2);
            // The very next float above the top, so that even the smallest step past the end is
            // refused.
            bad.emplace_back(std::nextafter(static_cast<float>(key.highest), FloatInf));
        } else {
            bad.insert(bad.end(), {lv::Prefs::Value(3.0f), lv::Prefs::Value(INT_MIN), lv::Prefs::Value(-1)});
            if (key.lowest > 0) bad.emplace_back(static_cast<int>(key.lowest) - 1);
            // At INT_MAX there is no larger int to try, and the + 1 would overflow.
            if (key.highest < INT_MAX) {
                bad.emplace_back(static_cast<int>(key.highest) + 1);
                bad.emplace_back(INT_MAX);
            }
        }
        for (const lv::Prefs::Value& value : bad) {
            SCOPED_TRACE(testing::PrintToString(value).substr(0, 60));
            store->deleteAll();
            std::visit(
                [&](const auto& v) {
                    using T = std::decay_t<decltype(v)>;
                    // Only the branch for the type at hand is compiled, which is needed because a
                    // string could not be passed to setInt or setFloat.
                    if constexpr (std::is_same_v<T, int>)
                        store->setInt(key.name, v);
                    else if constexpr (std::is_same_v<T, float>)
                        store->setFloat(key.name, v);
                    else
                        store->setString(key.name, v);
                },
                value);
            // Drops whatever planting the value may have logged, so the count below is that of the
            // read alone.
            log.clear();
            EXPECT_EQ(key.read(), key.defaultValue);
            // Stops on a wrong count, as the first record is taken right after and has to exist.
            ASSERT_EQ(log.count(lv::LogLevel::Warning), 1);
            const std::string line = log.records()[0].text;
            EXPECT_NE(line.find("\"" + std::string(key.name) + "\""), std::string::npos) << line;
            EXPECT_LT(line.size(), 400u) << "a short excerpt, not the whole value";
            const std::optional<lv::Prefs::Value> kept = store->value(key.name);
            ASSERT_TRUE(kept.has_value());
            // The index of a variant is its type: the entry must not have been turned into the
            // key's own type by being read.
            EXPECT_EQ(kept->index(), value.index());
            // NaN is not equal to itself, so an entry that was kept as it was would fail the plain
            // comparison below.
            if (const float* f = std::get_if<float>(&value); f && std::isnan(*f))
                EXPECT_TRUE(std::isnan(std::get<float>(*kept)));
            else
                EXPECT_EQ(*kept, value);
        }
        // The ends of the range are honest values.
        for (double good : {key.lowest, key.highest}) {
            store->deleteAll();
            if (key.isFloat)
                store->setFloat(key.name, static_cast<float>(good));
            else
                store->setInt(key.name, static_cast<int>(good));
            log.clear();
            // The expected float goes through the same conversion as the stored one, so the two
            // can be compared without a tolerance.
            EXPECT_EQ(key.read(), key.isFloat ? double(static_cast<float>(good)) : good);
            EXPECT_EQ(log.count(lv::LogLevel::Warning), 0);
        }
    }
}

} // namespace
