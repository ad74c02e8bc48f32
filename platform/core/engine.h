// The engine: objects and scenes, the frame loop, timers, routines, time, random numbers, input and the app.
//
// One frame, in order:
//   1. a scene load asked for during the last frame takes effect (survivors keep living)
//   2. input is latched
//   3. components that have not started yet start
//   4. the SDK point: the outside services advance and their queued callbacks run (platform/sdk)
//   5. update of every active and enabled component
//   6. timers and routines that are due
//   7. late update
//   8. systems (contact reports)
//   9. destruction of what was destroyed during the frame
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/core/game_object.h"
#include "platform/core/guard.h"
#include "platform/core/input.h"
#include "platform/core/routine.h"
#include "platform/core/signal.h"

namespace lv {

class Engine;
class Scene;

struct Clock {
    double time = 0;      // scaled seconds since start, at the start of this frame
    double deltaTime = 0; // scaled seconds of this frame
    double unscaledTime = 0;
    double unscaledDeltaTime = 0;
    double timeScale = 1;
    double fixedDeltaTime = 1.0 / 60.0;
    std::int64_t frameCount = 0; // frames begun, the current one included
};

// One seedable generator for every random number of the game.
class RandomGenerator {
public:
    explicit RandomGenerator(std::uint64_t seed = 1) { reseed(seed); }
    void reseed(std::uint64_t seed);
    std::uint64_t next();
    int range(int min, int max);       // [min, max); min when max <= min
    float range(float min, float max); // [min, max]
    float value();                     // [0, 1]

private:
    std::uint64_t s_[4];
};

enum class NetworkReachability { NotReachable, ViaCarrier, ViaLocalArea };

struct SceneInfo {
    int buildIndex = -1;
    std::string name;
};

// Builds a scene's objects, components, templates and values.
using SceneBuilder = std::function<void(Scene&)>;

// The build's scene list: index 0 first.
class SceneList {
public:
    int add(std::string name, SceneBuilder builder);
    int count() const { return static_cast<int>(entries_.size()); }
    int indexOf(std::string_view name) const; // -1 when absent
    const std::string& name(int index) const { return entries_.at(static_cast<size_t>(index)).name; }
    const SceneBuilder& builder(int index) const { return entries_.at(static_cast<size_t>(index)).builder; }

private:
    struct Entry {
        std::string name;
        SceneBuilder builder;
    };
    std::vector<Entry> entries_;
};

// What a scene builder works with.
class Scene {
public:
    Scene(Engine& engine, SceneInfo info) : engine_(engine), info_(std::move(info)) {}
    Engine& engine() const { return engine_; }
    const SceneInfo& info() const { return info_; }
    GameObject& create(std::string name, GameObject* parent = nullptr);
    // An object that only serves to be copied: never updated, found or touched.
    GameObject& createTemplate(std::string name);

private:
    Engine& engine_;
    SceneInfo info_;
};

// A part of the engine that runs at a fixed point of the frame (physics reports contacts there, the
// outside services run their callbacks before the updates).
class EngineSystem {
public:
    virtual ~EngineSystem() = default;
    virtual void beforeUpdate() {}
    virtual void afterLateUpdate() {}
    virtual void applicationPaused(bool /*background*/) {} // after the components heard of it
};

class Engine {
public:
    struct Settings {
        double fixedDeltaTime = 1.0 / 60.0;
        std::uint64_t seed = 1;
        int screenWidth = 540;
        int screenHeight = 960;
    };

    Engine();
    explicit Engine(const Settings& settings);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine the game's calls go to: the newest one alive.
    static Engine* current();

    // Frames.
    void step();                     // one frame of the fixed step
    void step(double unscaledDelta); // one frame of the given length
    void run(int frames);
    Clock& clock() { return clock_; }
    const Clock& clock() const { return clock_; }

    // Scenes.
    SceneList& sceneList() { return scenes_; }
    void loadScene(int buildIndex);        // takes effect at the start of the next frame
    void loadScene(std::string_view name); // an unknown name logs an error and loads nothing
    const SceneInfo& activeScene() const { return active_; }
    Signal<const SceneInfo&> sceneLoaded; // told after each load

    // Objects.
    GameObject& createObject(std::string name, GameObject* parent = nullptr);
    // A deep copy of original: its children, their components and field values. Handles inside the copy
    // that pointed into the original point into the copy.
    GameObject& instantiate(const GameObject& original, GameObject* parent = nullptr);
    GameObject& instantiate(const GameObject& original, const Vec3& position, const Quat& rotation,
                            GameObject* parent = nullptr);
    void destroy(GameObject& object, float delay = 0);
    void destroy(Component& component, float delay = 0);
    void dontDestroyOnLoad(GameObject& object);    // the object's root and everything under it
    GameObject* find(std::string_view name) const; // an active object by name
    std::vector<GameObject*> findWithTag(std::string_view tag) const;
    std::vector<GameObject*> objects() const; // live objects, templates excepted, in creation order
    template <class T> T* findObjectOfType(bool includeInactive = false) const {
        for (auto& o : objects_) {
            if (!o || o->template_ || o->destroyQueued_) continue;
            if (!includeInactive && !o->activeInHierarchy_) continue;
            if (T* c = o->getComponent<T>(); c && (includeInactive || c->enabled())) return c;
        }
        return nullptr;
    }
    template <class T> std::vector<T*> findObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> out;
        for (auto& o : objects_) {
            if (!o || o->template_ || o->destroyQueued_) continue;
            if (!includeInactive && !o->activeInHierarchy_) continue;
            for (T* c : o->getComponents<T>())
                if (includeInactive || c->enabled()) out.push_back(c);
        }
        return out;
    }

    // Services.
    InputState& input() { return input_; }
    RandomGenerator& random() { return random_; }
    int screenWidth() const { return screenWidth_; }
    int screenHeight() const { return screenHeight_; }
    void setScreenSize(int width, int height);
    void quit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }
    NetworkReachability reachability() const { return reachability_; }
    void setReachability(NetworkReachability r) { reachability_ = r; }
    bool inBackground() const { return background_; }
    void setBackground(bool background); // tells every active component
    // A pause (the window's focus lost): the game is held as in the background, but no component
    // hears of it, so no app-state logic runs.
    bool paused() const { return paused_; }
    void setPaused(bool paused);
    // In the background or paused the game is suspended: the hosts step no frame of it (the device
    // clock runs on in their frames), and the touch is released as the suspension begins.
    bool suspended() const { return background_ || paused_; }
    void drawGui(); // onGUI of every started, enabled component

    // Systems, made on first use and kept for the engine's life.
    template <class T> T& system() {
        auto it = systems_.find(std::type_index(typeid(T)));
        if (it == systems_.end()) {
            auto made = std::make_unique<T>(*this);
            T& ref = *made;
            systemOrder_.push_back(made.get());
            systems_.emplace(std::type_index(typeid(T)), std::move(made));
            return ref;
        }
        return static_cast<T&>(*it->second);
    }
    template <class T> T* findSystem() const {
        auto it = systems_.find(std::type_index(typeid(T)));
        return it == systems_.end() ? nullptr : static_cast<T*>(it->second.get());
    }

    // Contact reports, for the physics system: every active, enabled component of target hears of other.
    void sendContactStart(GameObject& target, GameObject& other);
    void sendContactStop(GameObject& target, GameObject& other);
    // Destroy (without delay) has been asked for the object or an ancestor, or for the component or its
    // object: it lives on until the end of the frame.
    bool destroyPending(const GameObject& object) const;
    bool destroyPending(const Component& component) const;
    // For engine components with no per-frame work (colliders): update, lateUpdate and onApplicationPause
    // are no longer called on it. Other callbacks are unchanged.
    void removeFromFrameLoop(Component& component);

    // Runs a component callback; an exception is logged as an error line and the game goes on.
    template <class F> void safeCall(Component& component, const char* callback, F&& f) {
        guardWith(f, [&](std::string_view what) { logCallbackException(component, callback, what); });
    }

    // Runs f under the same guard as the component callbacks, for work that starts outside them (a
    // button's click, a script's call): an exception is logged as an error line naming where, and the
    // game goes on. False when f threw.
    template <class F> bool guarded(std::string_view where, F&& f) { return guard(where, f); }

    // Whether a comes before b in scene order, as findObjectsOfType lists them: by object creation,
    // then by the order of the object's components.
    static bool inSceneOrder(const Component& a, const Component& b) {
        if (a.owner_ != b.owner_) return a.owner_->slot_ < b.owner_->slot_;
        return a.slot_ < b.slot_;
    }

    // Counts, for tests and the host.
    size_t timerCount() const;
    size_t routineCount() const;

private:
    friend class Component;
    friend class GameObject;
    friend class Scene;

    struct Timer {
        Component* owner;
        std::shared_ptr<Life> life;
        std::function<void()> call;
        double due;
        double interval; // 0 for a one-shot
        std::uint64_t order;
        bool cancelled = false;
    };
    struct RunningRoutine {
        Component* owner;
        std::shared_ptr<Life> life;
        Routine::Handle handle;
        std::int64_t frameStarted;
        RoutineId id;
    };
    struct DelayedDestroy {
        Ref<GameObject> object;
        Ref<Component> component;
        double due;
    };

    GameObject& newObject(std::string name, GameObject* parent, bool asTemplate);
    void attachComponent(GameObject& object, std::unique_ptr<Component> component);
    void refreshActivation(GameObject& object); // the object and its subtree
    GameObject& cloneTree(const GameObject& original, GameObject* parent, detail::CloneSession& session);
    void refreshComponent(Component& component);
    void setActive(GameObject& object, bool active);
    void setComponentEnabled(Component& component, bool enabled);
    void scheduleCall(Component& owner, std::function<void()> call, double delay, double interval);
    void cancelTimers(const Component& owner);
    bool hasTimers(const Component& owner) const;
    RoutineId startRoutine(Component& owner, Routine routine);
    void stopRoutine(const Component& owner, RoutineId id);
    void stopRoutines(const Component& owner);
    void stop(RunningRoutine& r);
    bool advanceRoutine(RunningRoutine& r); // false when it ended or was stopped: the handle is gone
    void runStarts();
    void runTimers();
    void runRoutines();
    void runDestruction();
    void applySceneLoad();
    void wakeObjects(size_t firstSlot);
    void destroyNow(GameObject& object);
    void destroyNow(Component& component);
    void queueDestroy(GameObject& object);
    void compact();
    void logCallbackException(const Component& component, const char* callback, std::string_view what);

    Settings settings_;
    Clock clock_;
    InputState input_;
    RandomGenerator random_;
    SceneList scenes_;
    SceneInfo active_;
    int pendingScene_ = -1;
    int sceneId_ = 0;       // which load the live scene objects belong to
    int lifecycleHold_ = 0; // while above 0 (building a scene, copying a template) no callbacks run
    std::vector<std::unique_ptr<GameObject>> objects_; // creation order; null where destroyed
    size_t holes_ = 0;
    std::vector<Component*> components_; // every live component, in creation order
    size_t componentHoles_ = 0;
    // The components that override update, and lateUpdate, in creation order, each with whether it
    // runs now (started, enabled, not being destroyed), so the loop reads nothing else.
    // One word an entry, as a plain array of pointers: the component, its lowest bit the run flag.
    struct FrameEntry {
        std::uintptr_t word = 0;
        FrameEntry(Component* c, bool runs) : word(reinterpret_cast<std::uintptr_t>(c) | (runs ? 1u : 0u)) {}
        Component* component() const { return reinterpret_cast<Component*>(word & ~std::uintptr_t{1}); }
        bool runs() const { return word & 1u; }
        void setRuns(bool runs) { word = (word & ~std::uintptr_t{1}) | (runs ? 1u : 0u); }
    };
    static_assert(alignof(Component) >= 2);
    std::vector<FrameEntry> updates_, lateUpdates_;
    size_t frameHoles_ = 0;
    void syncFrameEntries(Component& c);
    void leaveFrameLists(Component& c);
    std::vector<Component*> startQueue_;
    std::vector<Ref<GameObject>> destroyObjects_;
    std::vector<Ref<Component>> destroyComponents_;
    std::vector<DelayedDestroy> delayedDestroys_;
    std::vector<Timer> timers_;
    std::uint64_t timerOrder_ = 0;
    std::vector<RunningRoutine> routines_;
    RoutineId routineSerial_ = 0;
    std::unordered_map<std::type_index, std::unique_ptr<EngineSystem>> systems_;
    std::vector<EngineSystem*> systemOrder_;
    int screenWidth_, screenHeight_;
    bool quitRequested_ = false;
    bool background_ = false;
    bool paused_ = false;
    NetworkReachability reachability_ = NetworkReachability::ViaLocalArea;
};

// The game's calls into the current engine, named as the game reads them.
namespace Time {
float deltaTime();
float time();
float unscaledTime();
float unscaledDeltaTime();
float timeScale();
void setTimeScale(float scale);
float fixedDeltaTime();
std::int64_t frameCount();
} // namespace Time

namespace Input {
bool pointerWentDown();
bool pointerHeld();
bool pointerWentUp();
Vec2 pointerPosition();
bool keyWentDown(Key key);
bool keyHeld(Key key);
bool keyWentUp(Key key);
bool padConnected();
Vec2 padStick(); // the pad's left stick, each axis -1..1, y up; zero without a pad
bool padButtonWentDown(PadButton button);
bool padButtonHeld(PadButton button);
bool backWentDown(); // Escape or the pad's B
bool backHeld();
} // namespace Input

namespace Random {
int range(int min, int max);       // [min, max)
float range(float min, float max); // [min, max]
float value();
} // namespace Random

namespace Screen {
int width();
int height();
} // namespace Screen

namespace Application {
void quit();
NetworkReachability internetReachability();
} // namespace Application

namespace SceneManager {
void loadScene(int buildIndex);
void loadScene(std::string_view name);
SceneInfo activeScene();
int sceneCount();
} // namespace SceneManager

GameObject& instantiate(const GameObject& original, GameObject* parent = nullptr);
GameObject& instantiate(const GameObject& original, const Vec3& position, const Quat& rotation,
                        GameObject* parent = nullptr);
void destroy(GameObject& object, float delay = 0);
void destroy(Component& component, float delay = 0);
GameObject* findObject(std::string_view name);
std::vector<GameObject*> findWithTag(std::string_view tag);
template <class T> T* findObjectOfType(bool includeInactive = false) {
    return Engine::current()->findObjectOfType<T>(includeInactive);
}

} // namespace lv
