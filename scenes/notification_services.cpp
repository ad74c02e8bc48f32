/*
 * Adds one object per service to the scene, skipping the push object when the engine-wide search
 * already finds its component.
 */
#include "scenes/notification_services.h"

#include "notifications/notification.h"
#include "notifications/onesignalnotifications.h"

namespace game::scenes {

void addNotificationServices(lv::Scene& scene) {
    scene.create("Notification").addComponent<notification>();
    if (!scene.engine().findObjectOfType<onesignalnotifications>(true))
        scene.create("OneSignal").addComponent<onesignalnotifications>();
}

} // namespace game::scenes
