/*
 * Keeps a tree of poses in which each node stores its local position, rotation and scale and
 * derives the world matrix and world rotation only when they are read. Setters write local values
 * and then call markDirty, which flags the subtree and tells listeners; the next localToWorld
 * recomputes up the parent chain as far as needed. World-space setters convert into the parent's
 * space and go through the local setters, so there is one path for change.
 */
#include "platform/core/transform.h"

#include <algorithm>

#include "platform/core/game_object.h"

namespace lv {

Transform* Transform::child(int index) const {
    return index >= 0 && index < childCount() ? children_[static_cast<size_t>(index)] : nullptr;
}

// Matches one path segment per level and passes the rest down. If two children are both named "a",
// "a/b" tries the second when the first has no "b".
Transform* Transform::find(std::string_view name) const {
    size_t slash = name.find('/');
    std::string_view head = name.substr(0, slash);
    for (Transform* c : children_) {
        if (c->gameObject().name != head) continue;
        if (slash == std::string_view::npos) return c;
        if (Transform* found = c->find(name.substr(slash + 1))) return found;
    }
    return nullptr;
}

Transform& Transform::root() {
    Transform* t = this;
    while (t->parent_)
        t = t->parent_;
    return *t;
}

bool Transform::isChildOf(const Transform& other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == &other) return true;
    return false;
}

int Transform::siblingIndex() const {
    if (!parent_) return 0;
    auto it = std::find(parent_->children_.begin(), parent_->children_.end(), this);
    return static_cast<int>(it - parent_->children_.begin());
}

void Transform::detachChild(Transform* c) {
    // From the back: destroying a parent takes its children last first, so this stays O(1) there.
    auto it = std::find(children_.rbegin(), children_.rend(), c);
    // A reverse iterator's base() points one past its element, so it is advanced once before
    // converting to erase exactly c.
    if (it != children_.rend()) children_.erase(std::next(it).base());
}

void Transform::setParent(Transform* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    // Also covers parent == this, because isChildOf counts the transform itself.
    if (parent && parent->isChildOf(*this)) return; // would make a cycle
    // The world pose has to be read before the links change, since these reads go through the old
    // parent_. They also clear dirty_, so the markDirty below does reach the listeners.
    Vec3 p = position();
    Quat r = rotation();
    Vec3 s = lossyScale();
    if (parent_) parent_->detachChild(this);
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
    if (worldPositionStays) {
        if (parent_) {
            Quat pr = parent_->rotation();
            Vec3 ps = parent_->lossyScale();
            localPosition_ = parent_->inverseTransformPoint(p);
            localRotation_ = glm::normalize(glm::inverse(pr) * r);
            // Divides the parent's scale out per axis: world 6 under a parent of 2 gives local 3.
            // An axis the parent scales to zero keeps the world value, avoiding a division by
            // zero.
            localScale_ = Vec3(ps.x != 0 ? s.x / ps.x : s.x, ps.y != 0 ? s.y / ps.y : s.y,
                               ps.z != 0 ? s.z / ps.z : s.z);
        } else {
            localPosition_ = p;
            localRotation_ = r;
            localScale_ = s;
        }
    }
    markDirty();
    owner_->parentChanged();
}

void Transform::setLocalPosition(const Vec3& p) {
    localPosition_ = p;
    markDirty();
}
void Transform::setLocalRotation(const Quat& r) {
    localRotation_ = glm::normalize(r);
    markDirty();
}
void Transform::setLocalScale(const Vec3& s) {
    localScale_ = s;
    markDirty();
}

const Mat4& Transform::localToWorld() const {
    if (dirty_) {
        Mat4 local = math::trs(localPosition_, localRotation_, localScale_);
        if (parent_) {
            // This call must come first: it refreshes the parent's worldRotation_, which the next
            // line reads directly.
            world_ = parent_->localToWorld() * local;
            worldRotation_ = glm::normalize(parent_->worldRotation_ * localRotation_);
        } else {
            world_ = local;
            worldRotation_ = localRotation_;
        }
        dirty_ = false;
    }
    return world_;
}

Vec3 Transform::position() const {
    return Vec3(localToWorld()[3]);
}

Quat Transform::rotation() const {
    // Called for its side effect of bringing worldRotation_ up to date.
    localToWorld();
    return worldRotation_;
}

// Multiplies the local scales axis by axis up the chain, ignoring any rotation between levels.
Vec3 Transform::lossyScale() const {
    Vec3 s = localScale_;
    for (const Transform* t = parent_; t; t = t->parent_)
        s *= t->localScale_;
    return s;
}

void Transform::setPosition(const Vec3& p) {
    setLocalPosition(parent_ ? parent_->inverseTransformPoint(p) : p);
}

void Transform::setRotation(const Quat& r) {
    setLocalRotation(parent_ ? glm::inverse(parent_->rotation()) * r : r);
}

void Transform::setPositionAndRotation(const Vec3& p, const Quat& r) {
    setPosition(p);
    setRotation(r);
}

void Transform::translate(const Vec3& delta, Space space) {
    // In Self space the delta is rotated but not scaled, so the distance moved is in world units.
    setPosition(position() + (space == Space::Self ? rotation() * delta : delta));
}

void Transform::rotate(const Vec3& eulerDegrees, Space space) {
    Quat q = math::euler(eulerDegrees);
    // Multiplying on the right turns about the transform's own axes, on the left about the
    // world's.
    if (space == Space::Self)
        setLocalRotation(localRotation_ * q);
    else
        setRotation(q * rotation());
}

void Transform::rotate(const Vec3& axis, float degrees, Space space) {
    Quat q = math::angleAxis(degrees, axis);
    if (space == Space::Self)
        setLocalRotation(localRotation_ * q);
    else
        setRotation(q * rotation());
}

void Transform::rotateAroundLocal(const Vec3& axis, float radians) {
    setLocalRotation(math::rotateAroundLocal(localRotation_, axis, radians));
}

void Transform::lookAt(const Vec3& worldPoint, const Vec3& up) {
    Vec3 dir = worldPoint - position();
    // Too close to give a direction, so the rotation stays as it is.
    if (glm::length(dir) < 1e-6f) return;
    setRotation(math::lookRotation(dir, up));
}

void Transform::addListener(TransformListener* listener) {
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}
void Transform::removeListener(TransformListener* listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

// A dirty transform's descendants are dirty too, and their listeners have been told since they were last
// read.
void Transform::markDirty() {
    // Listeners hear of the first change only; the pose must be read again before they are told of
    // another.
    if (dirty_) return;
    // Set before the listeners run, so one that reads the pose in its callback gets the new one.
    dirty_ = true;
    for (TransformListener* l : listeners_)
        l->onTransformChanged(*this);
    for (Transform* c : children_)
        c->markDirty();
}

} // namespace lv
