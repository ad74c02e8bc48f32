// The local reminder and the push component in the start scene, on the notification services.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "notifications/notification.h"
#include "notifications/onesignalnotifications.h"
#include "platform/core/core.h"
#include "platform/core/events.h"
#include "platform/sdk/notifications/notifications.h"
#include "platform/sdk/sdk.h"
#include "scenes/notification_services.h"
#include "tests/support/event_capture.h"
#include "tests/support/temp_dir.h"

using namespace game;
using Json = nlohmann::ordered_json;
namespace sdk = lv::sdk;
namespace note = lv::sdk::notifications;

namespace {

constexpr double Start = 1800000000; // a device time
constexpr double Hour = 3600;

std::vector<note::Held> pending() {
    std::vector<note::Held> out;
    for (const note::Held& h : note::held())
        if (!h.delivered) out.push_back(h);
    return out;
}

// One run of the game after another on the same data folder: the start scene (the reminder and the
// push component) and an empty scene to move on to.
struct NotificationRuns : ::testing::Test {
    lvtest::TempDir dir{"lv-reminder"};
    lv::LogCapture log;
    std::unique_ptr<lv::Engine> engine;
    // The push service's calls.
    std::shared_ptr<lvtest::KindCapture> push = std::make_shared<lvtest::KindCapture>(
        "notification", lvtest::KindCapture::Fields{{"service", "push"}});

    void SetUp() override { lv::Events::addSink(push); }
    void TearDown() override {
        sdk::close();
        engine.reset();
        lv::Events::removeSink(push);
    }

    // A fresh run whose device clock starts at deviceTime; the start scene has run its first frames.
    void launch(double deviceTime, std::vector<std::pair<std::string, std::string>> options = {}) {
        sdk::close();
        engine.reset();
        engine = std::make_unique<lv::Engine>();
        engine->sceneList().add("Start", scenes::addNotificationServices);
        engine->sceneList().add("Level", [](lv::Scene& scene) { scene.create("Ground"); });
        options.insert(options.begin(), {"notifications.desktop", "off"});
        ASSERT_EQ(sdk::open(*engine, {dir.path(), options, static_cast<std::int64_t>(deviceTime)}), "");
        engine->loadScene(0);
        engine->run(2);
    }
    int pushComponents() const {
        return static_cast<int>(engine->findObjectsOfType<onesignalnotifications>(true).size());
    }
};

// The device clock runs with the frames, so fire times are a few frames past the start.
constexpr double FrameSlack = 0.5;

TEST_F(NotificationRuns, TwoStartsAnHourApartLeaveOneReminderDueSixHoursAfterTheSecond) {
    launch(Start);
    ASSERT_EQ(pending().size(), 1u);
    EXPECT_NEAR(pending()[0].notification.fireTime, Start + 6 * Hour, FrameSlack);

    launch(Start + Hour);
    const std::vector<note::Held> left = pending();
    ASSERT_EQ(note::held().size(), 1u);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_NEAR(left[0].notification.fireTime, Start + 7 * Hour, FrameSlack);
    const note::Notification& n = left[0].notification;
    EXPECT_EQ(left[0].channel, "channel_id");
    EXPECT_EQ(n.title, "Lawnvale");
    EXPECT_EQ(n.text, "Amazing Grass Cutting Game, Perfect field mowing simulator.");
    EXPECT_EQ(n.smallIcon, "icon_small");
    EXPECT_EQ(n.largeIcon, "icon_large");
    EXPECT_TRUE(n.showTimestamp);
    EXPECT_EQ(n.repeatInterval, 0);
    EXPECT_FALSE(n.shouldAutoCancel);

    const std::vector<note::NotificationChannel> channels = note::channels();
    ASSERT_EQ(channels.size(), 1u);
    EXPECT_EQ(channels[0].id, "channel_id");
    EXPECT_EQ(channels[0].name, "Default Channel");
    EXPECT_EQ(channels[0].description, "Generic notifications");
    EXPECT_EQ(channels[0].importance, note::Importance::Default);
    EXPECT_FALSE(channels[0].enableVibration);
}

TEST_F(NotificationRuns, AStatusOtherThanScheduledAddsOneReminderEachStart) {
    for (const char* answer : {"unavailable", "undetermined", "delivered"}) {
        SCOPED_TRACE(answer);
        std::filesystem::remove(dir / "notifications.json");
        for (int run = 0; run < 3; ++run)
            launch(Start + run * Hour, {{"notifications.status", answer}});
        const std::vector<note::Held> left = pending();
        ASSERT_EQ(left.size(), 3u);
        for (int run = 0; run < 3; ++run)
            EXPECT_NEAR(left[run].notification.fireTime, Start + (run + 6) * Hour, FrameSlack);
    }
}

TEST_F(NotificationRuns, ADisplayedReminderIsRemovedAtStart) {
    launch(Start);
    // Seven hours later the reminder has come due: the next run shows it, then the start removes it.
    // The status query answers unavailable, so no cancel of everything hides the removal.
    sdk::close();
    engine.reset();
    engine = std::make_unique<lv::Engine>();
    engine->sceneList().add("Start", scenes::addNotificationServices);
    ASSERT_EQ(sdk::open(*engine, {dir.path(),
                                  {{"notifications.desktop", "off"}, {"notifications.status", "unavailable"}},
                                  static_cast<std::int64_t>(Start + 7 * Hour)}),
              "");
    ASSERT_EQ(note::held().size(), 1u);
    EXPECT_TRUE(note::held()[0].delivered);
    EXPECT_TRUE(log.contains("Notification: Lawnvale: Amazing Grass Cutting Game", lv::LogLevel::Info));
    engine->loadScene(0);
    engine->run(2);
    const std::vector<note::Held> all = note::held();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_FALSE(all[0].delivered);
    EXPECT_NEAR(all[0].notification.fireTime, Start + 13 * Hour, FrameSlack);
}

TEST_F(NotificationRuns, ADamagedFileIsMovedAsideAndTheReminderIsSetAgain) {
    {
        std::ofstream out(dir / "notifications.json");
        out << "{\"version\": 1, \"next-id\": 4, \"channels\": [], \"notifications\": [{\"id\": ";
    }
    launch(Start);
    EXPECT_EQ(log.count(lv::LogLevel::Error), 1);
    EXPECT_TRUE(log.contains("is damaged", lv::LogLevel::Error));
    int aside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        if (entry.path().filename().string().starts_with("notifications.json.corrupt-")) ++aside;
    EXPECT_EQ(aside, 1);
    ASSERT_EQ(pending().size(), 1u);
    EXPECT_NEAR(pending()[0].notification.fireTime, Start + 6 * Hour, FrameSlack);

    // What the start wrote is whole: the next run reads it and keeps one reminder.
    launch(Start + Hour);
    EXPECT_EQ(log.count(lv::LogLevel::Error), 1);
    ASSERT_EQ(pending().size(), 1u);
    EXPECT_NEAR(pending()[0].notification.fireTime, Start + 7 * Hour, FrameSlack);
}

TEST_F(NotificationRuns, PushStartsOnceWithTheSettingAndSurvivesSceneLoads) {
    const std::string id = "0123abcd-4567-89ef-0123-456789abcdef";
    launch(Start, {{"push.app-id", id}});
    EXPECT_TRUE(note::Push::initialized());
    ASSERT_EQ(push->events.size(), 1u);
    EXPECT_EQ(push->events[0]["app-id"], id);
    EXPECT_EQ(push->events[0]["started"], true);

    engine->loadScene(1);
    engine->run(2);
    EXPECT_EQ(pushComponents(), 1);
    engine->loadScene(0); // back to the start scene: no second push component, no second start
    engine->run(2);
    EXPECT_EQ(pushComponents(), 1);
    EXPECT_EQ(push->events.size(), 1u);
}

TEST_F(NotificationRuns, PushStartsWithTheDefaultId) {
    launch(Start);
    ASSERT_EQ(push->events.size(), 1u);
    EXPECT_TRUE(note::isUuid(push->events[0]["app-id"].get<std::string>()));
    EXPECT_EQ(push->events[0]["app-id"], note::Push::appIdSetting());
}

} // namespace
