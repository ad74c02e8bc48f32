#include "app/session.h"

#include "platform/sdk/analytics/analytics.h"

namespace app {

void Session::step() {
    engine_.step();
    lv::sdk::EventAnalytics::waitForPendingChecks();
    input_.frameStepped();
}

} // namespace app
