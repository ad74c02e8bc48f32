/*
 * Tracks the innermost clone session of each thread; handles copied meanwhile queue with it, and
 * finish retargets them to the mapped copies.
 */
#include "platform/core/ref.h"

namespace lv::detail {

namespace {
thread_local CloneSession* activeSession = nullptr;
}

CloneSession::CloneSession() : previous_(activeSession) {
    activeSession = this;
}
// Sessions nest, so they must end in reverse order of construction.
CloneSession::~CloneSession() {
    activeSession = previous_;
}
CloneSession* CloneSession::active() {
    return activeSession;
}

void CloneSession::finish() {
    CloneSession* self = activeSession;
    activeSession = nullptr; // retargeting copies handles too
    for (const Fixup& f : fixups_)
        f.apply(f.ref, *this);
    fixups_.clear();
    activeSession = self;
}

} // namespace lv::detail
