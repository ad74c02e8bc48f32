// The character controller: an upright capsule moved by collide-and-slide, which knows whether it stands
// on ground.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/physics/collider.h"

namespace lv {

// What the last move ran into.
struct CollisionFlags {
    bool sides = false;
    bool above = false;
    bool below = false; // ground: a surface whose normal is within the slope limit of up
};

// A moving body and a solid collider of its own. Its moves stop at non-trigger colliders and slide along
// them; the colliders on its own object and below it are part of it and never block it.
class CharacterController final : public Behaviour<CharacterController, Collider> {
public:
    explicit CharacterController(float radius = 0.5f, float height = 2.0f, const Vec3& center = Vec3(0));

    const Vec3& center() const { return center_; }
    float radius() const { return radius_; }
    float height() const { return height_; } // counts the end caps
    void setCenter(const Vec3& center);
    void setRadius(float radius);
    void setHeight(float height);

    float skinWidth() const { return skinWidth_; }   // the gap kept to what it touches
    float slopeLimit() const { return slopeLimit_; } // degrees from flat of the steepest ground
    float stepOffset() const { return stepOffset_; } // the highest ledge it steps onto; 0 never steps
    void setSkinWidth(float width);
    void setSlopeLimit(float degrees);
    void setStepOffset(float height);

    // Moves by motion, stopping at colliders and sliding along them, and tells what it touched.
    // Gravity is the caller's: pass a downward part each frame. A disabled controller does not move.
    // The way it went counts for contacts: the triggers it passed on the way hear of it (see
    // PhysicsWorld), however long the frame.
    CollisionFlags move(const Vec3& motion);
    const CollisionFlags& collisionFlags() const { return flags_; } // of the last move
    bool isGrounded() const { return flags_.below; }

    // World space: the capsule stays upright whatever the rotation; the radius scales by the larger of
    // the x and z scale, the height by the y scale.
    Capsule worldCapsule() const;
    Shape worldShape() const override;

    void onEnable() override;
    void onDisable() override;

private:
    Vec3 center_;
    float radius_;
    float height_;
    float skinWidth_ = 0.01f;
    float slopeLimit_ = 45.0f;
    float stepOffset_ = 0.0f;
    CollisionFlags flags_;
    // The way its moves took since the world's last contact pass: where the first began, then where
    // each ended.
    std::vector<Vec3> travelled_;
    std::uint64_t travelledPass_ = 0;
    friend class PhysicsWorld;
};

} // namespace lv
