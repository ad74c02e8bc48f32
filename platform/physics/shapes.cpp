/*
 * Tests capsules and oriented boxes for overlap, measures how far and which way a capsule must
 * move to part from another shape, and finds where a ray enters one. The functions at the end
 * choose a routine by the shape's kind and hand the work to the helpers above them. Box helpers
 * first turn their input into the box's own space, where the box is the range -h to h on each
 * axis, and turn normals back afterwards. Capsule helpers reduce to closest points on the core
 * segments, compared with the radii. Nothing is kept between calls.
 */
#include "platform/physics/shapes.h"

#include <algorithm>
#include <cmath>

namespace lv {

namespace {

constexpr float kTiny = 1e-6f;

// Closest points of a segment p-q and the box [-h, h], in the box's own space.
struct SegmentBoxPoints {
    // When the segment meets the box both points are the same and distance stays 0;
    // separateFromBox takes that as its sign to push out through a face.
    Vec3 onSegment{0};
    Vec3 onBox{0};
    float distance = 0;
};

// Clips the segment's parameter range 0 to 1 against the box's extent on each axis; an empty range
// means a miss. From x = -3 to x = 1 with h = 1 the range becomes 0.5 to 1, so inside is at x =
// -1. A segment starting in the box gives p itself. On false, inside is not written.
bool segmentCrossesBox(const Vec3& p, const Vec3& q, const Vec3& h, Vec3& inside) {
    Vec3 d = q - p;
    float tMin = 0, tMax = 1;
    for (int k = 0; k < 3; ++k) {
        // Hardly any movement along this axis: dividing by d[k] would blow up, and only the
        // position decides whether the segment can be within the box.
        if (std::abs(d[k]) < kTiny) {
            if (p[k] < -h[k] || p[k] > h[k]) return false;
            continue;
        }
        float t1 = (-h[k] - p[k]) / d[k];
        float t2 = (h[k] - p[k]) / d[k];
        if (t1 > t2) std::swap(t1, t2);
        tMin = std::max(tMin, t1);
        tMax = std::min(tMax, t2);
        if (tMin > tMax) return false;
    }
    inside = p + d * tMin;
    return true;
}

// Exact: when apart, the closest pair involves an end of the segment or one of the box's edges (a
// segment parallel to a face reaches its least distance at an end or over an edge too).
SegmentBoxPoints segmentBox(const Vec3& p, const Vec3& q, const Vec3& h) {
    SegmentBoxPoints best;
    if (segmentCrossesBox(p, q, h, best.onSegment)) {
        best.onBox = best.onSegment;
        return best;
    }
    float bestSq = math::Infinity;
    auto consider = [&](const Vec3& onSegment, const Vec3& onBox) {
        Vec3 d = onSegment - onBox;
        float sq = glm::dot(d, d);
        if (sq < bestSq) {
            bestSq = sq;
            best.onSegment = onSegment;
            best.onBox = onBox;
        }
    };
    // Clamping an end to the box gives the box's nearest point to it, which covers an end facing a
    // face, edge or corner.
    consider(p, glm::clamp(p, -h, h));
    consider(q, glm::clamp(q, -h, h));
    for (int k = 0; k < 3; ++k) {
        // i and j are the two axes across k; their four sign pairs give the four edges that run
        // along k, twelve over the whole loop.
        int i = (k + 1) % 3, j = (k + 2) % 3;
        for (float si : {-1.0f, 1.0f})
            for (float sj : {-1.0f, 1.0f}) {
                Vec3 e0(0), e1(0);
                e0[k] = -h[k];
                e1[k] = h[k];
                e0[i] = e1[i] = si * h[i];
                e0[j] = e1[j] = sj * h[j];
                SegmentPoints sp = closestPoints(p, q, e0, e1);
                consider(sp.first, sp.second);
            }
    }
    best.distance = std::sqrt(bestSq);
    return best;
}

// Separating axis test of two oriented boxes: the 3 + 3 face normals and the 9 edge cross products.
bool boxesOverlap(const Box& A, const Box& B) {
    const Vec3& a = A.halfExtents;
    const Vec3& b = B.halfExtents;
    float R[3][3], absR[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            R[i][j] = glm::dot(A.axes[i], B.axes[j]);
            absR[i][j] = std::abs(R[i][j]) + kTiny; // keeps near-parallel edge axes from false separation
        }
    Vec3 w = B.center - A.center;
    // The offset between the centres in A's axes. The tests below compare its reach along a
    // candidate axis with the sum of both boxes' reaches; a strict greater-than makes boxes that
    // just touch overlap.
    float t[3] = {glm::dot(w, A.axes[0]), glm::dot(w, A.axes[1]), glm::dot(w, A.axes[2])};

    for (int i = 0; i < 3; ++i) {
        float rb = b[0] * absR[i][0] + b[1] * absR[i][1] + b[2] * absR[i][2];
        if (std::abs(t[i]) > a[i] + rb) return false;
    }
    for (int j = 0; j < 3; ++j) {
        float ra = a[0] * absR[0][j] + a[1] * absR[1][j] + a[2] * absR[2][j];
        float tj = t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j];
        if (std::abs(tj) > ra + b[j]) return false;
    }
    for (int i = 0; i < 3; ++i) {
        int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            // The axis here is the cross product of A's axis i and B's axis j. It isn't scaled to
            // unit length, but both sides of the comparison carry the same factor, so the result
            // holds.
            float ra = a[i1] * absR[i2][j] + a[i2] * absR[i1][j];
            float rb = b[j1] * absR[i][j2] + b[j2] * absR[i][j1];
            if (std::abs(t[i2] * R[i1][j] - t[i1] * R[i2][j]) > ra + rb) return false;
        }
    }
    return true;
}

float segmentBoxDistance(const Capsule& c, const Box& box) {
    // The axes are unit length and at right angles, so the transpose undoes the rotation without a
    // matrix inverse.
    Mat3 toLocal = glm::transpose(box.axes);
    return segmentBox(toLocal * (c.a - box.center), toLocal * (c.b - box.center), box.halfExtents).distance;
}

// The normal points from o towards c, the way c has to move. A negative gap is the depth: radii of
// 0.5 each with cores 0.8 apart give -0.2.
Separation separateCapsules(const Capsule& c, const Capsule& o) {
    SegmentPoints sp = closestPoints(c.a, c.b, o.a, o.b);
    Vec3 d = sp.first - sp.second;
    float len = glm::length(d);
    Separation s;
    s.gap = len - c.radius - o.radius;
    if (len > kTiny) {
        s.normal = d / len;
    } else { // the cores cross: push apart along the line of centres, else up
        Vec3 centres = (c.a + c.b - o.a - o.b) * 0.5f;
        float cl = glm::length(centres);
        s.normal = cl > kTiny ? centres / cl : math::Up;
    }
    return s;
}

Separation separateFromBox(const Capsule& c, const Box& box) {
    Mat3 toLocal = glm::transpose(box.axes);
    Vec3 p = toLocal * (c.a - box.center);
    Vec3 q = toLocal * (c.b - box.center);
    const Vec3& h = box.halfExtents;
    SegmentBoxPoints sb = segmentBox(p, q, h);
    Separation s;
    if (sb.distance > kTiny) {
        s.gap = sb.distance - c.radius;
        s.normal = box.axes * ((sb.onSegment - sb.onBox) / sb.distance);
        return s;
    }
    // The core runs through the box: the shortest push out through a face.
    float best = math::Infinity;
    // The core must clear a face entirely, so its farthest end counts. With h = 1 and ends at 0.5
    // and -0.2 on this axis, up is 1.2 and down is 1.5, so up is the shorter.
    for (int k = 0; k < 3; ++k) {
        float up = h[k] - std::min(p[k], q[k]);
        float down = h[k] + std::max(p[k], q[k]);
        if (up < best) {
            best = up;
            s.normal = box.axes[k];
        }
        if (down < best) {
            best = down;
            s.normal = -box.axes[k];
        }
    }
    // The radius is added because the capsule's surface, not just its core, has to leave: a push
    // of 1.2 with radius 0.3 gives a gap of -1.5.
    s.gap = -(best + c.radius);
    return s;
}

// Needs d at unit length, as the quadratic's leading factor is taken to be 1. Only the nearer root
// counts, so a start inside the sphere gives nothing. From 5 away, straight at a sphere of radius
// 1: b = -5, c = 24, disc = 1, t = 4.
std::optional<float> raySphere(const Vec3& o, const Vec3& d, const Vec3& center, float r) {
    Vec3 oc = o - center;
    float b = glm::dot(oc, d);
    float c = glm::dot(oc, oc) - r * r;
    float disc = b * b - c;
    if (disc < 0) return std::nullopt;
    float t = -b - std::sqrt(disc);
    if (t < 0) return std::nullopt;
    return t;
}

std::optional<RayHit> rayCapsule(const Capsule& cap, const Vec3& o, const Vec3& d, float maxDistance) {
    const float r = cap.radius;
    {
        // A ray that starts in the capsule or on its surface doesn't hit it. This has to be
        // checked for the whole capsule, since the start may lie outside both end spheres yet
        // inside the cylinder.
        Vec3 off = o - closestPointOnSegment(cap.a, cap.b, o);
        if (glm::dot(off, off) <= r * r) return std::nullopt;
    }
    float best = math::Infinity;
    if (auto t = raySphere(o, d, cap.a, r)) best = *t;
    if (auto t = raySphere(o, d, cap.b, r)) best = std::min(best, *t);
    Vec3 axis = cap.b - cap.a;
    float len = glm::length(axis);
    if (len > kTiny) { // the side of the cylinder between the two end spheres
        Vec3 u = axis / len;
        Vec3 ao = o - cap.a;
        // Without their parts along the axis, the ray and its start turn the cylinder into a
        // circle of radius r in a plane.
        Vec3 dPerp = d - u * glm::dot(d, u);
        Vec3 aoPerp = ao - u * glm::dot(ao, u);
        float A = glm::dot(dPerp, dPerp);
        // A ray running along the axis never crosses the side, so only the end spheres can stop
        // it; this also keeps the division by A sound.
        if (A > kTiny) {
            float B = 2 * glm::dot(dPerp, aoPerp);
            float C = glm::dot(aoPerp, aoPerp) - r * r;
            float disc = B * B - 4 * A * C;
            if (disc >= 0) {
                float t = (-B - std::sqrt(disc)) / (2 * A);
                // The quadratic describes an endless cylinder; a crossing beyond either end is
                // dropped, as the spheres cover those parts.
                float along = glm::dot(ao + d * t, u);
                if (t >= 0 && along >= 0 && along <= len) best = std::min(best, t);
            }
        }
    }
    if (best > maxDistance) return std::nullopt;
    Vec3 point = o + d * best;
    Vec3 n = point - closestPointOnSegment(cap.a, cap.b, point);
    float nl = glm::length(n);
    return RayHit{best, nl > kTiny ? n / nl : -d};
}

// Keeps the latest entry and the earliest exit over the three axes; the axis entered last gives
// the face and its normal. From y = 5 straight down at h = 1, the y planes are met at 6 and 4,
// swapped to 4 and 6, so the hit is at 4 with side 1, the upper face.
std::optional<RayHit> rayBox(const Box& box, const Vec3& origin, const Vec3& dir, float maxDistance) {
    Mat3 toLocal = glm::transpose(box.axes);
    Vec3 o = toLocal * (origin - box.center);
    Vec3 d = toLocal * dir;
    const Vec3& h = box.halfExtents;
    float tEnter = -math::Infinity, tExit = math::Infinity;
    int axis = -1;
    float side = 0;
    for (int k = 0; k < 3; ++k) {
        if (std::abs(d[k]) < kTiny) {
            if (o[k] < -h[k] || o[k] > h[k]) return std::nullopt;
            continue;
        }
        float t1 = (-h[k] - o[k]) / d[k];
        float t2 = (h[k] - o[k]) / d[k];
        float s = -1; // entering through the face on the negative side
        if (t1 > t2) {
            std::swap(t1, t2);
            s = 1;
        }
        if (t1 > tEnter) {
            tEnter = t1;
            axis = k;
            side = s;
        }
        tExit = std::min(tExit, t2);
        if (tEnter > tExit) return std::nullopt;
    }
    // A negative entry means the ray starts inside the box or the box lies behind it; neither is a
    // hit.
    if (axis < 0 || tEnter < 0 || tEnter > maxDistance) return std::nullopt;
    return RayHit{tEnter, box.axes[axis] * side};
}

} // namespace

// Both ends coincide, which is why the segment functions below must cope with zero length.
Shape Shape::sphere(const Vec3& center, float radius) {
    return makeCapsule(center, center, radius);
}

Shape Shape::makeCapsule(const Vec3& a, const Vec3& b, float radius) {
    Shape s;
    s.kind = Kind::Capsule;
    s.capsule = {a, b, radius};
    return s;
}

Shape Shape::makeBox(const Vec3& center, const Quat& rotation, const Vec3& halfExtents) {
    Shape s;
    s.kind = Kind::Box;
    // A rotation that isn't unit length would scale the axes, and their transpose would no longer
    // undo them. Half extents must not be negative, or the range -h to h would be empty.
    s.box = {center, glm::mat3_cast(glm::normalize(rotation)), glm::abs(halfExtents)};
    return s;
}

Shape Shape::translated(const Vec3& by) const {
    Shape s = *this;
    // Both members move whatever the kind is; the functions here read only the one that kind
    // names.
    s.capsule = capsule.translated(by);
    s.box.center += by;
    return s;
}

Aabb bounds(const Shape& shape) {
    if (shape.kind == Shape::Kind::Capsule) {
        const Capsule& c = shape.capsule;
        return Aabb{glm::min(c.a, c.b), glm::max(c.a, c.b)}.inflated(c.radius);
    }
    const Box& b = shape.box;
    Mat3 absAxes;
    for (int i = 0; i < 3; ++i)
        absAxes[i] = glm::abs(b.axes[i]);
    // Each world axis gets the summed reach of the three box axes along it. A cube of half extent
    // 1 turned 45 degrees about z reaches about 1.414 in x and y, and 1 in z.
    Vec3 extent = absAxes * b.halfExtents;
    return {b.center - extent, b.center + extent};
}

bool overlaps(const Shape& a, const Shape& b) {
    using K = Shape::Kind;
    if (a.kind == K::Box && b.kind == K::Box) return boxesOverlap(a.box, b.box);
    if (a.kind == K::Capsule && b.kind == K::Capsule) {
        SegmentPoints sp = closestPoints(a.capsule.a, a.capsule.b, b.capsule.a, b.capsule.b);
        Vec3 d = sp.first - sp.second;
        float r = a.capsule.radius + b.capsule.radius;
        return glm::dot(d, d) <= r * r;
    }
    // Sorts the mixed pair so that the order of the arguments doesn't matter. Touching counts as
    // overlap here too.
    const Shape& cap = a.kind == K::Capsule ? a : b;
    const Shape& box = a.kind == K::Box ? a : b;
    return segmentBoxDistance(cap.capsule, box.box) <= cap.capsule.radius;
}

Separation separation(const Capsule& capsule, const Shape& other) {
    return other.kind == Shape::Kind::Box ? separateFromBox(capsule, other.box)
                                          : separateCapsules(capsule, other.capsule);
}

// The direction must be unit length: the returned distance and maxDistance are measured in
// multiples of it, and raySphere relies on it.
std::optional<RayHit> raycast(const Shape& shape, const Vec3& origin, const Vec3& direction,
                              float maxDistance) {
    return shape.kind == Shape::Kind::Box ? rayBox(shape.box, origin, direction, maxDistance)
                                          : rayCapsule(shape.capsule, origin, direction, maxDistance);
}

Vec3 closestPointOnSegment(const Vec3& a, const Vec3& b, const Vec3& point) {
    Vec3 ab = b - a;
    float lenSq = glm::dot(ab, ab);
    // Too short to divide by its squared length; either end serves as the answer.
    if (lenSq < kTiny * kTiny) return a;
    float t = std::clamp(glm::dot(point - a, ab) / lenSq, 0.0f, 1.0f);
    return a + ab * t;
}

// Finds s and t, the fractions along the first and second segment. For (0,0,0)-(2,0,0) and
// (1,1,0)-(1,3,0), s is 0.5 and t comes out at -0.5, so t becomes 0, s is worked out again as 0.5,
// and the points are (1,0,0) and (1,1,0).
SegmentPoints closestPoints(const Vec3& p1, const Vec3& q1, const Vec3& p2, const Vec3& q2) {
    Vec3 d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
    float a = glm::dot(d1, d1), e = glm::dot(d2, d2), f = glm::dot(d2, r);
    const float eps = kTiny * kTiny;
    float s = 0, t = 0;
    if (a <= eps && e <= eps) {
        // two points
    } else if (a <= eps) {
        t = std::clamp(f / e, 0.0f, 1.0f);
    } else {
        float c = glm::dot(d1, r);
        if (e <= eps) {
            s = std::clamp(-c / a, 0.0f, 1.0f);
        } else {
            float b = glm::dot(d1, d2);
            // This equals a * e times the squared sine of the angle between the segments, so it
            // nears zero as they become parallel; the threshold is scaled by a * e to depend on
            // the angle and not on the lengths.
            float denom = a * e - b * b;
            // Parallel segments: any s gives a closest pair once t is clamped and s recomputed.
            s = denom > eps * a * e ? std::clamp((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
            // The best t for this s on the endless second line. If it falls outside 0 to 1 it is
            // held at that end, and s must then be found again for that end point.
            t = (b * s + f) / e;
            if (t < 0) {
                t = 0;
                s = std::clamp(-c / a, 0.0f, 1.0f);
            } else if (t > 1) {
                t = 1;
                s = std::clamp((b - c) / a, 0.0f, 1.0f);
            }
        }
    }
    return {p1 + d1 * s, p2 + d2 * t};
}

} // namespace lv
