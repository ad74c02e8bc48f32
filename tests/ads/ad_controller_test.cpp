// The ad controller: start-up, the app-open ad and flag, the splash flow, rewards and the ad timer
// (suites AdController, AdRewards, AdTimer).
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ads/GoogleAdMobController.h"
#include "analytics/gameanalytics.h"
#include "gameplay/GameManager.h"
#include "gameplay/SavedProgress.h"
#include "garage/RingSelection.h"
#include "garage/UpgradeManager.h"
#include "platform/core/actions.h"
#include "platform/core/events.h"
#include "platform/sdk/ads/ads.h"
#include "platform/sdk/sdk.h"
#include "tests/support/event_capture.h"
#include "tests/support/scene_fixture.h"
#include "tests/support/small_field.h"

using namespace game;

namespace {

namespace ads = lv::sdk::ads;
using Json = nlohmann::ordered_json;

// Build indices, as loadScene takes them and activeScene().buildIndex returns them. The start
// scene is index 0 and is written as a plain 0 below.
constexpr int Level = 1, Shop = 2, Consent = 3;

// Keeps the "ads" events in the order they were sent, so a test can check both how often something
// was asked of the ad service and in what order.
struct AdsCapture : lvtest::KindCapture {
    AdsCapture() : KindCapture("ads") {}
    // An empty format matches events of every format, so count("request") adds banner and
    // interstitial requests together. An event without a "format" key reads as "" and therefore
    // never matches a named format.
    int count(const std::string& event, const std::string& format = "") const {
        int n = 0;
        for (const Json& e : events)
            if (e["event"] == event && (format.empty() || e.value("format", "") == format)) ++n;
        return n;
    }
};

using Options = std::vector<std::pair<std::string, std::string>>;

// The build's scenes with the services' options set before the start scene runs.
struct Game : lvtest::SceneFixture {
    // Loads no scene itself: the options, the event sink and the load listener must all be in
    // place before launch(), because the controller sends its first requests as soon as the start
    // scene runs. prepare goes to the base fixture, so the stored preferences are filled in first.
    explicit Game(
        std::vector<std::pair<std::string, std::string>> options = {},
        void (*prepare)(lv::PrefsStore&) = [](lv::PrefsStore&) {})
        : SceneFixture(prepare) {
        // setOption answers with an error text, empty when the option was taken, so a misspelt
        // name fails here instead of leaving the test to run on defaults.
        for (const auto& [name, value] : options)
            EXPECT_EQ(lv::sdk::setOption(name, value), "");
        lv::Events::addSink(capture);
        scenes::registerScenes(engine.sceneList(), lvtest::smallField(4, 6));
        // Records reloads too. Comparing loads with {0, Level} therefore shows that the level was
        // loaded exactly once, which the active scene's index alone cannot tell.
        engine.sceneLoaded.add([this](const lv::SceneInfo& info) { loads.push_back(info.buildIndex); });
    }
    // The sinks are held statically by lv::Events, not by this fixture. Left in, this capture
    // would go on receiving the events of the next Game, and some tests make several in a loop.
    ~Game() { lv::Events::removeSink(capture); }

    // The single frame is enough for the start scene to run its start-up: the first test reads the
    // complete request order straight after this call.
    void launch() {
        engine.loadScene(0);
        frames(1);
    }
    // From launch into the level, as a run without a player goes.
    void toLevel() {
        // Nobody presses Play here: StartTimeline's timer starts the game 2 s after launch, and
        // the splash flow then leads to the level. The loop stops at 60 s of engine time so that a
        // broken flow ends in a failure and not a hang. A failed ASSERT returns from this function
        // only, and the calling test carries on.
        launch();
        while (engine.activeScene().buildIndex != Level && engine.clock().time < 60)
            frames(1);
        ASSERT_EQ(engine.activeScene().buildIndex, Level);
    }
    // Checks done() before the first frame, so a condition that already holds costs no time.
    // Running out of time is not a failure in itself; the caller has to assert what it waited for.
    void until(const std::function<bool()>& done, double seconds = 60) {
        const double end = engine.clock().time + seconds;
        while (!done() && engine.clock().time < end)
            frames(1);
    }
    // Valid only after launch(), which makes the controller. The method shares its name with the
    // namespace alias, but a name before :: is looked up among namespaces and types only, so
    // ads::showing() inside this struct still means the alias.
    GoogleAdMobController& ads() const { return *GoogleAdMobController::Instance; }
    // Empty when no ad is on screen. Only the format is copied out, so tests can compare the
    // result directly with an ads::Format.
    static std::optional<ads::Format> shown() {
        if (auto s = ads::showing()) return s->format;
        return std::nullopt;
    }
    // runCommand answers with an empty text on success. Tests send "ad finish" when the reward
    // should be earned and "ad close" when the ad only has to go away.
    static void command(const char* line) { ASSERT_EQ(lv::sdk::runCommand(line), "") << line; }
    void offline() { engine.setReachability(lv::NetworkReachability::NotReachable); }

    std::shared_ptr<AdsCapture> capture = std::make_shared<AdsCapture>();
    std::vector<int> loads;
};

// 300 is short of the 400 that the capacity upgrade costs, and the level's reward of 200 lifts it
// to 500, so one payment shows both in the wallet and in the upgrade button.
void storeMoney300(lv::PrefsStore& p) {
    p.setInt("Money", 300);
}

// ---------------------------------------------------------------- start-up, app state, flag

TEST(AdController, StartUpRequestsInItsOrderAndConfiguresTheService) {
    Game g;
    g.launch();
    std::vector<std::string> order;
    for (const Json& e : g.capture->events)
        order.push_back(e["event"].get<std::string>() +
                        (e.contains("format") ? " " + e["format"].get<std::string>() : ""));
    const std::vector<std::string> expected = {
        "create banner", "request banner", "pause-on-background", "configuration",        "initialize",
        "consent",       "consent",        "request app-open",    "request interstitial", "initialized"};
    // Must come before the comparison, which copies expected.size() entries from order and would
    // read past its end if fewer had arrived. Only the beginning is compared, so later events may
    // follow freely.
    ASSERT_GE(order.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + expected.size()), expected);
    // The positions 3 and 1 are those of "configuration" and "request banner" in the expected list
    // above. They hold only because that order has just been checked, and must move with it.
    EXPECT_EQ(g.capture->events[3]["test-devices"], Json::array({"SIMULATOR", ads::testDeviceId()}));
    EXPECT_EQ(g.capture->events[3]["child-directed"], "unspecified");
    EXPECT_EQ(g.capture->events[1]["keywords"], Json::array({ads::requestKeyword()}));
    EXPECT_TRUE(ads::Mediation::hasUserConsent());
    EXPECT_TRUE(ads::Mediation::isAgeRestrictedUser());
    EXPECT_EQ(g.log.count("Initialization complete."), 1);
}

TEST(AdController, TheOtherMembersCloseAndRewardAsTheirRowsSay) {
    Game g(Options{{"ads.duration", "1"}}, storeMoney300);
    g.launch();
    int bannerLoaded = 0, opened = 0, closed = 0;
    g.ads().OnAdLoadedEvent.addListener([&] { ++bannerLoaded; });
    g.ads().OnAdOpeningEvent.addListener([&] { ++opened; });
    g.ads().OnAdClosedEvent.addListener([&] { ++closed; });
    // Loads the start scene a second time. The controller survives that load, so the three
    // listeners stay attached and the start-up requests are not repeated, which is why the banner
    // still loads only once.
    g.toLevel();
    EXPECT_EQ(bannerLoaded, 1);
    EXPECT_EQ(opened, 1) << "the splash ad";
    EXPECT_EQ(closed, 1);
    // The interstitial's close asks for the next one at once, which destroys the closed one.
    const int interstitials = g.capture->count("request", "interstitial");
    g.ads().Adinter();
    EXPECT_EQ(g.log.count("FIRST ADDDDDD"), 1);
    g.until([] { return !ads::showing(); });
    g.frames(1);
    EXPECT_EQ(g.capture->count("request", "interstitial"), interstitials + 1);
    // Nothing can be shown at this moment: the replacement has only just been requested and has
    // not loaded.
    EXPECT_FALSE(g.ads().interstitialAd->canShowAd());
    EXPECT_EQ(closed, 2);
    // The rewarded interstitial pays nothing.
    g.ads().ShowRewardedInterstitialAd();
    EXPECT_EQ(g.log.count("Rewarded Interstitial ad is not ready yet."), 1);
    // This format is not loaded at start-up, hence the "not ready" line above. 0.6 s is enough for
    // the load, and the later 3 s covers the one-second ad with its reward and close. The service
    // reports a reward of 10, yet the stored money must stay at 300.
    g.ads().RequestAndLoadRewardedInterstitialAd();
    g.wait(0.6);
    g.ads().ShowRewardedInterstitialAd();
    g.wait(3);
    EXPECT_EQ(g.capture->count("reward", "rewarded-interstitial"), 1);
    EXPECT_EQ(g.log.count("Rewarded interstitial granded a reward: 10"), 1);
    EXPECT_EQ(game::saved::read(game::saved::Money), 300);
    EXPECT_EQ(closed, 3);
    // The ad inspector: its close changes nothing, with or without an error.
    g.ads().OpenAdInspector();
    // No frame runs between the two calls, so each must take its outcome from the option as it
    // stood at the call: the first still reports success although the error is set before the next
    // frame.
    ASSERT_EQ(lv::sdk::setOption("ads.inspector-error", "no inspector here"), "");
    g.ads().OpenAdInspector();
    g.frames(1);
    EXPECT_EQ(g.log.count("Ad inspector opened successfully."), 1);
    EXPECT_EQ(g.log.count("Ad inspector failed to open with error: no inspector here"), 1);
}

// The flag works as a one-time pass. An ad shown by the game sets it to 1; the first return to the
// foreground finds 1, shows nothing and clears it to 0; the second return finds 0 and shows the
// app-open ad, leaving the flag at 0.
TEST(AdController, AReturnAfterAStartedAdShowsNoAppOpenAdAndTheNextReturnDoes) {
    Game g(Options{{"ads.duration", "1"}});
    g.toLevel(); // the splash ad was shown: flag is 1
    EXPECT_EQ(g.ads().flag, 1);
    g.engine.setBackground(true);
    g.frames(1);
    EXPECT_TRUE(g.log.contains("App State is Background", lv::LogLevel::Info));
    g.engine.setBackground(false);
    g.frames(2);
    EXPECT_TRUE(g.log.contains("App State is Foreground", lv::LogLevel::Info));
    EXPECT_FALSE(g.shown());
    EXPECT_EQ(g.ads().flag, 0);

    // Both changes happen without a frame between them, and this must still count as a full trip
    // to the background and back.
    g.engine.setBackground(true);
    g.engine.setBackground(false);
    g.frames(2);
    EXPECT_EQ(g.shown(), ads::Format::AppOpen);
    EXPECT_EQ(g.ads().flag, 0);
    const int requests = g.capture->count("request", "app-open");
    Game::command("ad close");
    g.frames(2);
    EXPECT_EQ(g.capture->count("request", "app-open"), requests + 1) << "the next one is requested on close";
}

TEST(AdController, AnAppOpenAdFourHoursOldIsNeverShown) {
    Game g;
    g.toLevel();
    // Cleared so that the ad's age is the only thing left that can hold it back; the splash ad had
    // set it to 1.
    g.ads().flag = 0;
    // Moves the device clock by 14401 s without running a frame, so no countdown or other game
    // timer advances with it.
    lv::sdk::DeviceClock::advance(4 * 3600 + 1);
    const int requests = g.capture->count("request", "app-open");
    g.engine.setBackground(true);
    g.engine.setBackground(false);
    g.frames(2);
    EXPECT_FALSE(g.shown());
    EXPECT_EQ(g.ads().flag, 0);
    EXPECT_EQ(g.capture->count("request", "app-open"), requests) << "no new one is requested";
}

// Notes the device clock when the app-open ad loads.
struct AppOpenLoadClock : lv::EventSink {
    // The age limit counts from the moment of loading, which the test cannot know beforehand. The
    // clock is read inside write(), while the "loaded" event is being delivered, so the time is
    // exact enough to test the limit to a millisecond.
    std::vector<double> loadedAt;
    void write(const Json& event) override {
        if (event["kind"] == "ads" && event.value("event", "") == "loaded" &&
            event.value("format", "") == "app-open")
            loadedAt.push_back(lv::sdk::DeviceClock::now());
    }
};

TEST(AdController, AnAppOpenAdIsShownUntilItIsFourHoursOldAndNotFromThen) {
    Game g;
    auto clock = std::make_shared<AppOpenLoadClock>();
    lv::Events::addSink(clock);
    g.toLevel();
    lv::Events::removeSink(clock);
    // With more than one load it would be unclear which ad the four hours belong to.
    ASSERT_EQ(clock->loadedAt.size(), 1u);
    const double fourHours = clock->loadedAt[0] + 4 * 3600;
    // The limit is 14400 s after loading and is itself excluded: at 14399.999 s the ad is
    // available, at 14400 s it no longer is.
    lv::sdk::DeviceClock::set(fourHours - 0.001);
    EXPECT_TRUE(g.ads().IsAppOpenAdAvailable());
    lv::sdk::DeviceClock::set(fourHours);
    EXPECT_FALSE(g.ads().IsAppOpenAdAvailable()) << "exactly four hours old";

    // Turns the clock back to one second short of the limit, so the same ad counts as fresh again,
    // and this time goes through the real return to the foreground instead of the query alone.
    lv::sdk::DeviceClock::set(fourHours - 1);
    g.ads().flag = 0;
    g.engine.setBackground(true);
    g.engine.setBackground(false);
    g.frames(2);
    EXPECT_EQ(g.shown(), ads::Format::AppOpen) << "a second short of four hours";
}

TEST(AdController, ShowInterstitialAdWithNothingLoadedStillSetsFlag) {
    Game g(Options{{"ads.interstitial.fill", "off"}});
    g.toLevel();
    // Cleared first, so the 1 read below can only come from ShowInterstitialAd. The call sets the
    // flag before knowing whether an ad appears, and the price is that the next return shows no
    // app-open ad either.
    g.ads().flag = 0;
    g.ads().ShowInterstitialAd();
    EXPECT_EQ(g.ads().flag, 1);
    g.frames(1);
    EXPECT_FALSE(g.shown());
    g.engine.setBackground(true);
    g.engine.setBackground(false);
    g.frames(2);
    EXPECT_FALSE(g.shown()) << "the app-open ad is not shown after the game's own ad";
}

TEST(AdController, OfflinePathsLogAndHideTheirPanels) {
    Game g;
    g.toLevel();
    // Only now, so the interstitial was loaded while still online. That is why it can be shown
    // below in spite of the connection message.
    g.offline();
    // The interstitial: shown, and still the message and the overlay hidden.
    g.ads().rewadnonpop->setActive(true);
    g.ads().ShowInterstitialAd();
    EXPECT_EQ(g.log.count("Error. Check internet connection!"), 1);
    EXPECT_FALSE(g.ads().rewadnonpop->activeSelf());
    g.frames(1);
    EXPECT_EQ(g.shown(), ads::Format::Interstitial);
    Game::command("ad close");
    // The rewarded ad: the notice for 0.9 s, and the request is still made and fails.
    const int failed = g.capture->count("load-failed", "rewarded");
    g.ads().ShowRewardedAd();
    EXPECT_EQ(g.log.count("Error. Check internet connection!"), 2);
    EXPECT_FALSE(g.ads().rewadnonpop->activeSelf());
    EXPECT_TRUE(g.ads().Noadpop->activeSelf());
    // The two waits close in on the 0.9 s: the notice is still up after 0.85 s and gone after 0.95
    // s.
    g.wait(0.85);
    EXPECT_TRUE(g.ads().Noadpop->activeSelf());
    g.wait(0.1);
    EXPECT_FALSE(g.ads().Noadpop->activeSelf());
    EXPECT_EQ(g.capture->count("load-failed", "rewarded"), failed + 1);
}

TEST(AdController, OnlyOneControllerAndOneAnalyticsFacadeAfterAnySceneLoads) {
    Game g;
    g.toLevel();
    // The start scene, which makes the services, comes three times, twice in direct succession.
    // The other entries check that leaving it never loses them.
    for (int index : {Shop, 0, Level, Consent, 0, 0, Level}) {
        SCOPED_TRACE(index);
        g.load(index);
        g.frames(3);
        EXPECT_EQ(g.engine.findObjectsOfType<GoogleAdMobController>(true).size(), 1u);
        EXPECT_EQ(g.engine.findObjectsOfType<gameanalytics>(true).size(), 1u);
        EXPECT_NE(GoogleAdMobController::Instance.get(), nullptr);
    }
    EXPECT_EQ(g.capture->count("create", "banner"), 1) << "start-up ran once";
}

TEST(AdController, TheConsentSceneStoresTheAnswerAndReturnsWhereItCameFrom) {
    Game g;
    g.toLevel();
    g.ads().LoadUmpScene();
    g.frames(2);
    EXPECT_EQ(g.engine.activeScene().name, "GoogleUmpScene");
    ASSERT_EQ(lv::Actions::run("ConsentScreen.Decline", {}), "");
    g.frames(2);
    EXPECT_EQ(g.engine.activeScene().buildIndex, Level);
    EXPECT_EQ(game::saved::read(game::saved::AdConsent), 0);
    EXPECT_FALSE(ads::Mediation::hasUserConsent());
}

// The second LoadUmpScene is called while the consent scene is already active. If it noted the
// active scene as the way back, every answer would return to the consent scene instead of the
// level.
TEST(AdController, LoadUmpSceneFromTheConsentSceneKeepsTheWayBackForEveryAnswer) {
    Game g;
    g.toLevel();
    const std::pair<const char*, std::function<void()>> answers[] = {
        {"Agree", [] { ASSERT_EQ(lv::Actions::run("ConsentScreen.Agree", {}), ""); }},
        {"Decline", [] { ASSERT_EQ(lv::Actions::run("ConsentScreen.Decline", {}), ""); }},
        {"Escape", [&g] { g.engine.input().keyDown(lv::Key::Escape); }},
    };
    for (const auto& [name, answer] : answers) {
        SCOPED_TRACE(name);
        g.ads().LoadUmpScene();
        g.frames(2);
        ASSERT_EQ(g.engine.activeScene().name, "GoogleUmpScene");
        g.ads().LoadUmpScene(); // again, from the consent scene itself
        g.frames(2);
        ASSERT_EQ(g.engine.activeScene().name, "GoogleUmpScene");
        answer();
        g.frames(1);
        g.engine.input().keyUp(lv::Key::Escape);
        g.frames(2);
        EXPECT_EQ(g.engine.activeScene().buildIndex, Level) << "back where it came from";
    }
    // Depends on the order of the table: Decline comes just before Escape and stores 0, so a 0
    // here shows that Escape wrote nothing.
    EXPECT_EQ(game::saved::read(game::saved::AdConsent), 0) << "Escape leaves the last answer";
}

// ---------------------------------------------------------------- the splash flow and the start scene

TEST(StartScene, OnlineTheSplashAdClosedBefore14sLoadsTheLevelAndTheWaitNeverShowsIt) {
    Game g;
    g.launch();
    g.until([&] { return g.shown().has_value(); });
    ASSERT_EQ(ads::showing()->slot, "splash");
    EXPECT_TRUE(g.named("b")->activeSelf());
    EXPECT_FALSE(g.named("a")->activeSelf());
    EXPECT_TRUE(g.named("LAD")->activeSelf());
    Game::command("ad close");
    g.frames(3);
    EXPECT_EQ(g.engine.activeScene().buildIndex, Level);
    EXPECT_EQ(g.log.count("Splash ad opening."), 1) << "subscribed after its show, its opened event arrives";
    // Runs well past the 14 s limit for the splash ad. A wait that was still alive would log "not
    // ready" or load the level again, and both are ruled out below.
    g.wait(16);
    EXPECT_EQ(g.log.count("Splash ad is not ready yet."), 0)
        << "ShowSplashAd was not called from the start scene";
    EXPECT_EQ(g.loads, (std::vector<int>{0, Level}));
}

TEST(StartScene, OfflineGoesToTheLevelAtOnceAndStillMarksTheSplash) {
    Game g;
    g.offline();
    g.launch();
    g.until([&] { return g.log.contains("gameanalytic splash", lv::LogLevel::Info); });
    // The frame of the first record with exactly this text, or -1 if there is none. Equal frames
    // show that the offline path marks the splash without any wait after the connection message.
    const auto frameOf = [&](const std::string& text) {
        for (const lv::LogRecord& r : g.log.records())
            if (r.text == text) return r.frame;
        return std::int64_t{-1};
    };
    EXPECT_EQ(frameOf("Error. Check internet connection!"), frameOf("gameanalytic splash"));
    EXPECT_EQ(g.capture->count("request", "interstitial"), 2) << "start-up's and the splash's";
    g.frames(1);
    EXPECT_EQ(g.engine.activeScene().buildIndex, Level);
}

TEST(StartScene, ASplashNotLoadedAt14sGoesToTheLevelAndALateOneIsDestroyedUnshown) {
    // A latency of 20 s outlasts the 14 s wait, so the ad arrives about 6 s after the start scene
    // has given up, when the level is already in play.
    Game g(Options{{"ads.splash.latency", "20"}});
    g.launch();
    g.until([&] { return g.engine.activeScene().buildIndex == Level; });
    EXPECT_EQ(g.log.count("Splash ad is not ready yet."), 1);
    g.until([&] {
        return g.log.contains("Splash ad loaded after the start scene was left: destroyed unshown.",
                              lv::LogLevel::Info);
    });
    g.frames(2);
    EXPECT_FALSE(g.shown());
    EXPECT_EQ(g.loads, (std::vector<int>{0, Level})) << "the level in play is kept";
}

TEST(StartScene, ASplashStillOnScreenAt14sIsLeftUnderAndItsCloseKeepsTheLevel) {
    // With this option the ad stays up until it is told to close, so it outlasts the 14 s. By then
    // the controller has already destroyed its own hold on the ad while it is still on screen; the
    // late close must not load the level a second time.
    Game g(Options{{"ads.wait", "on"}});
    g.launch();
    g.until([&] { return g.engine.activeScene().buildIndex == Level; });
    EXPECT_TRUE(ads::showing().has_value() && ads::showing()->slot == "splash");
    EXPECT_EQ(g.capture->count("destroy", "interstitial"), 1);
    Game::command("ad close");
    g.frames(3);
    EXPECT_TRUE(g.log.contains("Splash ad ended after the start scene was left", lv::LogLevel::Info));
    EXPECT_EQ(g.loads, (std::vector<int>{0, Level}));
}

TEST(StartScene, StartingTwiceMakesTwoRequestsAndEachWaitEnds) {
    Game g(Options{{"ads.splash.latency", "30"}});
    g.launch();
    ASSERT_EQ(lv::Actions::run("start.starting", {}), "");
    ASSERT_EQ(lv::Actions::run("start.starting", {}), "");
    // Five seconds take in the automatic start at 2 s. autoStart looks at whether the title screen
    // is still active, and the first starting has hidden it, so no third request follows.
    g.wait(5);
    int splashRequests = 0;
    for (const Json& e : g.capture->events)
        if (e["event"] == "request" && e["unit"] == ads::unitId("splash")) ++splashRequests;
    EXPECT_EQ(splashRequests, 2) << "the timed start found the screen already left";
    // 5 + 9.1 = 14.1 s, just past the end of both waits. Each logs its own line, but together they
    // load the level only once.
    g.wait(9.1);
    EXPECT_EQ(g.log.count("Splash ad is not ready yet."), 2);
    g.frames(2);
    EXPECT_EQ(g.loads, (std::vector<int>{0, Level}));
}

TEST(StartScene, TheRunOnceFlagsLogOnceOnAFreshInstall) {
    Game g;
    g.launch();
    // Between the 1.5 s in which the bar fills and the 2 s after which the game starts by itself,
    // so the full bar and its text can still be read on the title screen.
    g.wait(1.6); // the loading bar has filled
    EXPECT_EQ(g.log.count("First Time Opening"), 2);
    EXPECT_EQ(game::saved::read(game::saved::FirstTimeOpening), 0);
    EXPECT_EQ(game::saved::read(game::saved::FirstTimeOpenings), 0);
    EXPECT_EQ(g.named("LoadingText")->getComponent<lv::Text>()->text, "100.00%");
    // The second pass through the same start-up finds both stored flags at 0, so the count of log
    // lines stays at 2.
    g.load(0);
    g.wait(1.6);
    EXPECT_EQ(g.log.count("First Time Opening"), 2);
}

// ---------------------------------------------------------------- rewards

TEST(AdRewards, TheLevelRewardPays200AfterItsTwoDelaysAndIsNotCountedTowardTheWin) {
    Game g(Options{{"ads.duration", "1"}}, storeMoney300);
    g.toLevel();
    GameManager& game = *GameManager::Instance;
    game.OpenUpgradePanel();
    g.frames(1);
    UpgradeManager& panel = *UpgradeManager::Instance;
    EXPECT_FALSE(panel.capacityBtn->interactable) << "300 is short of 400";
    ASSERT_EQ(lv::Actions::run("GameManager.watchad", {}), "");
    EXPECT_TRUE(g.ads().rewadnonpop->activeSelf());
    g.until([] { return ads::showing().has_value(); });
    EXPECT_EQ(g.shown(), ads::Format::Rewarded);
    EXPECT_TRUE(g.log.contains("firstload rewad", lv::LogLevel::Info));
    Game::command("ad finish");
    g.frames(1); // the reward and the close arrive
    EXPECT_FALSE(g.ads().rewadnonpop->activeSelf());
    // The waits add up from the close: "videos" is absent at 0.45 s and present at 0.55 s, the
    // money is unchanged at 1.65 s and paid at 1.8 s. Changing either delay in the controller
    // moves these brackets.
    g.wait(0.45);
    EXPECT_FALSE(g.log.contains("videos", lv::LogLevel::Info));
    g.wait(0.1);
    EXPECT_TRUE(g.log.contains("videos", lv::LogLevel::Info));
    g.wait(1.1);
    EXPECT_EQ(game.moneyCount, 300);
    g.wait(0.15);
    EXPECT_EQ(game.moneyCount, 500);
    EXPECT_EQ(game.moneytext->text, "500");
    EXPECT_EQ(game::saved::read(game::saved::Money), 500);
    // The reward raises the wallet but not this second count, which is how it stays out of the
    // progress toward the win.
    EXPECT_EQ(game.tempMoneyCount, 0);
    EXPECT_TRUE(panel.capacityBtn->interactable) << "the buttons are refreshed";
}

// A wallet that only counts what it is paid.
struct CountingPayee : lv::Behaviour<CountingPayee>, RewardPayee {
    int paid = 0;
    // Adds up instead of storing the last amount, so a reward paid twice would show as double.
    void PayReward(int amount) override { paid += amount; }
};

TEST(AdRewards, ARewardGoesToThePayeeOfItsTypeElseToAnyLivePayeeElseToTheStoredMoney) {
    Game g(Options{{"ads.duration", "1"}}, storeMoney300);
    g.toLevel();
    GameManager& game = *GameManager::Instance;
    lv::GameObject& holder = g.engine.createObject("Payee");
    CountingPayee& other = holder.addComponent<CountingPayee>();
    GoogleAdMobController::RegisterPayee(GoogleAdMobController::ShopRewardType, other);
    // Plays one rewarded ad of the given type from request to payment. The 2 s at the end cover
    // both delays before the money arrives.
    auto reward = [&](const char* type) {
        g.ads().rewardType = type;
        g.ads().ShowRewardedAd();
        g.until([] { return ads::showing().has_value(); });
        Game::command("ad finish");
        g.wait(2);
    };
    reward(GoogleAdMobController::ShopRewardType);
    EXPECT_EQ(other.paid, GoogleAdMobController::ShopReward);
    EXPECT_EQ(game.moneyCount, 300) << "the level's payee is not the shop's";
    reward(GoogleAdMobController::LevelRewardType);
    EXPECT_EQ(other.paid, GoogleAdMobController::ShopReward);
    EXPECT_EQ(game.moneyCount, 300 + GoogleAdMobController::LevelReward);

    // Removes the payee registered for the shop's type without unregistering it. The next shop
    // reward must pass over the dead entry and go to the level: the wallet runs from 300 to 500
    // and then to 1000.
    g.engine.destroy(holder);
    g.frames(1);
    reward(GoogleAdMobController::ShopRewardType);
    EXPECT_EQ(game.moneyCount, 300 + GoogleAdMobController::LevelReward + GoogleAdMobController::ShopReward)
        << "with no shop, the live level takes the shop's reward";

    g.load(Consent); // no payee in play
    const int stored = game::saved::read(game::saved::Money);
    reward(GoogleAdMobController::LevelRewardType);
    EXPECT_EQ(game::saved::read(game::saved::Money), stored + GoogleAdMobController::LevelReward);
    // Zero means nothing is left waiting, so a payee that appears later cannot be paid the same
    // reward again.
    EXPECT_EQ(game::saved::read(game::saved::PendingReward), 0);
}

// Both requests load and both reach the step that shows an ad, but only one is shown and the other
// attempt fails. The wallet ends at 300 + 200 = 500, not 700.
TEST(AdRewards, TwoRequestsBeforeEitherLoadsGiveOneReward) {
    Game g(Options{{"ads.duration", "1"}}, storeMoney300);
    g.toLevel();
    g.ads().rewardType = GoogleAdMobController::LevelRewardType;
    g.ads().ShowRewardedAd();
    g.ads().ShowRewardedAd();
    g.wait(4);
    EXPECT_EQ(g.capture->count("request", "rewarded"), 2);
    EXPECT_EQ(g.log.count("firstload rewad"), 2);
    EXPECT_EQ(g.capture->count("reward", "rewarded"), 1);
    EXPECT_EQ(g.capture->count("failed-to-show", "rewarded"), 1);
    EXPECT_EQ(game::saved::read(game::saved::Money), 500);
}

TEST(AdRewards, TheShopRewardAdds500ToWhatABuyLeft) {
    Game g(Options{{"ads.duration", "1"}}, [](lv::PrefsStore& p) { p.setInt("Money", 6000); });
    g.toLevel();
    g.load(Shop);
    RingSelection& shop = *RingSelection::Instance;
    shop.OnClickLock(*shop.locks[1]);
    // 6000 less the skin's price of 5000. The reward then has to build on this 1000; paid onto a
    // balance remembered from before the purchase it would give 6500.
    EXPECT_EQ(game::saved::read(game::saved::Money), 1000);
    ASSERT_EQ(lv::Actions::run("RingSelection.increementMoney", {}), "");
    g.until([] { return ads::showing().has_value(); });
    Game::command("ad finish");
    g.wait(2);
    EXPECT_EQ(shop.moneyCount, 1500);
    EXPECT_EQ(shop.moneytext->text, "1500");
    EXPECT_EQ(game::saved::read(game::saved::Money), 1500);
}

TEST(AdRewards, LeavingTheSceneInsideEitherDelayStillCreditsTheStoredMoney) {
    struct Case {
        double leaveAfter; // seconds after the reward
        int scene;
        int money; // the stored money after the payment
    };
    // 0.2 s falls in the first delay and 0.9 s in the second. The shop brings a live wallet to pay
    // into, while the consent scene has none and the money must go straight to storage.
    const Case cases[] = {{0.2, Shop, 500}, {0.9, Shop, 500}, {0.2, Consent, 500}, {0.9, Consent, 500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{:f} s to scene {}", c.leaveAfter, c.scene));
        Game g(Options{{"ads.duration", "1"}}, storeMoney300);
        g.toLevel();
        ASSERT_EQ(lv::Actions::run("GameManager.watchad", {}), "");
        g.until([] { return ads::showing().has_value(); });
        Game::command("ad finish");
        g.frames(1);
        g.wait(c.leaveAfter);
        g.engine.loadScene(c.scene);
        g.wait(2);
        EXPECT_EQ(game::saved::read(game::saved::Money), c.money);
        if (c.scene == Shop) {
            // The shop opened before the payment came, so its label must be updated by the payment
            // itself and not just by reading the stored money on opening.
            EXPECT_EQ(RingSelection::Instance->moneytext->text, std::to_string(c.money)) << "the live wallet";
        }
    }
}

TEST(AdRewards, AGamePausedWhileTheAdShowsIsResumedOnCloseAndPaid) {
    Game g(Options{{"ads.duration", "1"}}, storeMoney300);
    g.toLevel();
    ASSERT_EQ(lv::Actions::run("GameManager.watchad", {}), "");
    g.until([] { return ads::showing().has_value(); });
    // Stops game time while the ad is on screen. The close has to set the scale back to 1, and the
    // usual delays and payment then follow.
    lv::Time::setTimeScale(0);
    Game::command("ad finish");
    g.frames(2);
    EXPECT_EQ(lv::Time::timeScale(), 1.0f);
    g.wait(2);
    EXPECT_EQ(game::saved::read(game::saved::Money), 500);
}

TEST(AdRewards, AFailedOrEmptyRewardedLoadHidesTheFetchingOverlay) {
    // Two ways to end without an ad: a load that finds none and a load that fails with an error.
    // No ad is shown, so no close event can take the overlay down and the load result has to do
    // it.
    const std::pair<const char*, const char*> cases[] = {{"ads.rewarded.fill", "off"},
                                                         {"ads.rewarded.load-error", "boom"}};
    for (const auto& [name, value] : cases) {
        SCOPED_TRACE(name);
        Game g(Options{{name, value}});
        g.toLevel();
        g.ads().ShowRewardedAd();
        EXPECT_TRUE(g.ads().rewadnonpop->activeSelf());
        g.wait(0.6);
        EXPECT_FALSE(g.ads().rewadnonpop->activeSelf());
    }
}

TEST(AdRewards, SecondloadAt14_8sGivesUpTheNewestAdAlreadyShown) {
    Game g(Options{{"ads.duration", "0.1"}});
    g.toLevel();
    g.ads().ShowRewardedAd();
    g.until([&] { return g.ads().rewardedAd != nullptr; }); // loaded; its firstload waits 0.2 s
    g.ads().ShowRewardedAd(); // one is held and showable; the newer one is shown when it loads
    // The two waits close in on 14.8 s from the second request: nothing is destroyed at 14.7 s,
    // and one ad is at 14.85 s. At 0.1 s each, the ads themselves were over long before.
    g.wait(14.7);
    EXPECT_EQ(g.capture->count("destroy", "rewarded"), 0);
    EXPECT_TRUE(g.ads().rewardedAd && !g.ads().rewardedAd->canShowAd());
    // Raised by hand, since the overlay had no other reason to be up this late; finding it hidden
    // below shows that the late step takes it down.
    g.ads().rewadnonpop->setActive(true);
    g.wait(0.15);
    EXPECT_EQ(g.capture->count("destroy", "rewarded"), 1);
    EXPECT_FALSE(g.ads().rewadnonpop->activeSelf());
    EXPECT_FALSE(g.log.contains("secondload rewad", lv::LogLevel::Info));
}

// ---------------------------------------------------------------- the ad timer

struct Timer : Game {
    Timer() : Game(Options{{"ads.duration", "1"}}) {
        toLevel();
        until([] { return !ads::showing(); });
        ads().Timebasepop(); // a fresh countdown 0.5 s on
        // Ends when the panel appears, with nothing yet taken off the 50. The tests that compare
        // the remaining time exactly rely on this.
        until([&] { return ads().reviveUI->activeSelf(); });
    }
    std::string text() const { return ads().txtTimer->text; }
    float fill() const { return ads().reviveCoverImg->fillAmount(); }
};

TEST(AdTimer, CountsFrom50WithTheNoticeAt5AndShowsTheInterstitialAfter0) {
    Timer t;
    t.frames(1);
    EXPECT_EQ(t.text(), "50");
    EXPECT_EQ(t.fill(), 1.0f);
    t.until([&] { return t.text() == "6"; });
    EXPECT_FALSE(t.ads().timpop->activeSelf());
    t.until([&] { return t.text() == "5"; }, 1);
    EXPECT_TRUE(t.ads().timpop->activeSelf());
    EXPECT_NEAR(t.fill(), 1.0f, 0.11f);
    // Reaching zero and showing the ad are two separate frames: the dial first shows "0" with no
    // ad, and the interstitial comes in the next one.
    t.until([&] { return t.ads().countdownRemaining() <= 0; });
    EXPECT_EQ(t.text(), "0");
    EXPECT_FALSE(t.shown());
    t.frames(1);
    EXPECT_EQ(t.shown(), ads::Format::Interstitial);
    EXPECT_FALSE(t.ads().reviveUI->activeSelf());
    EXPECT_FALSE(t.ads().timpop->activeSelf());
    EXPECT_EQ(t.ads().flag, 1);
    // Just over the 0.5 s after which the countdown starts again by itself.
    t.wait(0.52);
    EXPECT_TRUE(t.ads().reviveUI->activeSelf());
    t.frames(1);
    EXPECT_EQ(t.text(), "50") << "a fresh countdown";
}

// Halves go to the even number: 49.5 shows 50 and 48.5 shows 48.
TEST(AdTimer, AnExactHalfRoundsToTheEvenNumber) {
    Timer t;
    // The remaining times are 49.5, 48.5, 48 and 47.5. The last rounds up and the second down,
    // which tells this rule from always rounding one way. All are exact in binary, so comparing
    // them for equality is sound.
    const std::pair<double, const char*> steps[] = {{0.5, "50"}, {1.0, "48"}, {0.5, "48"}, {0.5, "48"}};
    double remaining = 50;
    for (const auto& [step, text] : steps) {
        remaining -= step;
        SCOPED_TRACE(remaining);
        t.engine.step(step);
        EXPECT_EQ(t.ads().countdownRemaining(), static_cast<float>(remaining));
        EXPECT_EQ(t.text(), text);
    }
}

TEST(AdTimer, TheNoticeCountsDownWithTheDial) {
    Timer t;
    const lv::Text* words = t.ads().timpop->getComponentInChildren<lv::Text>(true);
    ASSERT_NE(words, nullptr);
    const std::pair<const char*, const char*> steps[] = {
        {"5", "An ad starts in 5 seconds"}, {"4", "An ad starts in 4 seconds"},
        {"3", "An ad starts in 3 seconds"}, {"2", "An ad starts in 2 seconds"},
        {"1", "An ad starts in 1 second"},  {"0", "An ad starts now"}};
    for (const auto& [dial, notice] : steps) {
        t.until([&] { return t.text() == dial; });
        // Needed because until() gives up silently; without it the wrong notice would be blamed
        // for a dial number that never came.
        ASSERT_EQ(t.text(), dial);
        EXPECT_TRUE(t.ads().timpop->activeSelf());
        EXPECT_EQ(words->text, notice);
    }
}

TEST(AdTimer, TimebasepopRestartsItFrom50) {
    Timer t;
    t.wait(20);
    EXPECT_EQ(t.text(), "30");
    t.ads().Timebasepop();
    t.frames(1);
    // The old countdown stops at once, and the new one begins only when the panel returns, from 50
    // and not from the 30 it had reached.
    EXPECT_FALSE(t.ads().countdownRunning());
    t.until([&] { return t.ads().reviveUI->activeSelf(); });
    t.frames(1);
    EXPECT_EQ(t.text(), "50");
}

TEST(AdTimer, AFrameBelowMinusHalfChangesNeitherTextNorFill) {
    Timer t;
    t.until([&] { return t.ads().countdownRemaining() < 0.3f; });
    const std::string text = t.text();
    const float fill = t.fill();
    // One long frame takes a remainder below 0.3 to below -0.7. Rounded, that would put -1 on the
    // dial, so such a frame must leave the last text and fill as they were.
    t.engine.step(1.0); // remaining falls below -0.5
    EXPECT_LT(t.ads().countdownRemaining(), -0.5f);
    EXPECT_EQ(t.text(), text);
    EXPECT_EQ(t.fill(), fill);
}

TEST(AdTimer, HidingThePanelStopsTheCountdown) {
    Timer t;
    t.wait(3);
    t.ads().reviveUI->setActive(false);
    t.frames(1);
    EXPECT_FALSE(t.ads().countdownRunning());
    const std::string text = t.text();
    // Longer than a whole countdown of 50 s, so one still running unseen would have shown its
    // interstitial by now.
    t.wait(60);
    EXPECT_EQ(t.text(), text);
    EXPECT_FALSE(t.shown());
}

} // namespace
