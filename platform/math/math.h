// Vectors and rotations in the engine's conventions: left-handed, y up, z forward.
// Euler angles are degrees applied about z, then x, then y. Rotations are unit quaternions.
#pragma once

#include <limits>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace lv {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat; // constructed as Quat(w, x, y, z)
using Mat4 = glm::mat4;
using Mat3 = glm::mat3;

namespace math {

inline constexpr float Pi = 3.14159265358979323846f;
inline constexpr float Deg2Rad = Pi / 180.0f;
inline constexpr float Rad2Deg = 180.0f / Pi;
inline constexpr float Infinity = std::numeric_limits<float>::infinity();

inline constexpr Vec3 Right{1, 0, 0};
inline constexpr Vec3 Up{0, 1, 0};
inline constexpr Vec3 Forward{0, 0, 1};

inline Quat identity() {
    return Quat(1, 0, 0, 0);
}

float clamp(float value, float lo, float hi);
// Sums and products of ints that stop at the int range instead of overflowing.
int addSaturated(int a, int b);
int subtractSaturated(int a, int b);
int multiplySaturated(int a, int b);
float clamp01(float value);
float lerp(float a, float b, float t); // t clamped to 0..1
Vec3 lerp(const Vec3& a, const Vec3& b, float t);
float inverseLerp(float a, float b, float value);
bool approximately(float a, float b);

// Rotation by degrees about an axis (normalised here).
Quat angleAxis(float degrees, const Vec3& axis);
// Euler angles in degrees: about z first, then x, then y.
Quat euler(const Vec3& degrees);
inline Quat euler(float x, float y, float z) {
    return euler(Vec3(x, y, z));
}
// The Euler angles of a rotation, each in [0, 360).
Vec3 eulerAngles(const Quat& q);
// The rotation whose z axis looks along forward and whose y axis lies in the plane of forward and up.
// A zero forward gives the identity; an up parallel to forward picks the shortest turn from z.
Quat lookRotation(const Vec3& forward, const Vec3& up = Up);
// The shortest rotation turning direction from onto direction to.
Quat fromToRotation(const Vec3& from, const Vec3& to);
// q followed by a turn of radians about q's own local axis.
Quat rotateAroundLocal(const Quat& q, const Vec3& localAxis, float radians);
// Normalised linear interpolation along the shorter arc; t clamped to 0..1.
Quat nlerp(const Quat& a, const Quat& b, float t);
// Spherical interpolation along the shorter arc; t clamped to 0..1.
Quat slerp(const Quat& a, const Quat& b, float t);
// Turns from towards to by at most maxDegrees.
Quat rotateTowards(const Quat& from, const Quat& to, float maxDegrees);
// The angle between two rotations, in degrees.
float angle(const Quat& a, const Quat& b);
// The angle between two directions, in degrees.
float angle(const Vec3& a, const Vec3& b);

float moveTowards(float current, float target, float maxDelta);
Vec3 moveTowards(const Vec3& current, const Vec3& target, float maxDistance);

// Critically damped spring towards target; velocity is carried between calls.
float smoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime,
                 float maxSpeed = Infinity);
Vec3 smoothDamp(const Vec3& current, const Vec3& target, Vec3& velocity, float smoothTime, float deltaTime,
                float maxSpeed = Infinity);

Vec3 normalizedOrZero(const Vec3& v);

// Translation, rotation and scale as one matrix.
Mat4 trs(const Vec3& position, const Quat& rotation, const Vec3& scale);

} // namespace math
} // namespace lv
