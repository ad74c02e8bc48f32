// World-space shapes and the tests between them: overlap, separation, ray casts.
// A sphere is a capsule whose two ends are one point, so two kinds cover box, sphere and capsule.
#pragma once

#include <optional>

#include "platform/math/math.h"

namespace lv {

struct Aabb {
    Vec3 min{0};
    Vec3 max{0};

    bool overlaps(const Aabb& o) const {
        return min.x <= o.max.x && o.min.x <= max.x && min.y <= o.max.y && o.min.y <= max.y &&
               min.z <= o.max.z && o.min.z <= max.z;
    }
    Aabb inflated(float by) const { return {min - Vec3(by), max + Vec3(by)}; }
    Aabb merged(const Aabb& o) const { return {glm::min(min, o.min), glm::max(max, o.max)}; }
};

// The points within radius of the segment a-b.
struct Capsule {
    Vec3 a{0};
    Vec3 b{0};
    float radius = 0;

    Capsule translated(const Vec3& by) const { return {a + by, b + by, radius}; }
};

// An oriented box: axes are the unit columns of its rotation.
struct Box {
    Vec3 center{0};
    Mat3 axes{1};
    Vec3 halfExtents{0};
};

struct Shape {
    enum class Kind : unsigned char { Capsule, Box };
    Kind kind = Kind::Capsule;
    Capsule capsule;
    Box box;

    static Shape sphere(const Vec3& center, float radius);
    static Shape makeCapsule(const Vec3& a, const Vec3& b, float radius);
    static Shape makeBox(const Vec3& center, const Quat& rotation, const Vec3& halfExtents);

    Shape translated(const Vec3& by) const;
};

Aabb bounds(const Shape& shape);

// Touching counts as overlapping.
bool overlaps(const Shape& a, const Shape& b);

// How far a capsule is from a shape: gap is the distance between their surfaces, negative by the depth
// when they overlap; normal points from the shape towards the capsule, the way to push the capsule out.
struct Separation {
    float gap = 0;
    Vec3 normal{0, 1, 0};
};
Separation separation(const Capsule& capsule, const Shape& other);

// Where a ray first enters a shape; a ray that starts inside hits nothing. direction is unit length.
struct RayHit {
    float distance = 0;
    Vec3 normal{0};
};
std::optional<RayHit> raycast(const Shape& shape, const Vec3& origin, const Vec3& direction,
                              float maxDistance);

// The closest points of two segments p1-q1 and p2-q2.
struct SegmentPoints {
    Vec3 first{0};
    Vec3 second{0};
};
SegmentPoints closestPoints(const Vec3& p1, const Vec3& q1, const Vec3& p2, const Vec3& q2);
Vec3 closestPointOnSegment(const Vec3& a, const Vec3& b, const Vec3& point);

} // namespace lv
