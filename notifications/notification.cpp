/*
 * Clears the displayed notifications, registers the channel, then sends one reminder through it.
 * The first send doubles as a probe: if its status reads Scheduled, everything pending is
 * cancelled and the same reminder is sent again, so repeated starts do not pile reminders up.
 */
#include "notifications/notification.h"

#include "platform/sdk/notifications/notifications.h"
#include "platform/sdk/sdk.h"

namespace game {

namespace Notifications = lv::sdk::notifications;

void notification::start() {
    Channel1();
}

void notification::Channel1() {
    Notifications::cancelAllDisplayedNotifications();

    Notifications::NotificationChannel channel;
    channel.id = ChannelId;
    channel.name = "Default Channel";
    channel.description = "Generic notifications";
    channel.importance = Notifications::Importance::Default;
    // Comes before the send, which refers to the channel by its id.
    Notifications::registerChannel(channel);

    Notifications::Notification reminder;
    reminder.title = "Lawnvale";
    reminder.text = "Amazing Grass Cutting Game, Perfect field mowing simulator.";
    reminder.smallIcon = "icon_small";
    reminder.largeIcon = "icon_large";
    // Counted from this start: one at 10:00 sets the reminder for 16:00.
    reminder.fireTime = lv::sdk::DeviceClock::now() + ReminderDelay;
    reminder.showTimestamp = true;

    const int id = Notifications::sendNotification(reminder, ChannelId);
    // Scheduled: the one just sent and every earlier reminder go, and one stays.
    if (Notifications::checkScheduledNotificationStatus(id) == Notifications::Status::Scheduled) {
        Notifications::cancelAllNotifications();
        Notifications::sendNotification(reminder, ChannelId);
    }
}

} // namespace game
