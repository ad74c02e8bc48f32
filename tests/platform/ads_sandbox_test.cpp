// The ads sandbox (suite AdsSandbox).
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/core.h"
#include "platform/core/events.h"
#include "platform/sdk/ads/ads.h"
#include "platform/sdk/sdk.h"
#include "tests/support/event_capture.h"
#include "tests/support/json_lines.h"
#include "tests/support/temp_dir.h"

using Json = nlohmann::ordered_json;
namespace sdk = lv::sdk;
namespace ads = lv::sdk::ads;

namespace {

// Keeps to records of the "ads" kind by way of its base, so a test can clear events and then take
// index 0 as the first ad record that follows.
struct AdsCapture : lvtest::KindCapture {
    AdsCapture() : KindCapture("ads") {}
    // Reduces the records to their "event" field, in arrival order, so that one comparison checks
    // both which events came and their sequence. The lookup is on a const value and adds nothing,
    // so each record has to carry that field.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const Json& e : events)
            out.push_back(e["event"].get<std::string>());
        return out;
    }
};

// Everything an ad tells, in order, as "<what>".
struct Journal {
    // One list for all the handlers of an ad, because the tests compare the order across different
    // kinds of event.
    std::vector<std::string> heard;
    // The handlers keep a pointer to this journal, so it must stay at its address for as long as a
    // watched ad can still deliver events. Tests therefore make it a local and pass it by
    // reference.
    void watch(ads::FullScreenAd& ad) {
        ad.OnAdFullScreenContentOpened += [this] { heard.push_back("opened"); };
        ad.OnAdFullScreenContentClosed += [this] { heard.push_back("closed"); };
        ad.OnAdImpressionRecorded += [this] { heard.push_back("impression"); };
        ad.OnAdClicked += [this] { heard.push_back("clicked"); };
        // The message goes into the entry, since the refusals to show differ only in their text.
        ad.OnAdFullScreenContentFailed +=
            [this](const ads::AdError& e) { heard.push_back("failed: " + e.message); };
        ad.OnAdPaid += [this](const ads::AdValue& v) { heard.push_back(fmt::format("paid {}", v.value)); };
    }
};

// Gives each test its own folder and engine, with the SDK opened on them. Time passes only when a
// test steps the engine, so latencies and countdowns can be checked to the frame without real
// waiting.
struct AdsSandbox : ::testing::Test {
    lvtest::TempDir dir{"lv-ads"};
    lv::Engine engine;
    std::shared_ptr<AdsCapture> capture = std::make_shared<AdsCapture>();
    void SetUp() override {
        // An empty string means success here and for the options and commands below. The latency
        // of 0.5 s puts a load's answer 30 frames after the request, which the waits in the tests
        // count on.
        ASSERT_EQ(sdk::open(engine, {dir.path(), {{"ads.latency", "0.5"}}, 0}), "");
        // Added after the opening, so whatever opening records does not shift the indexes the
        // tests use.
        lv::Events::addSink(capture);
        engine.step();
    }
    // The sink goes first, so closing adds nothing to the capture, and the SDK is closed while the
    // engine and folder it was opened with still exist.
    void TearDown() override {
        lv::Events::removeSink(capture);
        sdk::close();
    }
    // Turns seconds into whole frames at 60 a second: 0.25 gives 15 and 2.1 gives 126. Rounding
    // instead of truncating keeps a product that falls just below a whole number from losing a
    // frame.
    void seconds(double s) { engine.run(static_cast<int>(std::lround(s * 60))); }

    template <class T> struct Load {
        // Needed beside ad and error because a load without fill answers with no ad and no
        // message, which would otherwise look like a load still pending.
        bool called = false;
        std::shared_ptr<T> ad;
        std::optional<ads::AdError> error;
        // The frame in which the callback ran, for measuring the latency against the frame of the
        // request.
        std::int64_t frame = 0;
    };
    // Starts an interstitial load and runs until its callback (at most 10 s).
    Load<ads::InterstitialAd> loadInterstitial(const std::string& unit) {
        // Shared with the callback and not a plain local, because the loop below can give up after
        // 600 steps; a late callback then still writes to live memory.
        auto result = std::make_shared<Load<ads::InterstitialAd>>();
        ads::InterstitialAd::load(unit, {{"kw"}}, [result](auto ad, const auto& error) {
            result->called = true;
            result->ad = ad;
            result->error = error;
            result->frame = lv::Time::frameCount();
        });
        EXPECT_FALSE(result->called) << "never inside the load";
        for (int i = 0; i < 600 && !result->called; ++i)
            engine.step();
        // Returns a copy whose ad pointer shares ownership, so the ad lives on with the caller. If
        // the steps ran out, called is still false and ad is null.
        return *result;
    }
    // An interstitial loaded as loadInterstitial does, heard by journal from then on.
    std::shared_ptr<ads::InterstitialAd> loadWatched(const std::string& unit, Journal& journal) {
        // The ad is null when the load failed or timed out. The null is passed on for the caller
        // to assert, and the journal is then left unattached.
        auto ad = loadInterstitial(unit).ad;
        if (ad) journal.watch(*ad);
        return ad;
    }
    // The callback writes to a local by reference, so the answer has to come within the 60 frames
    // run here. With the fixture's latency it comes after 30; a test that sets other options must
    // keep the latency below one second.
    std::shared_ptr<ads::RewardedAd> loadRewarded() {
        std::shared_ptr<ads::RewardedAd> out;
        ads::RewardedAd::load(ads::unitId("rewarded"), {}, [&](auto ad, const auto&) { out = ad; });
        seconds(1);
        return out;
    }
};

} // namespace

TEST_F(AdsSandbox, ALoadArrivesThroughTheQueueAfterItsLatencyAndIsRecorded) {
    // Read before the request, as the load helper steps the engine itself.
    const std::int64_t asked = engine.clock().frameCount;
    auto load = loadInterstitial(ads::unitId("interstitial"));
    ASSERT_TRUE(load.called);
    ASSERT_TRUE(load.ad);
    EXPECT_FALSE(load.error);
    EXPECT_EQ(load.frame - asked, 30) << "0.5 s at 60 frames a second";
    EXPECT_TRUE(load.ad->canShowAd());
    EXPECT_EQ(load.ad->adUnitId(), ads::unitId("interstitial"));
    EXPECT_EQ(capture->names(), (std::vector<std::string>{"request", "loaded"}));
    EXPECT_EQ(capture->events[0]["format"], "interstitial");
    EXPECT_EQ(capture->events[0]["keywords"], Json::array({"kw"}));
    // The log file lies in the folder given at opening and holds the same two records as the event
    // stream.
    const auto file = lvtest::readJsonLines(dir / "ads.jsonl");
    ASSERT_EQ(file.size(), 2u);
    EXPECT_EQ(file[1]["event"], "loaded");
    // The id ties the line in the file to the ad object the caller received.
    EXPECT_EQ(file[1]["ad"], load.ad->id());
}

TEST_F(AdsSandbox, FillErrorsAndOfflineAreSetByOptionsAndTheEngine) {
    // One row: the options to set, the network state, and the outcome expected from an
    // interstitial load.
    struct Case {
        std::vector<std::pair<std::string, std::string>> options;
        bool offline;
        bool filled;
        std::string error; // empty: none
        const char* event;
    };
    // The rows also fix the precedence: an option naming the slot beats the general one, so
    // "ads.fill" off with "ads.interstitial.fill" on still loads. An option for the splash slot
    // leaves the interstitial alone.
    const Case cases[] = {
        {{}, false, true, "", "loaded"},
        {{{"ads.fill", "off"}}, false, false, "", "no-fill"},
        {{{"ads.load-error", "Request timed out."}}, false, false, "Request timed out.", "load-failed"},
        {{}, true, false, "Network error: the device is offline.", "load-failed"},
        {{{"ads.fill", "off"}, {"ads.interstitial.fill", "on"}}, false, true, "", "loaded"},
        {{{"ads.interstitial.load-error", "Bad unit."}}, false, false, "Bad unit.", "load-failed"},
        {{{"ads.splash.load-error", "Bad unit."}}, false, true, "", "loaded"}, // another slot
    };
    for (const Case& c : cases) {
        // Options outlast a load, so without this the "off" of the second row would still hold in
        // the third.
        sdk::resetOptions();
        for (const auto& [name, value] : c.options)
            ASSERT_EQ(sdk::setOption(name, value), "");
        // Set in both directions for each row, because reachability belongs to the engine and
        // resetting the options does not bring the network back after the offline row.
        engine.setReachability(c.offline ? lv::NetworkReachability::NotReachable
                                         : lv::NetworkReachability::ViaLocalArea);
        // Leaves exactly two records per row, the request at index 0 and its outcome at index 1.
        capture->events.clear();
        auto load = loadInterstitial(ads::unitId("interstitial"));
        ASSERT_TRUE(load.called);
        EXPECT_EQ(static_cast<bool>(load.ad), c.filled) << c.event;
        // Absence of an error is compared as an empty text, which is how the no-fill row differs
        // from the failing ones.
        EXPECT_EQ(load.error ? load.error->message : "", c.error);
        ASSERT_EQ(capture->events.size(), 2u);
        EXPECT_EQ(capture->events[1]["event"], c.event);
    }
}

TEST_F(AdsSandbox, ALoadsOutcomeIsDecidedWhenItCompletesSoGoingOfflineDuringItFailsIt) {
    struct Case {
        bool offlineAtRequest, offlineAtEnd;
        const char* event;
    };
    // The second row starts offline and must still load, which shows that the state at the request
    // plays no part.
    const Case cases[] = {{false, true, "load-failed"}, {true, false, "loaded"}, {false, false, "loaded"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        auto reach = [&](bool offline) {
            engine.setReachability(offline ? lv::NetworkReachability::NotReachable
                                           : lv::NetworkReachability::ViaLocalArea);
        };
        reach(c.offlineAtRequest);
        capture->events.clear();
        // An unset optional never equals a string, so a callback that did not come fails the
        // comparison even where "" is expected.
        std::optional<std::string> interstitial, banner; // "" filled, else the error
        ads::InterstitialAd::load(ads::unitId("interstitial"), {}, [&](auto ad, const auto& error) {
            interstitial = ad ? "" : error ? error->message : "no fill";
        });
        ads::BannerView view(ads::unitId("banner"), ads::AdSize::banner(), ads::AdPosition::Bottom);
        view.OnBannerAdLoaded += [&] { banner = ""; };
        view.OnBannerAdLoadFailed += [&](const ads::AdError& e) { banner = e.message; };
        view.loadAd({});
        // 15 of the 30 frames of latency, so both loads are still pending when the network
        // changes.
        seconds(0.25);
        reach(c.offlineAtEnd);
        // Another 30 frames make 45 in all, past the end of both loads.
        seconds(0.5);
        const std::string expected = c.offlineAtEnd ? "Network error: the device is offline." : "";
        EXPECT_EQ(interstitial, expected);
        EXPECT_EQ(banner, expected);
        const auto names = capture->names();
        // Interstitial and banner must share the same outcome, hence a count of two for the one
        // event name.
        EXPECT_EQ(std::count(names.begin(), names.end(), c.event), 2) << "both loads, in the record too";
    }
}

// Showing has two halves: the overlay is up as soon as show returns, while the ad's events wait in
// the queue for the next step. That gap is what lets a listener added after show hear everything.
TEST_F(AdsSandbox, ShowTellsOpenedImpressionAndPaidLaterEvenToListenersAddedAfterShow) {
    auto load = loadInterstitial(ads::unitId("splash"));
    ASSERT_TRUE(load.ad);
    Journal journal;
    load.ad->show(); // shown from the load callback's frame before anything listens, as the splash is
    journal.watch(*load.ad);
    EXPECT_TRUE(journal.heard.empty());
    ASSERT_TRUE(ads::showing());
    EXPECT_EQ(ads::showing()->slot, "splash");
    // An ad is good for one showing, and it is used up at the call, not when "opened" is
    // delivered.
    EXPECT_FALSE(load.ad->canShowAd());
    engine.step();
    // All three arrive in a single step, in this order.
    EXPECT_EQ(journal.heard, (std::vector<std::string>{"opened", "impression", "paid 1000"}));
}

TEST_F(AdsSandbox, ASecondShowOrAShowAfterDestroyFailsToShow) {
    Journal a, b;
    auto shown = loadWatched(ads::unitId("interstitial"), a);
    auto destroyed = loadWatched(ads::unitId("interstitial"), b);
    ASSERT_TRUE(shown && destroyed);
    // A full round of show and close, so the later refusal comes from the ad being used up and not
    // from an overlay still in the way.
    shown->show();
    engine.step();
    EXPECT_EQ(sdk::runCommand("ad close"), "");
    engine.step();
    shown->show();
    // Destroyed before it was ever shown, which gives a different message from the ad that was
    // already shown.
    destroyed->destroy();
    EXPECT_FALSE(destroyed->canShowAd());
    destroyed->show();
    // Neither refused call may put up an overlay; the failures themselves are delivered by the
    // step that follows.
    EXPECT_FALSE(ads::showing());
    engine.step();
    EXPECT_EQ(a.heard.back(), "failed: The ad has already been shown.");
    EXPECT_EQ(b.heard, std::vector<std::string>{"failed: The ad has been destroyed."});
    // Looking at the last entry alone would miss a second opening, so the openings are counted
    // over the whole journal.
    EXPECT_EQ(std::count(a.heard.begin(), a.heard.end(), "opened"), 1);
}

TEST_F(AdsSandbox, DestroyingAShownAdLeavesItOnScreenAndItsCloseStillArrives) {
    Journal journal;
    auto ad = loadWatched(ads::unitId("interstitial"), journal);
    ASSERT_TRUE(ad);
    ad->show();
    // Comes before the step, while the events of show are still queued, so destroying may neither
    // take down the overlay nor cut off the listeners.
    ad->destroy();
    engine.step();
    ASSERT_TRUE(ads::showing());
    EXPECT_EQ(sdk::runCommand("ad close"), "");
    // The overlay goes inside the command; "closed" follows in the next step.
    EXPECT_FALSE(ads::showing());
    engine.step();
    EXPECT_EQ(journal.heard.back(), "closed");
}

TEST_F(AdsSandbox, FinishPaysThenClosesAndCloseEarlyPaysNothing) {
    // A fraction, so an amount cut to a whole number would show; {:f} prints it with six decimals
    // as 12.500000.
    ASSERT_EQ(sdk::setOption("ads.reward-amount", "12.5"), "");
    // Each command gets a freshly loaded ad, since an ad can be shown only once.
    for (const char* command : {"ad finish", "ad close"}) {
        auto ad = loadRewarded();
        ASSERT_TRUE(ad);
        std::vector<std::string> heard;
        // Writes to the same list as the reward callback, so the list shows that the reward comes
        // before "closed".
        ad->OnAdFullScreenContentClosed += [&] { heard.push_back("closed"); };
        ad->show([&](const ads::Reward& reward) {
            heard.push_back(fmt::format("reward {:f}", reward.amount));
            EXPECT_TRUE(!ads::showing()) << "the overlay is gone when the reward arrives";
        });
        engine.step();
        ASSERT_TRUE(ads::showing() && ads::showing()->rewarded);
        EXPECT_EQ(sdk::runCommand(command), "");
        EXPECT_TRUE(heard.empty()) << "not inside the command";
        engine.step();
        if (std::string(command) == "ad finish")
            EXPECT_EQ(heard, (std::vector<std::string>{"reward 12.500000", "closed"}));
        else
            EXPECT_EQ(heard, std::vector<std::string>{"closed"});
    }
}

TEST_F(AdsSandbox, TheCountdownEndsTheAdAsWatchedUnlessItWaitsForTheCommands) {
    // Two seconds are 120 frames of countdown.
    ASSERT_EQ(sdk::setOption("ads.duration", "2"), "");
    auto ad = loadRewarded();
    ASSERT_TRUE(ad);
    int rewards = 0;
    ad->show([&](const ads::Reward&) { ++rewards; });
    seconds(1);
    ASSERT_TRUE(ads::showing());
    // The tolerance allows for rounding in a countdown that advances by sixtieths of a second.
    EXPECT_NEAR(ads::showing()->remaining, 1, 1e-6);
    // The scale stays at 0 for the rest of this test, so the second load and its countdown must
    // run without game time as well.
    lv::Time::setTimeScale(0); // a paused game does not stop the ad
    // 66 frames against the 60 left, which leaves a few for the queued reward to arrive.
    seconds(1.1);
    EXPECT_FALSE(ads::showing());
    EXPECT_EQ(rewards, 1);

    // With waiting on, the end of the countdown no longer takes the ad down; it stays until a
    // command ends it.
    ASSERT_EQ(sdk::setOption("ads.wait", "on"), "");
    ad = loadRewarded();
    ASSERT_TRUE(ad);
    ad->show([&](const ads::Reward&) { ++rewards; });
    seconds(5);
    ASSERT_TRUE(ads::showing());
    // Five seconds into a two-second ad the remainder stands at 0 and has not gone negative.
    EXPECT_EQ(ads::showing()->remaining, 0);
    EXPECT_TRUE(ads::showing()->waitsForEnd);
    EXPECT_EQ(sdk::runCommand("ad finish"), "");
    engine.step();
    // The counter runs over both ads: one reward from the countdown, one from the command.
    EXPECT_EQ(rewards, 2);
}

TEST_F(AdsSandbox, AdCloseAfterTheCountdownEndsTheAdAsWatchedAndBeforeItEarly) {
    ASSERT_EQ(sdk::setOption("ads.wait", "on"), "");
    ASSERT_EQ(sdk::setOption("ads.duration", "2"), "");
    struct Case {
        const char* command;
        double after; // seconds of the ad before the command
        bool watched;
    };
    // With a duration of 2 s the end lies at frame 120: 1.9 s is frame 114, so closing counts as
    // early, while 2.1 s is frame 126 and counts as watched. "ad finish" counts as watched at any
    // point, as after 1 s.
    const Case cases[] = {{"ad close", 1.9, false},
                          {"ad close", 2.1, true},
                          {"ad close", 30, true},
                          {"ad finish", 1, true},
                          {"ad finish", 2.1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} after {:f}", c.command, c.after));
        auto ad = loadRewarded();
        ASSERT_TRUE(ad);
        int rewards = 0;
        ad->show([&](const ads::Reward&) { ++rewards; });
        seconds(c.after);
        ASSERT_TRUE(ads::showing()) << "it waits for the command";
        // Drops the records of loading and showing, so the last one checked below comes from the
        // command.
        capture->events.clear();
        EXPECT_EQ(sdk::runCommand(c.command), "");
        EXPECT_FALSE(ads::showing());
        engine.step();
        EXPECT_EQ(rewards, c.watched ? 1 : 0);
        ASSERT_FALSE(capture->events.empty());
        EXPECT_EQ(capture->events.back()["event"], "closed");
        // The record has to agree with the reward: watched is true exactly where one was paid.
        EXPECT_EQ(capture->events.back()["watched"], c.watched);
    }
}

TEST_F(AdsSandbox, AShowErrorFailsToShowAndOneAdShowsAtATime) {
    Journal a, b;
    auto first = loadWatched(ads::unitId("interstitial"), a);
    auto second = loadWatched(ads::unitId("app-open"), b);
    ASSERT_TRUE(first && second);
    first->show();
    // Both calls fall in the same frame, so the refusal rests on the overlay that the first call
    // put up at once, not on a delivered "opened".
    second->show();
    engine.step();
    EXPECT_EQ(b.heard, std::vector<std::string>{"failed: Another full-screen ad is showing."});
    EXPECT_TRUE(second->canShowAd()) << "it may show later";
    // This frees the screen inside the command, so the second ad can be tried without a step in
    // between, and the only thing to stop it is the option set next.
    EXPECT_EQ(sdk::runCommand("ad close"), "");
    ASSERT_EQ(sdk::setOption("ads.app-open.show-error", "Internal error."), "");
    second->show();
    engine.step();
    EXPECT_EQ(b.heard.back(), "failed: Internal error.");
    EXPECT_FALSE(ads::showing());
}

TEST_F(AdsSandbox, InitInspectorAppStateConsentAndConfigurationComeThroughTheQueue) {
    std::vector<std::string> heard;
    // Called first, because the test expects the configuration as record 0.
    ads::setRequestConfiguration(
        {ads::TagForChildDirectedTreatment::Unspecified, {ads::SimulatorDeviceId, ads::testDeviceId()}});
    ads::setiOSAppPauseOnBackground(true);
    ads::initialize([&](const ads::InitializationStatus&) { heard.push_back("initialized"); });
    ads::Mediation::setHasUserConsent(true);
    ads::Mediation::setIsAgeRestrictedUser(true);
    ads::AppStateEventNotifier::subscribe([&](ads::AppState state) {
        heard.push_back(std::string("state ") + ads::appStateName(state));
        // Queued from inside a state handler, so it must run in a later step and not within the
        // change of state.
        ads::MobileAdsEventExecutor::executeInUpdate([&] { heard.push_back("executed"); });
    });
    ASSERT_EQ(sdk::setOption("ads.inspector-error", "Inspector unavailable."), "");
    ads::openAdInspector([&](const std::optional<ads::AdError>& error) {
        heard.push_back("inspector " + (error ? error->message : std::string("ok")));
    });
    EXPECT_TRUE(heard.empty());
    engine.setBackground(true);
    EXPECT_EQ(heard, std::vector<std::string>{"state Background"}) << "told inside the change";
    // Delivers in the order of queuing: initialization, then the inspector's answer, then the work
    // queued by the state handler, which was added last.
    engine.step();
    engine.setBackground(false);
    engine.step();
    EXPECT_EQ(heard,
              (std::vector<std::string>{"state Background", "initialized", "inspector Inspector unavailable.",
                                        "executed", "state Foreground", "executed"}));
    EXPECT_TRUE(ads::Mediation::hasUserConsent());
    EXPECT_TRUE(ads::Mediation::isAgeRestrictedUser());
    ASSERT_FALSE(capture->events.empty());
    EXPECT_EQ(capture->events[0]["event"], "configuration");
    EXPECT_EQ(capture->events[0]["child-directed"], "unspecified");
    EXPECT_EQ(capture->events[0]["test-devices"], Json::array({"SIMULATOR", ads::testDeviceId()}));
}

TEST_F(AdsSandbox, ABannerLoadsIsPlacedAtTheBottomOpensClosesAndGoesWithDestroy) {
    ads::BannerView banner(ads::unitId("banner"), ads::AdSize::banner(), ads::AdPosition::Bottom);
    std::vector<std::string> heard;
    banner.OnBannerAdLoaded += [&] { heard.push_back("loaded"); };
    banner.OnAdPaid += [&](const ads::AdValue&) { heard.push_back("paid"); };
    banner.OnAdFullScreenContentOpened += [&] { heard.push_back("opened"); };
    banner.OnAdFullScreenContentClosed += [&] { heard.push_back("closed"); };
    // A banner takes no room on the screen until a load has filled it.
    EXPECT_TRUE(ads::banners().empty());
    banner.loadAd({});
    seconds(1);
    ASSERT_EQ(ads::banners().size(), 1u);
    const ads::BannerPlacement p = ads::banners()[0];
    // Bottom placement gives 0, so y is measured up from the lower edge.
    EXPECT_EQ(p.y, 0);
    EXPECT_EQ(p.width, 480); // 320 of 360 across a 540-pixel screen
    // The scale is 540 / 360 = 1.5, so a height of 50 becomes 75.
    EXPECT_EQ(p.height, 75);
    // Centred: (540 - 480) / 2 = 30.
    EXPECT_EQ(p.x, 30);
    EXPECT_EQ(sdk::runCommand("ad banner open"), "");
    // A banner that is already open refuses a second opening with a message, and the list below
    // shows that no second "opened" comes of it.
    EXPECT_NE(sdk::runCommand("ad banner open"), "");
    EXPECT_EQ(sdk::runCommand("ad banner close"), "");
    engine.step();
    EXPECT_EQ(heard, (std::vector<std::string>{"loaded", "paid", "opened", "closed"}));
    banner.destroy();
    // The placement goes with the call itself, without waiting for a step.
    EXPECT_TRUE(ads::banners().empty());

    ads::BannerView offline(ads::unitId("banner"), ads::AdSize::banner(), ads::AdPosition::Top);
    std::string failure;
    offline.OnBannerAdLoadFailed += [&](const ads::AdError& e) { failure = e.message; };
    engine.setReachability(lv::NetworkReachability::NotReachable);
    offline.loadAd({});
    seconds(1);
    EXPECT_EQ(failure, "Network error: the device is offline.");
    // A failed load leaves no empty placement behind.
    EXPECT_TRUE(ads::banners().empty());
}

TEST_F(AdsSandbox, ABannerDestroyedBeforeItsLoadEndsHearsNothing) {
    bool heard = false;
    {
        auto banner = std::make_unique<ads::BannerView>(ads::unitId("banner"), ads::AdSize::banner(),
                                                        ads::AdPosition::Bottom);
        banner->OnBannerAdLoaded += [&] { heard = true; };
        banner->loadAd({});
    } // gone while loading
    // Twice the latency, so the answer would have come by now. The flag lives outside the block,
    // so a stray call would set it and not write to a dead variable.
    seconds(1);
    EXPECT_FALSE(heard);
}

TEST_F(AdsSandbox, TheSameCallsGiveTheSameEvents) {
    // Reopens the SDK on the same engine and folder, plays one rewarded ad to its end and returns
    // the records without their stamps. Every other field must then be equal from one opening to
    // the next.
    auto run = [&] {
        sdk::close();
        EXPECT_EQ(sdk::open(engine, {dir.path(), {}, 0}), "");
        capture->events.clear();
        auto ad = loadRewarded();
        ad->show([](const ads::Reward&) {});
        seconds(6);
        std::vector<Json> out;
        // A copy, so the erasing leaves the captured records as they were.
        for (Json e : capture->events) {
            // The engine runs on between the two passes, so frame and time differ by nature.
            e.erase("frame");
            e.erase("t");
            out.push_back(e);
        }
        return out;
    };
    const auto first = run();
    EXPECT_EQ(run(), first);
    // Guards against a hollow match: two runs that both stopped short of the end would be equal
    // too.
    EXPECT_EQ(first.back()["event"], "closed");
}
