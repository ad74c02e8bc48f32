/*
 * Marks its object to outlive scene loads, then initialises push with the id from the setting.
 */
#include "notifications/onesignalnotifications.h"

#include "platform/sdk/notifications/notifications.h"

namespace game {

namespace Push = lv::sdk::notifications::Push;

void onesignalnotifications::start() {
    engine().dontDestroyOnLoad(gameObject());
    Push::initialize(Push::appIdSetting());
}

} // namespace game
