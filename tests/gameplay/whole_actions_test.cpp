// Each game action that writes money reaches the store whole or not at all: the store's files are
// taken before every write to the WAL while the action runs (what a kill there leaves, since every
// write that returned sits in the kernel's cache), and each such copy holds the state before the
// action or after one of its commits, never a mix. A reward granted is kept across a kill.
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ads/GoogleAdMobController.h"
#include "gameplay/GameManager.h"
#include "gameplay/SavedProgress.h"
#include "garage/RingSelection.h"
#include "garage/UpgradeManager.h"
#include "platform/core/actions.h"
#include "platform/prefs/prefs.h"
#include "platform/sdk/ads/ads.h"
#include "platform/sdk/sdk.h"
#include "tests/support/scene_fixture.h"
#include "tests/support/small_field.h"
#include "tests/support/temp_dir.h"

using namespace game;

namespace {

namespace fs = std::filesystem;
namespace ads = lv::sdk::ads;
using lv::PrefsStore;
using Entries = std::map<std::string, PrefsStore::Value, std::less<>>;

constexpr int Level = 1, Shop = 2;

// Entries of other names between the game's keys, so that one action's keys sit on several pages
// of the file and its commit is several WAL frames.
void fillPages(PrefsStore& p) {
    for (const char* prefix : {"Bz", "D", "N", "Q", "T", "q"})
        for (int i = 0; i < 16; ++i)
            p.setString(fmt::format("{}-filler-{}", prefix, 100 + i), std::string(300, 'f'));
}

// The build on a store in a folder, the services' ads one second long.
struct FileGame : lvtest::SceneFixture {
    // prepare is null for a store that is there already.
    FileGame(const fs::path& data, const std::function<void(PrefsStore&)>& prepare) {
        if (prepare) {
            auto seed = PrefsStore::open(data);
            fillPages(*seed);
            prepare(*seed);
        }
        store = PrefsStore::open(data);
        lv::Prefs::setCurrent(store.get());
        EXPECT_EQ(lv::sdk::setOption("ads.duration", "1"), "");
        scenes::registerScenes(engine.sceneList(), lvtest::smallField(4, 6));
    }
    ~FileGame() {
        lv::Prefs::setCurrent(nullptr);
        store.reset();
    }
    void toScene(int index) {
        engine.loadScene(0);
        frames(1);
        while (engine.activeScene().buildIndex != Level && engine.clock().time < 60)
            frames(1);
        ASSERT_EQ(engine.activeScene().buildIndex, Level);
        if (index != Level) load(index);
    }
    void watchAd() {
        const double end = engine.clock().time + 30;
        while (!ads::showing() && engine.clock().time < end)
            frames(1);
        ASSERT_TRUE(ads::showing().has_value());
        ASSERT_EQ(lv::sdk::runCommand("ad finish"), "");
        frames(1); // the reward arrives
    }
};

// Before each write to the WAL: the store's files as they stand, in a folder of their own.
struct Kills {
    explicit Kills(fs::path data) : data(std::move(data)) {
        PrefsStore::setWriteHook([this](const char* file) {
            if (std::string_view(file).ends_with("-wal")) take();
            return true;
        });
    }
    ~Kills() { PrefsStore::setWriteHook({}); }
    void take() {
        const fs::path to = folder.path() / std::to_string(taken.size());
        fs::create_directories(to);
        for (const char* suffix : {"", "-wal"}) {
            const fs::path from = data.string() + "/" + PrefsStore::FileName + suffix;
            if (fs::exists(from)) fs::copy_file(from, to / (std::string(PrefsStore::FileName) + suffix));
        }
        taken.push_back(to);
    }
    fs::path data;
    lvtest::TempDir folder;
    std::vector<fs::path> taken;
};

Entries storedIn(const fs::path& folder) {
    return PrefsStore::open(folder)->entries();
}

std::string describe(const Entries& e) {
    std::string out;
    for (const auto& [key, value] : e) {
        if (key.find("-filler-") != std::string::npos) continue;
        out += key + "=";
        if (const int* i = std::get_if<int>(&value))
            out += std::to_string(*i);
        else if (const float* f = std::get_if<float>(&value))
            out += std::to_string(*f);
        else
            out += std::get<std::string>(value);
        out += " ";
    }
    return out;
}

int linesWith(const lv::LogCapture& log, std::string_view text) {
    int n = 0;
    for (const lv::LogRecord& r : log.records())
        n += r.text.find(text) != std::string::npos;
    return n;
}

struct Action {
    const char* name;
    int scene;
    void (*prepare)(PrefsStore&);
    // The steps of the action; the state after each one is whole.
    std::vector<std::function<void(FileGame&)>> steps;
};

UpgradeManager& openPanel(FileGame& g) {
    GameManager::Instance->OpenUpgradePanel();
    g.frames(1);
    return *UpgradeManager::Instance;
}

const Action actions[] = {
    {"capacity purchase", Level, [](PrefsStore& p) { p.setInt("Money", 5000); }, {[](FileGame& g) {
         openPanel(g).Capacity();
     }}},
    {"blade length purchase", Level, [](PrefsStore& p) { p.setInt("Money", 5000); }, {[](FileGame& g) {
         openPanel(g).BladeLength();
     }}},
    {"blade speed purchase", Level, [](PrefsStore& p) { p.setInt("Money", 5000); }, {[](FileGame& g) {
         openPanel(g).BladeSpeed();
     }}},
    {"tenth capacity purchase",
     Level,
     [](PrefsStore& p) {
         p.setInt("Money", 5000);
         p.setInt("CapacityBuyVal", 4000);
         p.setFloat("CapacitySliderVal", 9);
         p.setInt("CapacityVal", 23);
         p.setFloat("OverLoadBoxScale", 4.3f);
     },
     {[](FileGame& g) { openPanel(g).Capacity(); }}},
    {"sale payment", Level, [](PrefsStore& p) { p.setInt("Money", 300); }, {[](FileGame&) {
         GameManager::Instance->PayCash(200);
     }}},
    {"level reward",
     Level,
     [](PrefsStore& p) { p.setInt("Money", 300); },
     {[](FileGame& g) {
          ASSERT_EQ(lv::Actions::run("GameManager.watchad", {}), "");
          g.watchAd();
      },
      [](FileGame& g) { g.wait(2); }}},
    {"skin money purchase", Shop, [](PrefsStore& p) { p.setInt("Money", 6000); }, {[](FileGame&) {
         RingSelection::Instance->OnClickLock(*RingSelection::Instance->locks[3]);
     }}},
    {"skin score purchase", Shop, [](PrefsStore& p) { p.setInt("Score", 12000); }, {[](FileGame&) {
         RingSelection::Instance->OnClickLock1(*RingSelection::Instance->locks[7]);
     }}},
    {"skin selection", Shop, [](PrefsStore& p) { p.setInt("player4", 4); }, {[](FileGame&) {
         RingSelection::Instance->OnClickPlayer(*RingSelection::Instance->locks[4]);
     }}},
    {"erase with the consent kept",
     Level,
     [](PrefsStore& p) {
         p.setInt("Money", 900);
         p.setInt("AdConsent", 2);
     },
     {[](FileGame&) { game::saved::eraseAll(); }}},
    {"shop reward",
     Shop,
     [](PrefsStore& p) { p.setInt("Money", 700); },
     {[](FileGame& g) {
          ASSERT_EQ(lv::Actions::run("RingSelection.increementMoney", {}), "");
          g.watchAd();
      },
      [](FileGame& g) { g.wait(2); }}},
};

TEST(WholeActions, AKillBeforeAnyWalWriteOfAnActionLeavesItWholeOrNotBegun) {
    int swept = 0, torn = 0;
    for (const Action& action : actions) {
        SCOPED_TRACE(action.name);
        lvtest::TempDir dir;
        const fs::path data = dir.path() / "data";
        FileGame g(data, action.prepare);
        g.toScene(action.scene);
        ASSERT_EQ(g.store->sync(), ""); // everything before the action is in the file
        std::vector<Entries> whole = {g.store->entries()};
        Kills k(data);
        for (const auto& step : action.steps) {
            step(g);
            whole.push_back(g.store->entries());
        }
        PrefsStore::setWriteHook({});
        k.take(); // the files once the action is done
        const std::vector<fs::path>& kills = k.taken;
        {
            EXPECT_EQ(storedIn(kills.back()), whole.back()) << "the action is in the files once done";
            ASSERT_NE(whole.front(), whole.back());
            EXPECT_GE(kills.size(), 2u);
            for (const fs::path& kill : kills) {
                ++swept;
                const Entries stored = storedIn(kill);
                bool isWhole = false;
                for (const Entries& w : whole)
                    isWhole = isWhole || stored == w;
                if (!isWhole) {
                    ++torn;
                    ADD_FAILURE() << "torn at " << kill.filename() << ": " << describe(stored)
                                  << "\nbefore: " << describe(whole.front())
                                  << "\nafter: " << describe(whole.back());
                }
            }
        }
    }
    std::cout << "kills swept: " << swept << ", torn actions: " << torn << "\n";
    EXPECT_EQ(torn, 0);
}

// The reward is stored as pending at its event; a kill in the delay before the payment, or a power
// cut after going to the background there, leaves it pending, and the next start pays it, once.
TEST(WholeActions, ARewardGrantedIsPaidByTheNextStartAfterAKillOrAPowerCutInItsDelay) {
    struct Case {
        const char* name;
        bool background;  // the app goes to the background in the delay (a sync)
        bool walSurvives; // a kill keeps the WAL; a power cut keeps what was synced
    };
    const Case cases[] = {{"kill in the delay", false, true}, {"power cut after background on", true, false}};
    int kept = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lvtest::TempDir dir;
        const fs::path data = dir.path() / "data", after = dir.path() / "after";
        {
            FileGame g(data, [](PrefsStore& p) { p.setInt("Money", 300); });
            g.toScene(Level);
            ASSERT_EQ(lv::Actions::run("GameManager.watchad", {}), "");
            g.watchAd();
            g.wait(0.5);
            if (c.background) g.engine.setBackground(true);
            g.wait(0.2);
            EXPECT_EQ(game::saved::read(game::saved::Money), 300) << "not paid yet";
            fs::create_directories(after);
            fs::copy_file(data / PrefsStore::FileName, after / PrefsStore::FileName);
            const fs::path wal = (data / PrefsStore::FileName).string() + "-wal";
            if (c.walSurvives && fs::exists(wal))
                fs::copy_file(wal, (after / PrefsStore::FileName).string() + "-wal");
        }
        for (int start = 0; start < 2; ++start) {
            SCOPED_TRACE(start);
            FileGame g(after, nullptr);
            g.toScene(Level);
            EXPECT_EQ(game::saved::read(game::saved::Money), 500);
            EXPECT_EQ(GameManager::Instance->moneyCount, 500) << "the level shows the paid reward";
            EXPECT_EQ(game::saved::read(game::saved::PendingReward), 0);
            EXPECT_EQ(linesWith(g.log, "Paid the reward of 200"), start == 0 ? 1 : 0);
            if (start == 0 && game::saved::read(game::saved::Money) == 500) ++kept;
        }
    }
    std::cout << "rewards kept: " << kept << " of " << std::size(cases) << "\n";
}

// A reward paid in its run is paid once: nothing is left pending for the next start.
TEST(WholeActions, ARewardPaidInItsRunLeavesNothingPending) {
    lvtest::TempDir dir;
    const fs::path data = dir.path() / "data";
    {
        FileGame g(data, [](PrefsStore& p) { p.setInt("Money", 300); });
        g.toScene(Level);
        ASSERT_EQ(lv::Actions::run("GameManager.watchad", {}), "");
        g.watchAd();
        EXPECT_EQ(game::saved::read(game::saved::PendingReward), 200);
        g.wait(2);
        EXPECT_EQ(game::saved::read(game::saved::Money), 500);
        EXPECT_EQ(game::saved::read(game::saved::PendingReward), 0);
    }
    FileGame g(data, nullptr);
    g.toScene(Level);
    EXPECT_EQ(game::saved::read(game::saved::Money), 500);
    EXPECT_EQ(linesWith(g.log, "Paid the reward"), 0);
}

} // namespace
