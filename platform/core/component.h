// Components: the behaviours attached to game objects, with the engine's lifecycle callbacks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include "platform/core/ref.h"
#include "platform/core/routine.h"

namespace lv {

class GameObject;
class Transform;
class Engine;

class Component : public Object {
public:
    Component() = default;
    Component(const Component& other) : Object(other), enabled_(other.enabled_) {}
    Component& operator=(const Component&) = delete;
    ~Component() override = default;

    GameObject& gameObject() const { return *owner_; }
    Transform& transform() const;
    const std::string& name() const;
    const std::string& tag() const;
    bool compareTag(std::string_view tag) const;

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool isActiveAndEnabled() const;

    template <class T> T* getComponent() const;

    // Lifecycle, in this order: awake (once, when the object is first active), onEnable, start (once,
    // before the first update), update and lateUpdate each frame, onDisable, onDestroy.
    virtual void awake() {}
    virtual void onEnable() {}
    virtual void start() {}
    virtual void update() {}
    virtual void lateUpdate() {}
    virtual void onDisable() {}
    virtual void onDestroy() {}
    // A collider of this object started or stopped touching another object's collider (one is a trigger).
    virtual void onContactStart(GameObject& /*other*/) {}
    virtual void onContactStop(GameObject& /*other*/) {}
    // The app went to the background (true) or came back (false).
    virtual void onApplicationPause(bool /*paused*/) {}
    // The immediate-mode interface is being laid out (see platform/ui/immediate.h).
    virtual void onGUI() {}

    // Timers call one operation of this component, on scaled time; they die with it.
    template <class T> void invoke(void (T::*operation)(), float delay) {
        scheduleCall([self = static_cast<T*>(this), operation] { (self->*operation)(); }, delay, 0);
    }
    template <class T> void invokeRepeating(void (T::*operation)(), float delay, float interval) {
        scheduleCall([self = static_cast<T*>(this), operation] { (self->*operation)(); }, delay, interval);
    }
    void invoke(std::function<void()> call, float delay) { scheduleCall(std::move(call), delay, 0); }
    void cancelInvoke(); // every timer of this component
    bool isInvoking() const;

    // Routines run until their first wait at once, then resume between frames; they die with the component
    // and stop when its object is deactivated. A routine may stop itself or any other: one that is running
    // ends at its next wait. startRoutine gives 0 for a routine that ended before its first wait.
    RoutineId startRoutine(Routine routine);
    void stopRoutine(RoutineId routine); // one of this component's; a finished one is ignored
    void stopAllRoutines();

    // Which of update and lateUpdate the class overrides: the frame loop keeps a list for each and
    // calls only the components on it. Behaviour works it out; other classes are on both.
    enum FrameCallback : unsigned { UpdateCallback = 1, LateUpdateCallback = 2 };
    virtual unsigned frameCallbacks() const { return UpdateCallback | LateUpdateCallback; }

    // A copy of this component with the same field values, for templates.
    virtual std::unique_ptr<Component> clone() const = 0;
    // The class name for log lines, less its outermost namespace ("lv::Text" reads "Text"); a class
    // of an unnamed namespace keeps its whole name.
    std::string typeName() const;

    Engine& engine() const;

private:
    friend class GameObject;
    friend class Engine;
    void scheduleCall(std::function<void()> call, float delay, float interval);

    GameObject* owner_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool enabledCalled_ = false; // onEnable has run more recently than onDisable
    bool started_ = false;
    bool startQueued_ = false;
    bool destroyQueued_ = false;
    size_t slot_ = SIZE_MAX;       // index in the engine's component list
    size_t updateSlot_ = SIZE_MAX; // index in the engine's update list
    size_t lateSlot_ = SIZE_MAX;   // and in its late-update list
};

// Base for game components: supplies the copy used by templates.
template <class Derived, class Base = Component> class Behaviour : public Base {
public:
    std::unique_ptr<Component> clone() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
    unsigned frameCallbacks() const override {
        // A class that does not override a callback names Component's own.
        constexpr bool updates = !std::is_same_v<decltype(&Derived::update), void (Component::*)()>;
        constexpr bool lateUpdates = !std::is_same_v<decltype(&Derived::lateUpdate), void (Component::*)()>;
        return (updates ? Component::UpdateCallback : 0u) |
               (lateUpdates ? Component::LateUpdateCallback : 0u);
    }
};

} // namespace lv
