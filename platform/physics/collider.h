// Colliders: shapes on game objects that can touch. A Rigidbody or CharacterController on the collider's
// object or an ancestor makes the collider part of that moving body; every other collider is static.
// A pair reports contact start and stop when one of the two is a trigger and one belongs to a moving body.
#pragma once

#include <cstdint>

#include "platform/core/component.h"
#include "platform/core/transform.h"
#include "platform/physics/shapes.h"

namespace lv {

class PhysicsWorld;

class Collider : public Component, public TransformListener {
public:
    Collider() = default;
    Collider(const Collider& other); // the settings; the copy joins the world when it is enabled
    Collider& operator=(const Collider&) = delete;

    bool isTrigger() const { return trigger_; }
    void setTrigger(bool trigger);

    // The shape in world space, from the object's position, rotation and lossy scale.
    virtual Shape worldShape() const = 0;
    Aabb worldBounds() const { return bounds(worldShape()); }

    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void onTransformChanged(Transform& transform) override;

protected:
    void shapeChanged(); // the setters of the shape's settings call this
    PhysicsWorld* world() const { return world_; }

private:
    friend class PhysicsWorld;
    bool trigger_ = false;
    PhysicsWorld* world_ = nullptr; // set while enabled
    std::uint32_t slot_ = UINT32_MAX;
};

class BoxCollider final : public Behaviour<BoxCollider, Collider> {
public:
    explicit BoxCollider(const Vec3& size = Vec3(1), const Vec3& center = Vec3(0));
    const Vec3& center() const { return center_; }
    const Vec3& size() const { return size_; }
    void setCenter(const Vec3& center);
    void setSize(const Vec3& size);
    Shape worldShape() const override;

private:
    Vec3 center_;
    Vec3 size_;
};

class SphereCollider final : public Behaviour<SphereCollider, Collider> {
public:
    explicit SphereCollider(float radius = 0.5f, const Vec3& center = Vec3(0));
    const Vec3& center() const { return center_; }
    float radius() const { return radius_; }
    void setCenter(const Vec3& center);
    void setRadius(float radius);
    Shape worldShape() const override; // the radius scales by the largest axis of the scale

private:
    Vec3 center_;
    float radius_;
};

class CapsuleCollider final : public Behaviour<CapsuleCollider, Collider> {
public:
    // direction: the local axis the capsule runs along, 0 x, 1 y, 2 z. height counts the end caps.
    explicit CapsuleCollider(float radius = 0.5f, float height = 2.0f, int direction = 1,
                             const Vec3& center = Vec3(0));
    const Vec3& center() const { return center_; }
    float radius() const { return radius_; }
    float height() const { return height_; }
    int direction() const { return direction_; }
    void setCenter(const Vec3& center);
    void setRadius(float radius);
    void setHeight(float height);
    void setDirection(int axis);
    Shape worldShape() const override;

private:
    Vec3 center_;
    float radius_;
    float height_;
    int direction_;
};

// Makes its object and everything below it one moving body. There is no dynamics: the game moves it.
class Rigidbody final : public Behaviour<Rigidbody> {
public:
    bool isKinematic() const { return kinematic_; }
    void setKinematic(bool kinematic) { kinematic_ = kinematic; }

    void awake() override;
    void onEnable() override;
    void onDisable() override;

private:
    bool kinematic_ = false;
};

} // namespace lv
