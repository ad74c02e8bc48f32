// Position, rotation and scale of a game object, relative to its parent.
#pragma once

#include <string_view>
#include <vector>

#include "platform/core/ref.h"
#include "platform/math/math.h"

namespace lv {

class GameObject;
class Transform;

enum class Space { Self, World };

// Told when a transform's world pose changes (its own or an ancestor's).
class TransformListener {
public:
    virtual ~TransformListener() = default;
    virtual void onTransformChanged(Transform& transform) = 0;
};

class Transform : public Object {
public:
    GameObject& gameObject() const { return *owner_; }

    Transform* parent() const { return parent_; }
    const std::vector<Transform*>& children() const { return children_; }
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* child(int index) const;
    Transform* find(std::string_view name) const; // a direct child by name, or a path "a/b"
    Transform& root();
    bool isChildOf(const Transform& other) const; // other is this or one of its ancestors
    int siblingIndex() const;
    // Moves under parent (null for the scene root). With worldPositionStays the world pose is kept,
    // otherwise the local pose is kept and the world pose follows the new parent.
    void setParent(Transform* parent, bool worldPositionStays = true);

    const Vec3& localPosition() const { return localPosition_; }
    const Quat& localRotation() const { return localRotation_; }
    const Vec3& localScale() const { return localScale_; }
    void setLocalPosition(const Vec3& p);
    void setLocalRotation(const Quat& r);
    void setLocalScale(const Vec3& s);
    Vec3 localEulerAngles() const { return math::eulerAngles(localRotation_); }
    void setLocalEulerAngles(const Vec3& degrees) { setLocalRotation(math::euler(degrees)); }

    Vec3 position() const;
    Quat rotation() const;
    Vec3 lossyScale() const;
    void setPosition(const Vec3& p);
    void setRotation(const Quat& r);
    Vec3 eulerAngles() const { return math::eulerAngles(rotation()); }
    void setEulerAngles(const Vec3& degrees) { setRotation(math::euler(degrees)); }
    void setPositionAndRotation(const Vec3& p, const Quat& r);

    Vec3 forward() const { return rotation() * math::Forward; }
    Vec3 right() const { return rotation() * math::Right; }
    Vec3 up() const { return rotation() * math::Up; }

    const Mat4& localToWorld() const;
    Mat4 worldToLocal() const { return glm::inverse(localToWorld()); }
    Vec3 transformPoint(const Vec3& p) const { return Vec3(localToWorld() * Vec4(p, 1)); }
    Vec3 inverseTransformPoint(const Vec3& p) const { return Vec3(worldToLocal() * Vec4(p, 1)); }
    Vec3 transformDirection(const Vec3& d) const { return rotation() * d; }
    Vec3 inverseTransformDirection(const Vec3& d) const { return glm::inverse(rotation()) * d; }

    void translate(const Vec3& delta, Space space = Space::Self);
    void rotate(const Vec3& eulerDegrees, Space space = Space::Self);
    void rotate(const Vec3& axis, float degrees, Space space = Space::Self);
    void rotateAroundLocal(const Vec3& axis, float radians); // about a local axis, in radians
    void lookAt(const Vec3& worldPoint, const Vec3& up = math::Up);

    void addListener(TransformListener* listener);
    void removeListener(TransformListener* listener);

private:
    friend class GameObject;
    friend class Engine;
    void markDirty();
    void detachChild(Transform* child);

    GameObject* owner_ = nullptr;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    Vec3 localPosition_{0};
    Quat localRotation_ = math::identity();
    Vec3 localScale_{1};
    mutable Mat4 world_{1};
    mutable Quat worldRotation_ = math::identity();
    mutable bool dirty_ = true;
    std::vector<TransformListener*> listeners_;
};

} // namespace lv
