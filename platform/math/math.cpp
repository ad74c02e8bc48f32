/*
 * Stateless helpers over glm for saturating integers, clamped interpolation, rotations, stepping
 * towards a target and building matrices. Directions are normalized through normalizedOrZero, so a
 * zero-length one leads to a neutral result such as identity instead of NaN. Angles are in degrees
 * except where a parameter is named radians. The smoothDamp functions leave their velocity with
 * the caller, who must pass the same variable back each step.
 */
#include "platform/math/math.h"

#include <algorithm>
#include <cmath>

namespace lv::math {

int addSaturated(int a, int b) {
    int sum;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    // A sum overflows only when both operands have the same sign, so the sign of b tells which
    // limit was passed.
    return b > 0 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();
}

int subtractSaturated(int a, int b) {
    int difference;
    if (!__builtin_sub_overflow(a, b, &difference)) return difference;
    // Here the operands' signs differ: subtracting a negative b can only overflow upwards.
    return b < 0 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();
}

int multiplySaturated(int a, int b) {
    int product;
    if (!__builtin_mul_overflow(a, b, &product)) return product;
    // An overflowing product has no zero factor, so comparing signs is enough to pick the limit.
    return (a < 0) != (b < 0) ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
}

float clamp(float value, float lo, float hi) {
    return std::max(lo, std::min(hi, value));
}
float clamp01(float value) {
    return clamp(value, 0.0f, 1.0f);
}
float lerp(float a, float b, float t) {
    return a + (b - a) * clamp01(t);
}
Vec3 lerp(const Vec3& a, const Vec3& b, float t) {
    return a + (b - a) * clamp01(t);
}
float inverseLerp(float a, float b, float value) {
    return a == b ? 0.0f : clamp01((value - a) / (b - a));
}
bool approximately(float a, float b) {
    // The tolerance is relative for large values, about 0.001 at 1000, with a floor of eight
    // epsilons so that values near zero can still match.
    return std::fabs(b - a) <
           std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), std::numeric_limits<float>::epsilon() * 8);
}

Vec3 normalizedOrZero(const Vec3& v) {
    float len = glm::length(v);
    return len > 1e-5f ? v / len : Vec3(0);
}

Quat angleAxis(float degrees, const Vec3& axis) {
    Vec3 n = normalizedOrZero(axis);
    if (n == Vec3(0)) return identity();
    return glm::angleAxis(degrees * Deg2Rad, n);
}

Quat euler(const Vec3& degrees) {
    // (about y) * (about x) * (about z), multiplied out.
    const Vec3 h = degrees * (0.5f * Deg2Rad);
    const float cx = std::cos(h.x), sx = std::sin(h.x);
    const float cy = std::cos(h.y), sy = std::sin(h.y);
    const float cz = std::cos(h.z), sz = std::sin(h.z);
    return Quat(cy * cx * cz + sy * sx * sz,  // w
                cy * sx * cz + sy * cx * sz,  // x
                sy * cx * cz - cy * sx * sz,  // y
                cy * cx * sz - sy * sx * cz); // z
}

static float wrapDegrees(float d) {
    // fmod keeps the sign of d, so -90 stays -90 and becomes 270 below.
    float r = std::fmod(d, 360.0f);
    if (r < 0) r += 360.0f;
    // A tiny negative remainder plus 360 can round to exactly 360, which has to become 0 to stay
    // in range.
    if (r >= 360.0f) r -= 360.0f;
    return r;
}

Vec3 eulerAngles(const Quat& q) {
    Mat3 m = glm::mat3_cast(glm::normalize(q)); // m[column][row]
    auto r = [&](int row, int col) { return m[col][row]; };
    // In the y-x-z order used by euler this element is minus the sine of the pitch. Clamping stops
    // rounding from pushing asin outside its domain.
    float sp = clamp(-r(1, 2), -1.0f, 1.0f);
    float pitch = std::asin(sp);
    float yaw, roll;
    // The limit is a pitch of roughly 89.2 degrees. Beyond it both atan2 calls would work on
    // values close to zero, and yaw and roll turn about nearly the same axis.
    if (std::fabs(sp) < 0.9999f) {
        yaw = std::atan2(r(0, 2), r(2, 2));
        roll = std::atan2(r(1, 0), r(1, 1));
    } else { // looking straight up or down: fold the roll into the yaw
        yaw = std::atan2(-r(2, 0), r(0, 0));
        roll = 0;
    }
    return {wrapDegrees(pitch * Rad2Deg), wrapDegrees(yaw * Rad2Deg), wrapDegrees(roll * Rad2Deg)};
}

Quat fromToRotation(const Vec3& from, const Vec3& to) {
    Vec3 a = normalizedOrZero(from), b = normalizedOrZero(to);
    if (a == Vec3(0) || b == Vec3(0)) return identity();
    float d = glm::dot(a, b);
    if (d > 0.999999f) return identity();
    if (d < -0.999999f) { // opposite: any perpendicular axis
        Vec3 axis = glm::cross(Right, a);
        // Right is parallel to a here, so its cross product has no usable length; Up is then
        // perpendicular enough.
        if (glm::length(axis) < 1e-4f) axis = glm::cross(Up, a);
        return glm::angleAxis(Pi, glm::normalize(axis));
    }
    Vec3 c = glm::cross(a, b);
    // With w = 1 + cos and a vector part of length sin, normalizing yields the half angle without
    // trigonometry. For 90 degrees, (1, length 1) becomes cos 45 and sin 45.
    return glm::normalize(Quat(1 + d, c.x, c.y, c.z));
}

Quat lookRotation(const Vec3& forward, const Vec3& up) {
    Vec3 f = normalizedOrZero(forward);
    if (f == Vec3(0)) return identity();
    Vec3 right = glm::cross(up, f);
    // forward runs along up, or up is zero, so no right axis exists; the shortest turn from
    // Forward is used instead.
    if (glm::length(right) < 1e-6f) return fromToRotation(Forward, f);
    right = glm::normalize(right);
    // Recomputed because the given up need not be perpendicular to forward, and the basis must be
    // orthogonal.
    Vec3 u = glm::cross(f, right);
    Mat3 basis(right, u, f); // columns
    return glm::normalize(glm::quat_cast(basis));
}

Quat rotateAroundLocal(const Quat& q, const Vec3& localAxis, float radians) {
    Vec3 n = normalizedOrZero(localAxis);
    if (n == Vec3(0)) return q;
    return glm::normalize(q * glm::angleAxis(radians, n));
}

Quat nlerp(const Quat& a, const Quat& b, float t) {
    t = clamp01(t);
    // q and -q are the same rotation; flipping the sign makes the blend take the shorter way.
    Quat end = glm::dot(a, b) < 0 ? -b : b;
    Quat r = Quat(a.w + (end.w - a.w) * t, a.x + (end.x - a.x) * t, a.y + (end.y - a.y) * t,
                  a.z + (end.z - a.z) * t);
    float len = glm::length(r);
    return len > 0 ? r / len : identity();
}

Quat slerp(const Quat& a, const Quat& b, float t) {
    t = clamp01(t);
    Quat end = glm::dot(a, b) < 0 ? -b : b;
    return glm::normalize(glm::slerp(a, end, t));
}

float angle(const Quat& a, const Quat& b) {
    float d = std::min(std::fabs(glm::dot(glm::normalize(a), glm::normalize(b))), 1.0f);
    // Near 1, acos magnifies rounding error, so rotations within about 0.16 degrees count as
    // equal. rotateTowards relies on this zero to finish exactly on its target.
    return d > 1.0f - 1e-6f ? 0.0f : 2.0f * std::acos(d) * Rad2Deg;
}

float angle(const Vec3& a, const Vec3& b) {
    Vec3 na = normalizedOrZero(a), nb = normalizedOrZero(b);
    if (na == Vec3(0) || nb == Vec3(0)) return 0;
    return std::acos(clamp(glm::dot(na, nb), -1.0f, 1.0f)) * Rad2Deg;
}

Quat rotateTowards(const Quat& from, const Quat& to, float maxDegrees) {
    float total = angle(from, to);
    if (total == 0) return to;
    // The share of the way to go: 90 degrees apart with a step of 30 gives t = 1/3.
    return slerp(from, to, std::min(1.0f, maxDegrees / total));
}

float moveTowards(float current, float target, float maxDelta) {
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + (target > current ? maxDelta : -maxDelta);
}

Vec3 moveTowards(const Vec3& current, const Vec3& target, float maxDistance) {
    Vec3 d = target - current;
    float dist = glm::length(d);
    if (dist <= maxDistance || dist == 0) return target;
    return current + d / dist * maxDistance;
}

namespace {

// The per-type pieces of smoothDamp: how a step is capped and what counts as passing the target.
float limitChange(float change, float maxChange) {
    return clamp(change, -maxChange, maxChange);
}

Vec3 limitChange(const Vec3& change, float maxChange) {
    float len = glm::length(change);
    return len > maxChange ? change / len * maxChange : change;
}

bool overshoots(float current, float to, float output) {
    return (to - current > 0.0f) == (output > to);
}

bool overshoots(const Vec3& current, const Vec3& to, const Vec3& output) {
    // Positive once output lies beyond the plane through the target at right angles to the path.
    return glm::dot(to - current, output - to) > 0;
}

template <typename T>
T smoothDampOf(const T& current, const T& originalTo, T& velocity, float smoothTime, float deltaTime,
               float maxSpeed) {
    // The floor keeps omega finite for a zero or negative smoothTime.
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * deltaTime;
    float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    // Limits speed by pulling the working target closer: maxSpeed 10 and smoothTime 0.5 allow a
    // gap of at most 5.
    T change = limitChange(current - originalTo, maxSpeed * smoothTime);
    T target = current - change;
    T temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * decay;
    T output = target + (change + temp) * decay;
    // Tested against the caller's target, not the pulled-in one; passing it lands exactly there
    // with zero velocity.
    if (overshoots(current, originalTo, output)) {
        output = originalTo;
        velocity = deltaTime > 0 ? (output - originalTo) / deltaTime : T(0);
    }
    return output;
}

} // namespace

float smoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime,
                 float maxSpeed) {
    return smoothDampOf(current, target, velocity, smoothTime, deltaTime, maxSpeed);
}

Vec3 smoothDamp(const Vec3& current, const Vec3& target, Vec3& velocity, float smoothTime, float deltaTime,
                float maxSpeed) {
    return smoothDampOf(current, target, velocity, smoothTime, deltaTime, maxSpeed);
}

Mat4 trs(const Vec3& position, const Quat& rotation, const Vec3& scale) {
    Mat4 m = glm::mat4_cast(rotation);
    // Scaling the rotation's columns applies scale first, then rotation, then translation.
    m[0] *= scale.x;
    m[1] *= scale.y;
    m[2] *= scale.z;
    m[3] = Vec4(position, 1.0f);
    return m;
}

} // namespace lv::math
