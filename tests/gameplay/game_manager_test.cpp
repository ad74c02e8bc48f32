/*
 * Runs a GameManager inside a real engine, frame by frame, and checks what it leaves behind: the
 * wallet text and its stored value, the panels, and the analytics calls. The fixture puts an
 * in-memory preference store and a recording event sink in place. Each test then builds a Level,
 * which wires the scene by hand and steps once, so a saved value that the start should load has to
 * be stored before the Level is made. Time moves on by stepping the engine, and a delay is checked
 * one step before its end and again at its end.
 */
#include "gameplay/GameManager.h"

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "analytics/gameanalytics.h"
#include "gameplay/CameraFollow.h"
#include "gameplay/CanvasUiManager.h"
#include "gameplay/Cutter.h"
#include "gameplay/Joystick.h"
#include "gameplay/PlayerController.h"
#include "gameplay/RandomLevelGenerator.h"
#include "platform/core/events.h"
#include "platform/physics/character_controller.h" // the vehicle's controller handle
#include "platform/prefs/prefs.h"

using namespace game;

namespace {

// The land index goes into the Grass event names and the level number into the progression names.
// The two differ, so a test fails if one is used in place of the other.
constexpr int LandIndex = 2;
constexpr int LevelNo = 3;
// Taken as the length of one engine step: advance() turns seconds into steps with it, and tests
// subtract it from a delay to stop one step short.
constexpr float Frame = 1.0f / 60;

// Keeps the analytics calls made while it is registered.
class AnalyticsRecorder : public lv::EventSink {
public:
    // An event without a kind reads as "" and is dropped like the events of other kinds, instead
    // of throwing.
    void write(const nlohmann::ordered_json& event) override {
        if (event.value("kind", "") == "analytics") calls.push_back(event);
    }
    // The parameters of each event logged under name, in order.
    std::vector<nlohmann::ordered_json> logged(const std::string& name) const {
        // The name and the call have fallbacks, but the parameters do not: operator[] on a const
        // object needs the key to be there, so each logEvent call must carry it.
        std::vector<nlohmann::ordered_json> out;
        for (const auto& c : calls)
            if (c.value("call", "") == "logEvent" && c.value("name", "") == name)
                out.push_back(c["parameters"]);
        return out;
    }
    // The names of the progression events of a status ("Start", "Complete", "Fail"), in order.
    std::vector<std::string> progressions(const std::string& status) const {
        // An event without a name is still listed, as an empty string, so a comparison with the
        // expected names fails on it rather than passing it over.
        std::vector<std::string> out;
        for (const auto& c : calls)
            if (c.value("call", "") == "addProgressionEvent" && c.value("status", "") == status)
                out.push_back(c.value("name", ""));
        return out;
    }
    // Open to the tests, as the recorder lives as long as the fixture: a test that builds several
    // levels clears it between them.
    std::vector<nlohmann::ordered_json> calls;
};

// The parameters of a level result: its name, one attempt, one second, a hint used.
nlohmann::ordered_json levelResult(const std::string& levelName) {
    // The parameters are an array of pairs, not an object, so their order counts when they are
    // compared. levelResult("Grass 2") begins with ["level_name","Grass 2"]. The name is pasted
    // into the JSON text without escaping, so it must hold no quote or backslash.
    return nlohmann::ordered_json::parse(
        R"([["level_name",")" + levelName +
        R"("],["number_of_attempts",1],["elapsed_time_sec",1],["hint_used",1]])");
}

// A level around its game manager: panels, camera, stick, vehicle and the instances the manager calls,
// level 3 on grass land 2. The manager starts at the first frame.
struct Level {
    // The manager is added last, when the instances it calls are registered. Its own references
    // are assigned between addComponent and the closing step, so that they are in place when it
    // starts.
    Level() {
        lv::GameObject& canvas = engine.createObject("Canvas");
        moneytext = &canvas.addComponent<lv::Text>();
        // Panels begin hidden, so one found active later was shown by the code under test or by
        // the test itself. The name also serves to find the panel below the canvas.
        auto panel = [&](const char* name) {
            lv::GameObject& p = engine.createObject(name, &canvas);
            p.setActive(false);
            return lv::Ref<lv::GameObject>(p);
        };

        // Instances whose own start-up is not under test: registered by hand on a switched-off object.
        lv::GameObject& setup = engine.createObject("Setup");
        setup.setActive(false);
        RandomLevelGenerator::instance = setup.addComponent<RandomLevelGenerator>();
        // Set by hand, because the draw that picks a land does not run on the switched-off object.
        RandomLevelGenerator::instance->levelNumber = LandIndex;
        CanvasUiManager::Instance = setup.addComponent<CanvasUiManager>();
        CanvasUiManager::Instance->currentLevelNo = LevelNo;
        prompt = panel("Prompt");
        // Shown from the outset, unlike the panels, so that a loss can be seen to hide it and a
        // blocked loss to leave it.
        prompt->setActive(true);
        Cutter::Instance = setup.addComponent<Cutter>();
        Cutter::Instance->vtitl = prompt;
        // On an active object of its own, unlike the instances above, so its start-up does run.
        engine.createObject("Analytics").addComponent<gameanalytics>();

        lv::GameObject& stickObject = engine.createObject("Stick", &canvas);
        Joystick& joystick = stickObject.addComponent<Joystick>();
        joystick.center = engine.createObject("Center", &stickObject).addComponent<lv::RectTransform>();
        joystick.knob = engine.createObject("Knob", &stickObject).addComponent<lv::RectTransform>();
        stick = joystick;
        // Switched off, as on the docking zone: the win still finds it.
        vehicle = &engine.createObject("Truck").addComponent<PlayerController>();
        vehicle->setEnabled(false);
        camera = &engine.createObject("Camera").addComponent<CameraFollow>();

        gm = &engine.createObject("GameManager").addComponent<GameManager>();
        gm->mCameraFollow = *camera;
        gm->moneytext = *moneytext;
        gm->UpgradePanel = panel("UpgradePanel");
        gm->retryPanel = panel("RetryPanel");
        gm->winPanel = panel("WinPanel");
        gm->commingSoonPanel = panel("CommingSoonPanel");
        gm->exitPopUp = panel("ExitPopUp");
        engine.step();
    }

    void advance(float seconds) {
        // Rounds to the nearest whole step, as plain truncation could lose one to float error. For
        // the win delay of 0.2 s, advance(0.2 - Frame) is 0.1833 / 0.01667 = 11 steps, and one
        // more Frame makes the 12th. A time under half a frame runs no step.
        const int frames = static_cast<int>(seconds / Frame + 0.5f);
        for (int f = 0; f < frames; ++f)
            engine.step();
    }

    // Declared first and so destroyed last: the pointers and references below lead to objects that
    // the engine holds.
    lv::Engine engine;
    GameManager* gm = nullptr;
    lv::Text* moneytext = nullptr;
    lv::Ref<lv::GameObject> prompt;
    // A Ref and not a plain pointer, because a win removes the joystick: the Ref then tests false,
    // where a pointer would dangle.
    lv::Ref<Joystick> stick;
    PlayerController* vehicle = nullptr;
    CameraFollow* camera = nullptr;
};

class GameManagerTest : public ::testing::Test {
protected:
    GameManagerTest() {
        lv::Prefs::setCurrent(store.get());
        lv::Events::addSink(analytics);
    }
    // Prefs was given a plain pointer, so it has to be reset before the store member is destroyed.
    // A Level is local to its test body and is already gone by now.
    ~GameManagerTest() override {
        lv::Events::removeSink(analytics);
        lv::Prefs::setCurrent(nullptr);
    }

    // Level 3 on grass land 2 won or lost, as many times as the steps ran.
    bool wonTimes(size_t n) const {
        // Whole lists are compared, so a surplus or differing event fails as well as a missing
        // one, and wonTimes(0) demands that none was logged. For n = 1 the lists hold one
        // "Grass_success" with the level name "Grass CompleteEvent 2" and one "MowrComplete3".
        return analytics->logged("Grass_success") ==
                   std::vector<nlohmann::ordered_json>(
                       n, levelResult(fmt::format("Grass CompleteEvent {}", LandIndex))) &&
               analytics->progressions("Complete") ==
                   std::vector<std::string>(n, fmt::format("MowrComplete{}", LevelNo));
    }
    // The level name of a loss has no "CompleteEvent" in it: for n = 1 it is "Grass 2", next to
    // one "MowrFail3".
    bool lostTimes(size_t n) const {
        return analytics->logged("Grass_fail") ==
                   std::vector<nlohmann::ordered_json>(n, levelResult(fmt::format("Grass {}", LandIndex))) &&
               analytics->progressions("Fail") ==
                   std::vector<std::string>(n, fmt::format("MowrFail{}", LevelNo));
    }

    // In memory, so each test begins without saved keys and leaves nothing on the disk.
    std::unique_ptr<lv::PrefsStore> store = lv::PrefsStore::inMemory();
    std::shared_ptr<AnalyticsRecorder> analytics = std::make_shared<AnalyticsRecorder>();
    // Collects over the whole test, so a test that loops over cases has to clear it for each.
    lv::LogCapture log;
};

} // namespace

// The game's classes are named in log lines ("Exception in GameManager.start: ...") as the design
// names them, without the game's namespace.
TEST(GameNames, LogLinesNameTheGamesClassesAsTheDesignDoes) {
    lv::Engine engine;
    lv::GameObject& o = engine.createObject("O");
    EXPECT_EQ(o.addComponent<GameManager>().typeName(), "GameManager");
    EXPECT_EQ(o.addComponent<Joystick>().typeName(), "Joystick");
}

TEST_F(GameManagerTest, StartLoadsTheWalletAndEveryChangeIsShownAndStored) {
    store->setInt("Money", 500);
    Level level;
    GameManager& gm = *level.gm;
    EXPECT_EQ(level.moneytext->text, "500");
    EXPECT_EQ(GameManager::Instance.get(), &gm);

    // 500 + 150 = 650, shown and stored alike. Taking 800 then leaves -150 in memory and on the
    // screen, while the store gets 0. The earnings count payments only and stay at 150.
    gm.PayCash(150);
    EXPECT_EQ(level.moneytext->text, "650");
    EXPECT_EQ(store->getInt("Money", -1), 650);
    gm.LessCash(800);
    EXPECT_EQ(level.moneytext->text, "-150") << "the balance is the caller's to check";
    EXPECT_EQ(store->getInt("Money", -1), 0)
        << "stored at the bottom of its key's range, as a start reads it";
    EXPECT_EQ(gm.tempMoneyCount, 150) << "spending leaves the earnings alone";
}

// Money from outside (a stored wallet, a script, a reward) cannot overflow the wallet or the earnings.
TEST_F(GameManagerTest, MoneyChangesStopAtTheIntRange) {
    const int top = std::numeric_limits<int>::max();
    const int bottom = std::numeric_limits<int>::min();
    store->setInt("Money", top - 100);
    Level level;
    GameManager& gm = *level.gm;
    // The wallet is 100 below the top, so the sum would pass the int range by 400. It stops at the
    // top, and the screen and the store show the same number.
    gm.PayCash(500);
    EXPECT_EQ(gm.moneyCount, top);
    EXPECT_EQ(store->getInt("Money", -1), top);
    EXPECT_EQ(level.moneytext->text, std::to_string(top));
    // The earnings stood at 500, so this payment would carry them past the top too: the two
    // counters stop separately.
    gm.PayCash(top);
    EXPECT_EQ(gm.tempMoneyCount, top);
    EXPECT_EQ(gm.moneyCount, top);

    // From the top, the first withdrawal lands on 0. The second gives -top, which is one above
    // bottom, and the third would pass bottom and stops there.
    gm.LessCash(top);
    EXPECT_EQ(gm.moneyCount, 0);
    gm.LessCash(top);
    gm.LessCash(top);
    EXPECT_EQ(gm.moneyCount, bottom);
    EXPECT_EQ(store->getInt("Money", -1), 0) << "the stored wallet stays in its key's range";
    // An int has no positive counterpart of bottom, so this cannot be worked out by negating the
    // amount. The true result of bottom - bottom is 0.
    gm.LessCash(bottom);
    EXPECT_EQ(gm.moneyCount, 0);
    // A negative payment: 0 + bottom just fits, and the second one would pass the range and stops.
    gm.PayCash(bottom);
    gm.PayCash(bottom);
    EXPECT_EQ(gm.moneyCount, bottom);
}

TEST_F(GameManagerTest, EarningsOf1700WinTheLevelAFifthOfASecondLater) {
    // A spent or second of 0 means that the call is left out. Whether the level is won follows
    // from first + second alone: 1000 + 700 wins although 800 was spent in between, and 1000 + 699
    // does not.
    struct Case {
        const char* what;
        int first;
        int spent;
        int second;
        bool wins;
    };
    const Case cases[] = {
        {"1650 then 50", 1650, 0, 50, true},
        {"1650 then 49", 1650, 0, 49, false},
        {"1700 at once", 1700, 0, 0, true},
        {"1000, 800 spent, 700", 1000, 800, 700, true},
        {"1000, 800 spent, 699", 1000, 800, 699, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The store is not emptied, so the wallet carries over between cases. The second case
        // starts with the 1700 of the first and still must not win at 1699: the earnings of a
        // level begin at 0, whatever the wallet holds.
        analytics->calls.clear();
        Level level;
        GameManager& gm = *level.gm;
        // Any speed other than 0 would do: it lets the stop made by a win show, and must be
        // untouched without one.
        level.vehicle->speed = 5;

        gm.PayCash(c.first);
        if (c.spent) gm.LessCash(c.spent);
        if (c.second) gm.PayCash(c.second);
        level.advance(GameManager::WinDelay - Frame);
        EXPECT_FALSE(gm.winPanel->activeSelf()) << "not before 0.2 s";
        EXPECT_TRUE(level.stick);

        level.advance(Frame);
        EXPECT_EQ(gm.winPanel->activeSelf(), c.wins);
        EXPECT_EQ(!level.stick, c.wins) << "the stick is removed on a win";
        EXPECT_NE(level.engine.find("Stick"), nullptr) << "its object stays";
        EXPECT_EQ(level.vehicle->speed, c.wins ? 0.0f : 5.0f);
        EXPECT_TRUE(wonTimes(c.wins ? 1 : 0));
        level.advance(1);
        EXPECT_TRUE(wonTimes(c.wins ? 1 : 0)) << "nothing more without another sale";
    }
}

TEST_F(GameManagerTest, EverySaleAfterTheThresholdRunsTheWinStepsAgain) {
    Level level;
    GameManager& gm = *level.gm;
    gm.PayCash(1700);
    level.advance(0.5f);
    ASSERT_TRUE(wonTimes(1));
    // The first win has run to its end by now. Each sale starts win steps of its own, which makes
    // 1 + 3 = 4 runs, and the wallet ends at 1700 + 3 × 25 = 1775.
    for (int sale = 0; sale < 3; ++sale)
        gm.PayCash(25);
    level.advance(GameManager::WinDelay);
    EXPECT_TRUE(wonTimes(4));
    EXPECT_TRUE(gm.winPanel->activeSelf());
    EXPECT_EQ(store->getInt("Money", -1), 1775);
}

// The win stores the next level's number as it shows the panel, once, however often the steps run.
TEST_F(GameManagerTest, TheWinStoresTheNextLevelOnce) {
    Level level;
    GameManager& gm = *level.gm;
    gm.PayCash(1699);
    level.advance(0.5f);
    // Asks for the key itself, since a read would answer with a fallback and hide that nothing was
    // stored.
    EXPECT_FALSE(store->hasKey("LevelNo"));
    gm.PayCash(1);
    level.advance(GameManager::WinDelay - Frame);
    EXPECT_FALSE(store->hasKey("LevelNo")) << "not before the panel shows";
    level.advance(Frame);
    ASSERT_TRUE(gm.winPanel->activeSelf());
    EXPECT_EQ(store->getInt("LevelNo", -1), LevelNo + 1);
    // The win steps run four times in all, yet the number goes from 3 to 4 and stays there;
    // counting at each run would end at 7.
    for (int sale = 0; sale < 3; ++sale)
        gm.PayCash(25);
    level.advance(0.5f);
    EXPECT_TRUE(wonTimes(4));
    EXPECT_EQ(store->getInt("LevelNo", -1), LevelNo + 1);
}

TEST_F(GameManagerTest, WaterLosesTheLevelOnceASecondAfterTheFirstTouch) {
    Level level;
    GameManager& gm = *level.gm;
    // The touches come at 0 and 0.5 s, so their timers end at 1.0 and 1.5 s. The first timer shows
    // the panel and reports the loss; the second must find the panel shown and do nothing.
    gm.RetryGame();
    level.advance(0.5f);
    gm.RetryGame(); // a second touch within the second
    level.advance(0.5f - Frame);
    EXPECT_FALSE(gm.retryPanel->activeSelf()) << "nothing before 1.0 s";
    EXPECT_EQ(log.count("Failed"), 0);
    EXPECT_TRUE(level.prompt->activeSelf());

    level.advance(Frame);
    EXPECT_TRUE(gm.retryPanel->activeSelf());
    EXPECT_EQ(log.count("Failed"), 1);
    EXPECT_FALSE(level.prompt->activeSelf()) << "the full-load prompt is hidden";
    EXPECT_TRUE(lostTimes(1));
    EXPECT_EQ(log.count(std::to_string(LevelNo)), 1) << "the progression service's line: the level number";

    level.advance(1);
    EXPECT_EQ(log.count("Failed"), 1) << "the second touch's timer finds the panel shown";
    EXPECT_TRUE(lostTimes(1));

    gm.PayCash(1700);
    level.advance(GameManager::WinDelay);
    EXPECT_TRUE(gm.winPanel->activeSelf()) << "a sale after the loss still wins";
}

TEST_F(GameManagerTest, AShownWinOrComingSoonPanelBlocksTheLoss) {
    for (const char* shown : {"WinPanel", "CommingSoonPanel"}) {
        SCOPED_TRACE(shown);
        analytics->calls.clear();
        log.clear();
        Level level;
        GameManager& gm = *level.gm;
        // Reached by the name that Level gave the panel, so that one loop can serve two different
        // fields of the manager.
        level.engine.find("Canvas")->transform().find(shown)->gameObject().setActive(true);
        gm.RetryGame();
        level.advance(GameManager::LossDelay + 0.5f);
        EXPECT_FALSE(gm.retryPanel->activeSelf());
        EXPECT_EQ(log.count("Failed"), 0);
        EXPECT_TRUE(lostTimes(0));
        EXPECT_TRUE(level.prompt->activeSelf());
    }
}

TEST_F(GameManagerTest, HoldingTheBackKeyKeepsTheExitPopUpShown) {
    Level level;
    GameManager& gm = *level.gm;
    lv::InputState& input = level.engine.input();
    // Stays down over the following steps until keyUp. The manager shows the pop-up in each frame
    // with the key down, so a close by ExitPopup() lasts only until the next step.
    input.keyDown(lv::Key::Escape);
    level.engine.step();
    EXPECT_TRUE(gm.exitPopUp->activeSelf());
    gm.ExitPopup();
    level.engine.step();
    EXPECT_TRUE(gm.exitPopUp->activeSelf()) << "shown again while the key stays down";

    // A frame has to pass with the key up before the pop-up is closed, so that no later frame
    // still sees the key held and shows it again.
    input.keyUp(lv::Key::Escape);
    level.engine.step();
    gm.ExitPopup();
    level.advance(0.5f);
    EXPECT_FALSE(gm.exitPopUp->activeSelf());
}

TEST_F(GameManagerTest, TheCoinAdNeedsTheAdControllerAndYesQuits) {
    Level level;
    GameManager& gm = *level.gm;
    // The start scene makes the controller; a level without one is faulty scene data.
    EXPECT_THROW(gm.watchad(), lv::MissingReference);
    // The call throws before any reward is paid, so the wallet is unchanged.
    EXPECT_EQ(gm.moneyCount, 0);
    EXPECT_FALSE(level.engine.quitRequested());
    gm.YesExitGame();
    EXPECT_TRUE(level.engine.quitRequested());
}
