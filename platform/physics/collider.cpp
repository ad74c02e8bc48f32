/*
 * Ties colliders and rigidbodies to the physics world and turns collider settings into world-space
 * shapes. Enabling a collider adds it to the world and starts listening to its transform; from
 * then on a moved transform or a changed setting only tells the world, which asks for worldShape()
 * again when it next needs it. Enabling or disabling a Rigidbody makes the world look again at the
 * colliders on and below its object.
 */
#include "platform/physics/collider.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/physics/physics_world.h"

namespace lv {

namespace {
Vec3 absScale(const Transform& t) {
    return glm::abs(t.lossyScale());
}
} // namespace

// ---------------------------------------------------------------- collider

Collider::Collider(const Collider& other)
    : Component(other), TransformListener(other), trigger_(other.trigger_) {}

void Collider::setTrigger(bool trigger) {
    trigger_ = trigger;
    shapeChanged();
}

void Collider::awake() {
    engine().removeFromFrameLoop(*this);
}

void Collider::onEnable() {
    engine().system<PhysicsWorld>().add(*this);
    transform().addListener(this);
}

// The listener goes first; remove() then clears world_, so a later setter call finds no world and
// does nothing until the collider is enabled again. For an object being destroyed, remove() may
// also run contact handlers before it returns.
void Collider::onDisable() {
    transform().removeListener(this);
    if (world_) world_->remove(*this);
}

void Collider::onTransformChanged(Transform&) {
    if (world_) world_->changed(*this);
}

void Collider::shapeChanged() {
    if (world_) world_->changed(*this);
}

// ---------------------------------------------------------------- shapes

BoxCollider::BoxCollider(const Vec3& size, const Vec3& center) : center_(center), size_(size) {}

void BoxCollider::setCenter(const Vec3& center) {
    center_ = center;
    shapeChanged();
}

void BoxCollider::setSize(const Vec3& size) {
    size_ = size;
    shapeChanged();
}

Shape BoxCollider::worldShape() const {
    const Transform& t = transform();
    // Half extents, with a negative scale counting as positive: size 2 at scale -3 gives 3.
    return Shape::makeBox(t.transformPoint(center_), t.rotation(), size_ * 0.5f * absScale(t));
}

SphereCollider::SphereCollider(float radius, const Vec3& center) : center_(center), radius_(radius) {}

void SphereCollider::setCenter(const Vec3& center) {
    center_ = center;
    shapeChanged();
}

void SphereCollider::setRadius(float radius) {
    radius_ = radius;
    shapeChanged();
}

Shape SphereCollider::worldShape() const {
    const Transform& t = transform();
    Vec3 s = absScale(t);
    return Shape::sphere(t.transformPoint(center_), std::abs(radius_) * std::max({s.x, s.y, s.z}));
}

CapsuleCollider::CapsuleCollider(float radius, float height, int direction, const Vec3& center)
    : center_(center), radius_(radius), height_(height), direction_(std::clamp(direction, 0, 2)) {}

void CapsuleCollider::setCenter(const Vec3& center) {
    center_ = center;
    shapeChanged();
}

void CapsuleCollider::setRadius(float radius) {
    radius_ = radius;
    shapeChanged();
}

void CapsuleCollider::setHeight(float height) {
    height_ = height;
    shapeChanged();
}

void CapsuleCollider::setDirection(int axis) {
    direction_ = std::clamp(axis, 0, 2);
    shapeChanged();
}

// The radius scales by the larger of the two cross axes, the height by the running axis.
Shape CapsuleCollider::worldShape() const {
    const Transform& t = transform();
    Vec3 s = absScale(t);
    const int k = direction_;
    float r = std::abs(radius_) * std::max(s[(k + 1) % 3], s[(k + 2) % 3]);
    // Half the distance between the cap centres: height 2 and radius 0.5 at scale 1 give 1 - 0.5 =
    // 0.5. A height below twice the radius gives 0, so both centres coincide and the capsule is a
    // ball.
    float half = std::max(0.0f, std::abs(height_) * s[k] * 0.5f - r);
    Vec3 axis(0);
    axis[k] = 1;
    Vec3 c = t.transformPoint(center_);
    Vec3 along = t.rotation() * axis * half;
    return Shape::makeCapsule(c - along, c + along, r);
}

// ---------------------------------------------------------------- rigidbody

void Rigidbody::awake() {
    engine().removeFromFrameLoop(*this);
}

void Rigidbody::onEnable() {
    if (auto* world = engine().findSystem<PhysicsWorld>()) world->bodyChanged(gameObject());
}

void Rigidbody::onDisable() {
    // The result may be null, and then there is no filing to renew.
    if (auto* world = engine().findSystem<PhysicsWorld>()) world->bodyChanged(gameObject());
}

} // namespace lv
