/*
 * Only a pause into the background syncs; any other does nothing.
 */
#include "platform/prefs/sync_system.h"

#include "platform/prefs/prefs.h"

namespace lv {

void PrefsSyncSystem::applicationPaused(bool background) {
    if (background) Prefs::sync();
}

} // namespace lv
