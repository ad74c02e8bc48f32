#include "notifications/onesignalnotifications.h"

#include "platform/sdk/notifications/notifications.h"

namespace Push = lv::sdk::notifications::Push;

void onesignalnotifications::start() {
    engine().dontDestroyOnLoad(gameObject());
    Push::initialize(Push::appIdSetting());
}
