// Driving the mower as a finger on the joystick would: touch down once, then hold the finger off the
// touch point along the wanted direction (joystick x is world x, joystick y is world z). Or with the
// keys: W A S D held for the nearest of the eight ways, turn about with the next nearest so that the
// way driven averages the wanted one.
#pragma once

#include "app/session.h"
#include "platform/core/game_object.h"
#include "platform/math/math.h"

namespace app {

inline constexpr const char* kMowerTag = "Truck";

// The first active object tagged "Truck", or null.
lv::GameObject* findMower(lv::Engine& engine);
inline lv::Vec2 groundPoint(const lv::Vec3& p) {
    return {p.x, p.z};
}

class Finger {
public:
    static constexpr float Reach = 60; // pixels from the touch point while pushing

    enum class Hand { Touch, Keys };
    explicit Finger(Session& session, Hand hand = Hand::Touch);
    ~Finger() { lift(); }
    Finger(const Finger&) = delete;
    Finger& operator=(const Finger&) = delete;

    // Queues the input for the next frame: the touch-down first, then moves whenever the finger's pixel
    // changes. A zero direction brings the finger back over the touch point.
    void steer(lv::Vec2 worldDirection);
    void lift();
    bool touching() const { return down_; }
    Hand hand() const { return hand_; }

private:
    void steerKeys(lv::Vec2 direction);
    void holdKeys(int way); // 0..7 counter-clockwise from D (+x), or -1 for none

    Session& session_;
    const Hand hand_;
    int way_ = -1;
    float turn_ = 0; // the share of the next way owed so far
    lv::Vec2 base_;
    lv::Vec2 at_{0};
    bool down_ = false;
};

// Steers toward a ground point until the mower is within 0.5 of it or limit seconds have passed, then
// lifts the finger. False with the reason when there is no mower.
struct DriveResult {
    bool arrived = false;
    float distance = 0; // left to go
};
bool driveTo(Session& session, lv::Vec2 target, double limitSeconds, DriveResult& result, std::string& error);

} // namespace app
