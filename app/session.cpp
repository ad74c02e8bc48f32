#include "app/session.h"

#include "platform/sdk/analytics/analytics.h"
#include "platform/sdk/sdk.h"
#include "platform/ui/focus.h"
#include "platform/ui/immediate.h"

namespace app {

Session::Session(lv::Engine& engine) : engine_(engine), input_(engine.input()) {
    lv::ui::focus::enable(engine);
}

void Session::step() {
    if (engine_.suspended()) {
        lv::sdk::DeviceClock::advance(engine_.clock().fixedDeltaTime);
        input_.frameStepped();
        if (afterStep) afterStep();
        return;
    }
    engine_.step();
    lv::sdk::EventAnalytics::waitForPendingChecks();
    // The immediate-mode controls are laid out once a frame in every host, so a click on one lands
    // in the same frame with or without a window.
    lv::immediate::beginLayout();
    engine_.drawGui();
    input_.frameStepped();
    if (afterStep) afterStep();
}

void Session::setBackground(bool on) {
    if (engine_.inBackground() == on) return;
    if (on) setPaused(false);
    engine_.setBackground(on);
    input_.recordCommand(on ? "background on" : "background off");
}

void Session::setPaused(bool on) {
    if (engine_.paused() == on || (on && engine_.inBackground())) return;
    engine_.setPaused(on);
    if (on)
        pausedOverlay_.show();
    else
        pausedOverlay_.hide();
    input_.recordCommand(on ? "pause on" : "pause off");
}

std::string Session::suspendedReason() const {
    if (engine_.inBackground()) return "the game is in the background (background off brings it back)";
    if (engine_.paused()) return "the game is paused (pause off resumes it)";
    return "";
}

} // namespace app
