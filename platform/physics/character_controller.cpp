#include "platform/physics/character_controller.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/core/engine.h"
#include "platform/physics/physics_world.h"

namespace lv {

namespace {

constexpr float kTolerance = 5e-4f; // how far past the skin a resting contact may sit
constexpr int kSlidePasses = 5;
constexpr int kNewtonSteps = 24;
constexpr int kPushOutPasses = 4;
constexpr size_t kMaxTravelled = 64; // points of the way kept between two contact passes

struct Sweep {
    bool hit = false;
    float t = 1;
    Vec3 normal{0};
};

// The first t in [0, 1] at which the capsule moved by motion * t comes within skin of the shape. The gap
// between two convex shapes is convex in t, so it lies above its tangent: each Newton step lands short of
// the contact, never past it, and a gap that is not closing now never closes.
bool timeOfImpact(const Capsule& capsule, const Vec3& motion, const Shape& shape, float skin, Sweep& out) {
    const float speed = glm::length(motion);
    float t = 0;
    Separation s;
    for (int i = 0; i < kNewtonSteps; ++i) {
        s = separation(capsule.translated(motion * t), shape);
        float closing = -glm::dot(motion, s.normal);
        if (s.gap <= skin + kTolerance) {
            if (closing <= 1e-5f * speed) return false; // touching, but moving along or away
            break;
        }
        if (closing <= 0) return false;
        t += (s.gap - skin - 0.5f * kTolerance) / closing;
        if (t > 1) return false;
    }
    out = {true, t, s.normal};
    return true;
}

Sweep sweep(const Capsule& capsule, const Vec3& motion, const std::vector<Shape>& solids, float skin) {
    Sweep best;
    Sweep hit;
    for (const Shape& shape : solids)
        if (timeOfImpact(capsule, motion, shape, skin, hit) && (!best.hit || hit.t < best.t)) best = hit;
    return best;
}

Vec3 clip(const Vec3& v, const Vec3& n) {
    float into = glm::dot(v, n);
    return into < 0 ? v - n * into : v;
}

struct Surfaces {
    float skin;
    float groundCos; // cosine of the slope limit
    bool ground(const Vec3& n) const { return n.y >= groundCos - 1e-4f; }
};

// What is left of v along a surface. On ground a fall ends there and the level part follows the ground
// up. A slope too steep to stand on is not climbed: the level part runs along it as along a wall, and a
// fall slides down it.
Vec3 along(const Vec3& v, const Vec3& n, const Surfaces& surfaces) {
    if (v.y > 0 || n.y <= 0) return clip(v, n);
    const Vec3 level(v.x, 0, v.z);
    if (surfaces.ground(n)) {
        float into = glm::dot(level, n);
        return into < 0 ? level - math::Up * (into / n.y) : level;
    }
    Vec3 flat(n.x, 0, n.z);
    float len = glm::length(flat);
    Vec3 wall = len > 1e-6f ? flat / len : n;
    return clip(level, wall) + clip(Vec3(0, v.y, 0), n);
}

// The motion left after touching each of the surfaces met during this slide, as in a corner.
Vec3 alongAll(const Vec3& v, const Vec3* normals, int count, const Surfaces& surfaces) {
    const float slack = -1e-6f * glm::length(v);
    for (int i = count - 1; i >= 0; --i) {
        Vec3 w = along(v, normals[i], surfaces);
        bool clear = true;
        for (int j = 0; j < count && clear; ++j)
            if (j != i && glm::dot(w, normals[j]) < slack) clear = false;
        if (clear) return w;
    }
    if (count >= 2) { // pinned between the last two: along their crease
        Vec3 crease = glm::cross(normals[count - 2], normals[count - 1]);
        float len = glm::length(crease);
        if (len > 1e-6f) {
            crease /= len;
            return crease * glm::dot(crease, v);
        }
    }
    return Vec3(0);
}

void classify(const Vec3& n, const Surfaces& surfaces, CollisionFlags& flags) {
    if (surfaces.ground(n))
        flags.below = true;
    else if (n.y <= -0.7071f) // facing down more than sideways
        flags.above = true;
    else
        flags.sides = true;
}

// Moves offset along motion, sliding, in a few passes.
void slide(const Capsule& base, Vec3& offset, const Vec3& motion, const std::vector<Shape>& solids,
           const Surfaces& surfaces, CollisionFlags& flags) {
    Vec3 normals[kSlidePasses];
    int count = 0;
    Vec3 left = motion;
    for (int pass = 0; pass < kSlidePasses; ++pass) {
        if (glm::dot(left, left) < 1e-12f) break;
        Sweep s = sweep(base.translated(offset), left, solids, surfaces.skin);
        offset += left * s.t;
        if (!s.hit) break;
        classify(s.normal, surfaces, flags);
        left *= 1 - s.t;
        normals[count++] = s.normal;
        left = alongAll(left, normals, count, surfaces);
    }
}

// Out of anything the capsule overlaps, to the skin's distance.
void pushOut(const Capsule& base, Vec3& offset, const std::vector<Shape>& solids, float skin) {
    for (int pass = 0; pass < kPushOutPasses; ++pass) {
        bool pushed = false;
        for (const Shape& shape : solids) {
            Separation s = separation(base.translated(offset), shape);
            if (s.gap >= 0) continue;
            offset += s.normal * (skin - s.gap);
            pushed = true;
        }
        if (!pushed) return;
    }
}

float levelLength(const Vec3& v) {
    return glm::length(Vec3(v.x, 0, v.z));
}

} // namespace

CharacterController::CharacterController(float radius, float height, const Vec3& center)
    : center_(center), radius_(radius), height_(height) {}

void CharacterController::setCenter(const Vec3& center) {
    center_ = center;
    shapeChanged();
}
void CharacterController::setRadius(float radius) {
    radius_ = radius;
    shapeChanged();
}
void CharacterController::setHeight(float height) {
    height_ = height;
    shapeChanged();
}
void CharacterController::setSkinWidth(float width) {
    skinWidth_ = std::max(0.0f, width);
}
void CharacterController::setSlopeLimit(float degrees) {
    slopeLimit_ = std::clamp(degrees, 0.0f, 90.0f);
}
void CharacterController::setStepOffset(float height) {
    stepOffset_ = std::max(0.0f, height);
}

Capsule CharacterController::worldCapsule() const {
    const Transform& t = transform();
    Vec3 s = glm::abs(t.lossyScale());
    float r = std::abs(radius_) * std::max(s.x, s.z);
    float half = std::max(0.0f, std::abs(height_) * s.y * 0.5f - r);
    Vec3 c = t.transformPoint(center_);
    return {c - math::Up * half, c + math::Up * half, r};
}

Shape CharacterController::worldShape() const {
    Capsule c = worldCapsule();
    return Shape::makeCapsule(c.a, c.b, c.radius);
}

void CharacterController::onEnable() {
    Collider::onEnable();
    world()->bodyChanged(gameObject());
}

void CharacterController::onDisable() {
    Collider::onDisable();
    if (auto* w = engine().findSystem<PhysicsWorld>()) w->bodyChanged(gameObject());
}

CollisionFlags CharacterController::move(const Vec3& motion) {
    const bool wasGrounded = flags_.below;
    flags_ = {};
    PhysicsWorld* w = world();
    if (!w) return flags_;
    Transform& t = transform();
    // A new way after a contact pass, or after being put somewhere by the transform.
    if (travelledPass_ != w->contactPasses() || (!travelled_.empty() && travelled_.back() != t.position())) {
        travelled_.clear();
        travelledPass_ = w->contactPasses();
    }
    if (travelled_.empty()) travelled_.push_back(t.position());
    const Surfaces surfaces{skinWidth_, std::cos(slopeLimit_ * math::Deg2Rad)};
    const Capsule start = worldCapsule();
    const float reach = glm::length(motion) + stepOffset_ + skinWidth_ + 2 * kTolerance;

    Vec3 offset(0);
    pushOut(start, offset, w->solidsNear(bounds(Shape::makeCapsule(start.a, start.b, start.radius)), *this),
            skinWidth_);
    const Capsule from = start.translated(offset);
    const std::vector<Shape>& solids =
        w->solidsNear(bounds(Shape::makeCapsule(from.a, from.b, from.radius)).inflated(reach), *this);

    Vec3 moved(0);
    slide(from, moved, motion, solids, surfaces, flags_);

    // Blocked at the side while on the ground: try going up by the step offset, across, and down again.
    const Vec3 across(motion.x, 0, motion.z);
    if (stepOffset_ > 0 && flags_.sides && (wasGrounded || flags_.below) && levelLength(across) > 1e-6f) {
        CollisionFlags up, over, down;
        Vec3 stepped(0);
        slide(from, stepped, math::Up * stepOffset_, solids, surfaces, up);
        const float climbed = stepped.y;
        slide(from, stepped, across, solids, surfaces, over);
        slide(from, stepped, Vec3(0, -(climbed + std::max(0.0f, -motion.y)), 0), solids, surfaces, down);
        if (down.below && levelLength(stepped) > levelLength(moved) + 1e-4f) {
            moved = stepped;
            flags_ = {over.sides, up.above || over.above, true};
        }
    }

    t.setPosition(t.position() + offset + moved);
    if (travelled_.size() >= kMaxTravelled)
        travelled_.erase(travelled_.begin() + 1); // a chord for the oldest bend
    travelled_.push_back(t.position());
    return flags_;
}

} // namespace lv
