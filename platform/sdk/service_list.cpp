// The one list of the outside services: each row is exported by its service's file. The order is the
// order they open, advance and close in, and the order of their options.
#include "platform/sdk/ads/ads.h"
#include "platform/sdk/analytics/analytics.h"
#include "platform/sdk/notifications/notifications.h"
#include "platform/sdk/services.h"

namespace lv::sdk {

std::span<const Service* const> serviceList() {
    static const Service* const list[] = {
        &EventAnalytics::service(), &ProgressionAnalytics::service(), &ads::service(),
        &notifications::service(),  &notifications::Push::service(),
    };
    return list;
}

} // namespace lv::sdk
