#include "app/session.h"

#include "platform/sdk/analytics/analytics.h"
#include "platform/ui/focus.h"
#include "platform/ui/immediate.h"

namespace app {

Session::Session(lv::Engine& engine) : engine_(engine), input_(engine.input()) {
    lv::ui::focus::enable(engine);
}

void Session::step() {
    engine_.step();
    lv::sdk::EventAnalytics::waitForPendingChecks();
    // The immediate-mode controls are laid out once a frame in every host, so a click on one lands
    // in the same frame with or without a window.
    lv::immediate::beginLayout();
    engine_.drawGui();
    input_.frameStepped();
    if (afterStep) afterStep();
}

} // namespace app
