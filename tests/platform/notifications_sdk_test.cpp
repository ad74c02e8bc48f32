// Local notifications and push (suite NotificationsSdk).
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/core.h"
#include "platform/core/events.h"
#include "platform/sdk/notifications/notifications.h"
#include "platform/sdk/sdk.h"
#include "tests/support/event_capture.h"
#include "tests/support/json_lines.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_file.h"

using Json = nlohmann::ordered_json;
namespace sdk = lv::sdk;
namespace note = lv::sdk::notifications;

namespace {

// Times here are whole seconds, far below the range where a double loses integers, so sums such as
// Start + 6 * Hour are exact. That is why the restart test may compare a reloaded fire time with
// EXPECT_EQ, and why the cast to an integer in open loses nothing.
constexpr double Start = 1800000000; // a device time
constexpr double Hour = 3600;

// Every test gets a folder of its own, and the service is already open at Start when the test body
// begins. A test plays the next run of the game by closing the service and calling open again with
// a later device time on the same folder.
struct NotificationsSdk : ::testing::Test {
    lvtest::TempDir dir{"lv-notify"};
    lv::Engine engine;
    std::shared_ptr<lvtest::KindCapture> capture = std::make_shared<lvtest::KindCapture>("notification");
    // The sink goes in before the service opens, because opening can itself deliver due reminders
    // and those events must be captured too.
    void SetUp() override {
        lv::Events::addSink(capture);
        open(Start);
    }
    // Closing comes before the sink is removed. Some tests have closed the service themselves by
    // now, so a second close has to be harmless.
    void TearDown() override {
        sdk::close();
        lv::Events::removeSink(capture);
    }
    // A failing ASSERT in a helper leaves just the helper: the test that called it is marked as
    // failed but goes on running.
    void open(double deviceTime) {
        ASSERT_EQ(sdk::open(engine, {dir.path(),
                                     {{"notifications.desktop", "off"}},
                                     static_cast<std::int64_t>(deviceTime)}),
                  "");
    }
    // The fire time is the one thing that varies. Title and text are fixed because the delivery
    // test looks for the log line built from them.
    static note::Notification reminder(double fireTime) {
        note::Notification n;
        n.title = "Lawnvale";
        n.text = "Come back and mow.";
        n.smallIcon = "icon_small";
        n.largeIcon = "icon_large";
        n.fireTime = fireTime;
        n.showTimestamp = true;
        return n;
    }
    // The sends in this suite name this channel, so it is registered first. Registering also
    // writes the notifications file, which the damaged-file test relies on.
    static void registerDefault() {
        note::NotificationChannel c;
        c.id = "channel_id";
        c.name = "Default Channel";
        c.description = "Generic notifications";
        note::registerChannel(c);
    }
    std::filesystem::path file() const { return dir / "notifications.json"; }
};

} // namespace

TEST_F(NotificationsSdk, APendingReminderSurvivesARestartAndIdsGoOn) {
    registerDefault();
    const int id = note::sendNotification(reminder(Start + 6 * Hour), "channel_id");
    EXPECT_EQ(note::checkScheduledNotificationStatus(id), note::Status::Scheduled);
    // Once the send has returned, the data must be under its final name with no temporary file
    // left beside it.
    EXPECT_FALSE(std::filesystem::exists(dir / "notifications.json.tmp"));
    sdk::close();
    // One hour in, the reminder due at six hours is still pending, so this open must load it
    // without delivering it.
    open(Start + Hour);
    ASSERT_EQ(note::held().size(), 1u);
    EXPECT_EQ(note::held()[0].id, id);
    EXPECT_EQ(note::held()[0].notification.text, "Come back and mow.");
    EXPECT_EQ(note::held()[0].notification.fireTime, Start + 6 * Hour);
    EXPECT_TRUE(note::held()[0].notification.showTimestamp);
    ASSERT_EQ(note::channels().size(), 1u);
    EXPECT_EQ(note::channels()[0].description, "Generic notifications");
    EXPECT_EQ(note::checkScheduledNotificationStatus(id), note::Status::Scheduled);
    // The id counter has to come back from the file as well. If it started over, the new reminder
    // could share an id with the one still held.
    EXPECT_GT(note::sendNotification(reminder(Start + 7 * Hour), "channel_id"), id);
}

TEST_F(NotificationsSdk, ADueReminderIsDeliveredAtTheNextRunAndLogged) {
    registerDefault();
    const int id = note::sendNotification(reminder(Start + 6 * Hour), "channel_id");
    sdk::close();
    lv::LogCapture log;
    // Sending has already produced events, so they are dropped here; what follows then comes from
    // the reopening alone.
    capture->events.clear();
    // The clock is now an hour past the fire time. No engine step follows, so the delivery must
    // happen inside the open itself.
    open(Start + 7 * Hour);
    EXPECT_TRUE(log.contains("Notification: Lawnvale: Come back and mow.", lv::LogLevel::Info));
    EXPECT_EQ(note::checkScheduledNotificationStatus(id), note::Status::Delivered);
    ASSERT_FALSE(capture->events.empty());
    EXPECT_EQ(capture->events[0]["call"], "deliver");
    EXPECT_EQ(capture->events[0]["id"], id);
    for (const Json& e : capture->events)
        EXPECT_FALSE(e.contains("fire-time")) << "device times stay out of the events";
    // Marked in the file: the next run does not deliver it again.
    sdk::close();
    // A second capture starts empty, so its count covers the third run and not the delivery
    // already logged in the second.
    lv::LogCapture again;
    open(Start + 8 * Hour);
    EXPECT_EQ(again.count("Notification: Lawnvale: Come back and mow."), 0);
    EXPECT_EQ(note::checkScheduledNotificationStatus(id), note::Status::Delivered);
}

TEST_F(NotificationsSdk, ADueReminderIsDeliveredDuringARunWhenTheDeviceClockPassesIt) {
    registerDefault();
    const int id = note::sendNotification(reminder(Start + 2), "channel_id");
    // With steps of a sixtieth of a second, 60 of them reach Start + 1, short of the fire time,
    // and 121 in total pass Start + 2 by one step. Another step length would need other counts.
    engine.run(60);
    EXPECT_EQ(note::checkScheduledNotificationStatus(id), note::Status::Scheduled);
    engine.run(61);
    EXPECT_EQ(note::checkScheduledNotificationStatus(id), note::Status::Delivered);
}

TEST_F(NotificationsSdk, TheTwoCancels) {
    registerDefault();
    // This fire time has already passed when the reminder is sent. Its status is read after a
    // step, so the test holds whether the send or the step delivers it.
    const int shown = note::sendNotification(reminder(Start - 1), "channel_id");
    const int pending = note::sendNotification(reminder(Start + Hour), "channel_id");
    engine.step();
    EXPECT_EQ(note::checkScheduledNotificationStatus(shown), note::Status::Delivered);
    note::cancelAllDisplayedNotifications();
    // The first cancel drops what has been delivered and leaves the pending reminder alone; the
    // second clears both kinds.
    EXPECT_EQ(note::checkScheduledNotificationStatus(shown), note::Status::Undetermined);
    EXPECT_EQ(note::checkScheduledNotificationStatus(pending), note::Status::Scheduled);
    note::cancelAllNotifications();
    EXPECT_TRUE(note::held().empty());
    sdk::close();
    // Two hours is past the pending reminder's fire time. Had the cancel changed memory alone,
    // this open would find the reminder in the file and deliver it.
    open(Start + 2 * Hour);
    EXPECT_TRUE(note::held().empty()) << "cancelled in the file too";
}

TEST_F(NotificationsSdk, TheStatusAnswerCanBeSet) {
    registerDefault();
    const int id = note::sendNotification(reminder(Start + Hour), "channel_id");
    // The reminder really is Scheduled the whole time and the first three answers merely cover
    // that up. "actual" comes last to show that the real state was left untouched beneath them.
    const std::pair<const char*, note::Status> cases[] = {{"unavailable", note::Status::Unavailable},
                                                          {"undetermined", note::Status::Undetermined},
                                                          {"delivered", note::Status::Delivered},
                                                          {"actual", note::Status::Scheduled}};
    for (const auto& [answer, status] : cases) {
        ASSERT_EQ(sdk::setOption("notifications.status", answer), "");
        EXPECT_EQ(note::checkScheduledNotificationStatus(id), status) << answer;
    }
    EXPECT_STREQ(note::statusName(note::Status::Undetermined), "Undetermined");
}

TEST_F(NotificationsSdk, ADamagedFileIsMovedAsideWithOneErrorLine) {
    registerDefault();
    note::sendNotification(reminder(Start + Hour), "channel_id");
    sdk::close();
    // Read after the close, this text holds one channel, one reminder with id 1, and a next id of
    // 2.
    const std::string good = lvtest::readText(file());
    // The edits depend on the file's exact spelling, spaces included. If a searched text is not
    // found, replace gets npos as its position and throws, so a change of file format stops the
    // test instead of silently testing an undamaged file.
    const std::string damages[] = {
        "",                                                                           // empty
        good.substr(0, good.size() / 2),                                              // torn
        "\x01\x02 not json",                                                          // noise
        "[]",                                                                         // the wrong shape
        std::string(good).replace(good.find("\"Lawnvale\""), 10, "42"),               // a wrong type
        std::string(good).replace(good.find("\"next-id\": 2"), 12, "\"next-id\": 1"), // an id past next-id
        std::string(good).replace(good.find("\"version\": 1"), 12, "\"version\": 9"),
    };
    for (const std::string& damaged : damages) {
        // Files set aside in earlier turns are removed, so that the count of one further down
        // belongs to this turn.
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            if (entry.path().filename().string().find(".corrupt-") != std::string::npos)
                std::filesystem::remove(entry.path());
        lvtest::writeText(file(), damaged);
        lv::LogCapture log;
        open(Start);
        EXPECT_EQ(log.count(lv::LogLevel::Error), 1) << damaged;
        EXPECT_TRUE(log.contains("notifications.json is damaged", lv::LogLevel::Error));
        // Nothing is salvaged, even where a single value is wrong and the rest of the reminder
        // would still parse.
        EXPECT_TRUE(note::held().empty());
        EXPECT_FALSE(std::filesystem::exists(file()));
        const std::vector<std::filesystem::path> aside = lvtest::movedAside(dir.path(), "notifications.json");
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(lvtest::readText(aside[0].string()), damaged) << "kept as it was";
        // The service goes on, and writes a good file again.
        registerDefault();
        EXPECT_TRUE(std::filesystem::exists(file()));
        // The service must be closed before the next turn writes its damage, since the file is
        // read on opening.
        sdk::close();
    }
}

TEST_F(NotificationsSdk, AFolderThatCannotBeWrittenGivesOneErrorLineAndKeepsTheRunsNotifications) {
    // SetUp opened the service on a writable folder; it has to be closed before it can be opened
    // on the blocked one.
    sdk::close();
    lvtest::writeText(dir / "blocker", ""); // a file where the folder would be
    lv::LogCapture log;
    ASSERT_EQ(sdk::open(engine, {dir / "blocker" / "sub",
                                 {{"notifications.desktop", "off"}},
                                 static_cast<std::int64_t>(Start)}),
              "");
    // Opening on such a folder may log errors of its own, so they are counted first and subtracted
    // below.
    const int errorsAtOpen = log.count(lv::LogLevel::Error);
    registerDefault();
    const int id = note::sendNotification(reminder(Start + Hour), "channel_id");
    note::sendNotification(reminder(Start + Hour), "channel_id");
    // The registration and the two sends each have something to save, yet the failure is reported
    // once and not per attempt.
    EXPECT_EQ(log.count(lv::LogLevel::Error) - errorsAtOpen, 1);
    EXPECT_TRUE(log.contains("Notifications: cannot write", lv::LogLevel::Error));
    EXPECT_EQ(note::checkScheduledNotificationStatus(id), note::Status::Scheduled);
}

TEST_F(NotificationsSdk, PushStartsOnlyWithAUuid) {
    EXPECT_TRUE(note::isUuid(note::Push::appIdSetting()));
    EXPECT_FALSE(note::Push::initialized());
    lv::LogCapture log;
    EXPECT_FALSE(note::Push::initialize("not-a-uuid"));
    EXPECT_TRUE(log.contains("Push: the application id \"not-a-uuid\" is not a UUID", lv::LogLevel::Error));
    EXPECT_FALSE(note::Push::initialized());
    EXPECT_TRUE(note::Push::initialize(note::Push::appIdSetting()));
    EXPECT_TRUE(note::Push::initialized());
    EXPECT_EQ(capture->events.back()["service"], "push");
    EXPECT_EQ(capture->events.back()["app-id"], note::Push::appIdSetting());
    // The option is strict about form: upper case digits and a UUID without its dashes are refused
    // as well as an empty text.
    for (const char* bad : {"6C61776E-7661-4C65-9000-000000000001", "6c61776e76614c659000000000000001", ""})
        EXPECT_NE(sdk::checkOption("push.app-id", bad), "") << bad;
    // The events are also written as JSON lines in the service's folder. They are read while the
    // service is still open, so they must reach the disk without waiting for the close.
    EXPECT_TRUE(lvtest::readJsonLines(dir / "notification.jsonl").size() >= 2);
}

TEST_F(NotificationsSdk, IdsWrapAtTheIntMaximumPastHeldOnesAndTheFileStaysReadable) {
    registerDefault();
    const int first = note::sendNotification(reminder(Start + Hour), "channel_id");
    ASSERT_EQ(first, 1);
    sdk::close();
    std::string text = lvtest::readText(file());
    // The counter is moved to the largest int by editing the file, which spares two billion sends.
    // Id 1 stays held.
    text.replace(text.find("\"next-id\": 2"), 12, "\"next-id\": 2147483647");
    lvtest::writeText(file(), text);
    lv::LogCapture log;
    open(Start);
    // This send takes 2147483647. The next one wraps to 1, finds it held and moves on to 2.
    const int last = note::sendNotification(reminder(Start + 2 * Hour), "channel_id");
    const int wrapped = note::sendNotification(reminder(Start + 3 * Hour), "channel_id");
    EXPECT_EQ(last, std::numeric_limits<int>::max());
    EXPECT_EQ(wrapped, 2) << "1 is still held";
    sdk::close();
    open(Start);
    // The saved file now holds id 2147483647 with a smaller next id, and must still be accepted.
    // The reader therefore cannot simply demand that held ids lie below the next id, although it
    // refuses a next id equal to a held one, as the damaged-file test shows.
    EXPECT_EQ(log.count(lv::LogLevel::Error), 0) << "the next run reads the file";
    ASSERT_EQ(note::held().size(), 3u);
    for (int id : {first, last, wrapped})
        EXPECT_EQ(note::checkScheduledNotificationStatus(id), note::Status::Scheduled) << id;
    // The counter went on from the wrapped value after the restart, so 3 follows 2.
    EXPECT_EQ(note::sendNotification(reminder(Start + 4 * Hour), "channel_id"), 3);
}
