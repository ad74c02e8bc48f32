// Objects that can be destroyed, and handles to them that read as absent afterwards.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace lv {

struct Life {
    bool alive = true;
};

// Base of everything the engine can destroy: game objects, their transforms and components.
// A copy is a new object with a life of its own.
class Object {
public:
    Object() : life_(std::make_shared<Life>()) {}
    Object(const Object&) : life_(std::make_shared<Life>()) {}
    Object& operator=(const Object&) { return *this; }
    virtual ~Object() = default;

    const std::shared_ptr<Life>& life() const { return life_; }
    bool alive() const { return life_->alive; }

protected:
    std::shared_ptr<Life> life_;
};

// Thrown when a handle to a destroyed or unset object is used; the engine logs it and goes on.
class MissingReference : public std::runtime_error {
public:
    explicit MissingReference(const std::string& what) : std::runtime_error(what) {}
};

namespace detail {
// While a template is being copied, handles copied with it are retargeted from the original's
// objects to their copies once the whole tree exists.
class CloneSession {
public:
    CloneSession();
    ~CloneSession();
    CloneSession(const CloneSession&) = delete;
    CloneSession& operator=(const CloneSession&) = delete;

    static CloneSession* active();
    void map(const Object* original, Object* copy) { map_[original] = copy; }
    void defer(void* ref, void (*apply)(void*, const CloneSession&)) { fixups_.push_back({ref, apply}); }
    Object* lookup(const Object* original) const {
        auto it = map_.find(original);
        return it == map_.end() ? nullptr : it->second;
    }
    void finish(); // applies the deferred retargets

private:
    struct Fixup {
        void* ref;
        void (*apply)(void*, const CloneSession&);
    };
    std::unordered_map<const Object*, Object*> map_;
    std::vector<Fixup> fixups_;
    CloneSession* previous_;
};
} // namespace detail

// A handle to an engine object: get() is null once the object has been destroyed.
template <class T> class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* object) : ptr_(object), life_(object ? object->life() : nullptr) {}
    Ref(T& object) : ptr_(&object), life_(object.life()) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : Ref(other.get()) {}

    Ref(const Ref& other) : ptr_(other.ptr_), life_(other.life_) { deferRetarget(); }
    Ref& operator=(const Ref& other) {
        ptr_ = other.ptr_;
        life_ = other.life_;
        return *this;
    }
    Ref(Ref&&) noexcept = default;
    Ref& operator=(Ref&&) noexcept = default;

    T* get() const { return life_ && life_->alive ? ptr_ : nullptr; }
    explicit operator bool() const { return get() != nullptr; }
    T& operator*() const { return *checked(); }
    T* operator->() const { return checked(); }
    bool operator==(const Ref& other) const { return get() == other.get(); }
    bool operator==(const T* other) const { return get() == other; }
    void reset() {
        ptr_ = nullptr;
        life_.reset();
    }

private:
    T* checked() const {
        T* p = get();
        if (!p) throw MissingReference(ptr_ ? "the object has been destroyed" : "the reference is not set");
        return p;
    }
    void deferRetarget() {
        if (ptr_ == nullptr) return;
        if (auto* session = detail::CloneSession::active()) {
            session->defer(this, [](void* self, const detail::CloneSession& s) {
                auto* ref = static_cast<Ref*>(self);
                if (Object* copy = s.lookup(static_cast<const Object*>(ref->ptr_)))
                    *ref = Ref(static_cast<T*>(copy));
            });
        }
    }

    T* ptr_ = nullptr;
    std::shared_ptr<Life> life_;
};

} // namespace lv
