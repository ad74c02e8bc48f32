#include "app/autopilot/steering.h"

#include <cmath>

#include "platform/core/engine.h"

namespace app {

lv::GameObject* findMower(lv::Engine& engine) {
    std::vector<lv::GameObject*> tagged = engine.findWithTag(kMowerTag);
    return tagged.empty() ? nullptr : tagged.front();
}

Finger::Finger(Session& session)
    : session_(session), base_(std::round(session.engine().screenWidth() * 0.5f),
                               std::round(session.engine().screenHeight() * 0.25f)) {}

void Finger::steer(lv::Vec2 direction) {
    if (!down_) {
        // The stick takes its place under the finger in the frame of the touch and reads no push there.
        session_.input().touchDown(base_);
        down_ = true;
        at_ = base_;
        return;
    }
    float length = glm::length(direction);
    lv::Vec2 want = base_;
    if (length > 1e-6f) want = base_ + glm::round(direction / length * Reach);
    if (want == at_) return;
    session_.input().touchMove(want);
    at_ = want;
}

void Finger::lift() {
    if (!down_) return;
    session_.input().touchUp();
    down_ = false;
}

bool driveTo(Session& session, lv::Vec2 target, double limitSeconds, DriveResult& result,
             std::string& error) {
    constexpr float Arrival = 0.5f;
    const double start = session.time();
    Finger finger(session);
    for (;;) {
        lv::GameObject* mower = findMower(session.engine());
        if (!mower) {
            error = "no active object tagged \"" + std::string(kMowerTag) + "\"";
            return false;
        }
        lv::Vec2 offset = target - groundPoint(mower->transform().position());
        result.distance = glm::length(offset);
        if (result.distance <= Arrival) {
            result.arrived = true;
            break;
        }
        if (session.time() - start >= limitSeconds - 1e-9 || session.quitting()) break;
        finger.steer(offset);
        session.step();
    }
    finger.lift();
    return true;
}

} // namespace app
