/*
 * Steps a session back to back until its goal frame or its quit, and times those steps through the
 * session's afterStep hook.
 */
#include "app/headless.h"

namespace app {

void playFrames(Session& session, std::int64_t goal, bool untilQuit) {
#ifdef __EMSCRIPTEN__
    if (untilQuit) playInBrowser(session);
#endif
    while ((untilQuit || session.frame() < goal) && !session.quitting())
        session.step();
}

void countSteps(Session& session, FrameStats& stats) {
    stats.stepStarted();
    session.afterStep = [&stats] {
        stats.stepFinished();
        stats.stepStarted();
    };
}

} // namespace app
