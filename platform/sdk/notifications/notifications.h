// Local notifications and push, as local services of our own on the service layer (sdk.h).
//
// Local notifications: channels, notifications sent with a fire time on the device clock, a status per
// id and two cancels. What is pending is kept in <data>/notifications.json, written atomically, so a
// reminder survives a restart; a damaged file is moved aside (notifications.json.corrupt-<n>) with one
// error line. A notification whose fire time has come is delivered when the services open (the next
// run) or at the SDK point that passes it: it is shown through the desktop's notification service
// where one is present, else written to the log. Calls and deliveries are recorded on the
// "notification" channel (notification.jsonl).
//
// Options: notifications.status actual|unavailable|undetermined|delivered (what a status query
// answers; actual by default), notifications.desktop on|off (use the desktop's service when present),
// push.app-id (the push application id, a UUID: the game's, handed down at open as its default).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace lv::sdk {
struct Service;
}

namespace lv::sdk::notifications {

enum class Importance { None = 0, Min = 1, Low = 2, Default = 3, High = 4 };

struct NotificationChannel {
    std::string id;
    std::string name;
    std::string description;
    Importance importance = Importance::Default;
    bool canShowBadge = false;
    bool enableLights = false;
    bool enableVibration = false;
    std::vector<std::int64_t> vibrationPattern;
    bool canBypassDnd = false;
    int lockScreenVisibility = 0;
};

struct Notification {
    std::string title;
    std::string text;
    std::string smallIcon;
    std::string largeIcon;
    double fireTime = 0; // device clock, seconds since 1970
    bool showTimestamp = false;
    double repeatInterval = 0; // seconds; 0 for none
    std::string group;
    std::string sortKey;
    std::string intentData;
    int number = 0;
    bool shouldAutoCancel = false;
};

enum class Status { Unavailable, Undetermined, Scheduled, Delivered };
const char* statusName(Status status); // "Unavailable", "Undetermined", "Scheduled", "Delivered"

// A notification the service holds: scheduled (before its fire time) or delivered (shown, until it
// is cancelled).
struct Held {
    int id = 0;
    std::string channel;
    Notification notification;
    bool delivered = false;
};

void registerChannel(const NotificationChannel& channel);
std::vector<NotificationChannel> channels();
// Returns the new notification's id: from 1 up to the int maximum, then from 1 again, never one held.
// An unknown channel is logged as a warning and still sent.
int sendNotification(const Notification& notification, const std::string& channelId);
Status checkScheduledNotificationStatus(int id);
void cancelAllDisplayedNotifications(); // the delivered ones
void cancelAllNotifications();          // scheduled and delivered
std::vector<Held> held();               // in id order

// Push: starts the push service with the application id (the push.app-id setting); an id that is not
// a UUID gives one error line and the service stays off (push.cpp).
namespace Push {
std::string appIdSetting();
bool initialize(const std::string& appId);
bool initialized();
const Service& service(); // the push service's row: its option push.app-id
} // namespace Push

// For the service layer: load the file in dir (empty: keep nothing on disk) and deliver what is due,
// shown under appName; deliver what the device clock has reached; forget everything (the file
// stays); the service's row (its options notifications.status and notifications.desktop).
void open(const std::filesystem::path& dir, const std::string& appName = "");
void advance();
void close();
const Service& service();

bool isUuid(std::string_view text);

} // namespace lv::sdk::notifications
