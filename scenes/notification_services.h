// The reminder and the push service, for the start scene: the reminder is renewed at each load of
// that scene; the push component is made only when none is alive and then survives scene loads.
#pragma once

#include "platform/core/core.h"

namespace game::scenes {

void addNotificationServices(lv::Scene& scene);

} // namespace game::scenes
