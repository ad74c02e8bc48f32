/*
 * Turns a wanted direction into touch or key input and steps the session until the mower reaches a
 * point. In driveTo each round measures the offset, passes it to steer and then runs one step, so
 * the input is queued before the frame that reads it. Finger remembers what is held and sends only
 * changes.
 */
#include "app/autopilot/steering.h"

#include <cmath>

#include "platform/core/engine.h"

namespace app {

lv::GameObject* findMower(lv::Engine& engine) {
    std::vector<lv::GameObject*> tagged = engine.findWithTag(kMowerTag);
    return tagged.empty() ? nullptr : tagged.front();
}

Finger::Finger(Session& session, Hand hand)
    : session_(session), hand_(hand), base_(std::round(session.engine().screenWidth() * 0.5f),
                                            std::round(session.engine().screenHeight() * 0.25f)) {}

void Finger::holdKeys(int way) {
    using lv::Key;
    // The keys of each way: right, up-right, up, up-left, left, down-left, down, down-right.
    auto keysOf = [](int w, Key k) {
        if (w < 0) return false;
        switch (k) {
        case Key::D:
            return w == 7 || w == 0 || w == 1;
        case Key::W:
            return w >= 1 && w <= 3;
        case Key::A:
            return w >= 3 && w <= 5;
        default:
            return w >= 5 && w <= 7;
        }
    };
    // Keys let go first, so that one held through a turn keeps the finger down.
    for (Key k : {Key::W, Key::A, Key::S, Key::D})
        if (keysOf(way_, k) && !keysOf(way, k)) session_.input().keyUp(k);
    for (Key k : {Key::W, Key::A, Key::S, Key::D})
        if (!keysOf(way_, k) && keysOf(way, k)) session_.input().keyDown(k);
    way_ = way;
    down_ = way >= 0;
}

void Finger::steerKeys(lv::Vec2 direction) {
    if (glm::length(direction) <= 1e-6f) {
        holdKeys(-1);
        return;
    }
    // The angle in eighths of a turn. Its fraction adds up in turn_, and a full unit picks the
    // next way for one call: 30 degrees is 0.67, so about two calls in three go up-right and the
    // rest go right.
    const float eighth = std::atan2(direction.y, direction.x) / (3.14159265f / 4);
    const float below = std::floor(eighth);
    turn_ += eighth - below;
    int way = static_cast<int>(below);
    if (turn_ >= 1) {
        turn_ -= 1;
        ++way;
    }
    // atan2 yields negative angles too and % keeps the sign, so -1 becomes 7.
    holdKeys(((way % 8) + 8) % 8);
}

void Finger::steer(lv::Vec2 direction) {
    if (hand_ == Hand::Keys) {
        steerKeys(direction);
        return;
    }
    if (!down_) {
        // The stick takes its place under the finger in the frame of the touch and reads no push there.
        session_.input().touchDown(base_);
        down_ = true;
        at_ = base_;
        return;
    }
    float length = glm::length(direction);
    lv::Vec2 want = base_;
    // Rounding to whole pixels lets small changes of direction land on the same pixel, where the
    // test below sends nothing.
    if (length > 1e-6f) want = base_ + glm::round(direction / length * Reach);
    if (want == at_) return;
    session_.input().touchMove(want);
    at_ = want;
}

void Finger::lift() {
    if (hand_ == Hand::Keys) {
        holdKeys(-1);
        return;
    }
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
        // Tested after arrival, so reaching the target on the last step still counts. The small
        // margin absorbs rounding in the summed time.
        if (session.time() - start >= limitSeconds - 1e-9 || session.quitting()) break;
        finger.steer(offset);
        session.step();
    }
    // The early return above leaves this to the destructor; after this call the destructor's lift
    // does nothing.
    finger.lift();
    return true;
}

} // namespace app
