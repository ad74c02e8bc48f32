/*
 * Runs a game frame by frame over a tree of objects whose components receive callbacks. A step
 * moves the clock, applies a pending scene load, then goes through starts, updates, timers,
 * routines, late updates and destruction in that order. Activation, enabling and cloning meet in
 * refreshComponent, which fires awake, onEnable and onDisable from flags kept on the component.
 * The engine's lists hold slot numbers and raw pointers, so removal leaves holes that compact()
 * closes later. The free functions at the end act on the engine in currentEngine.
 */
#include "platform/core/engine.h"

#include <algorithm>
#include <cctype>
#include <cxxabi.h>
#include <stdexcept>

#include <fmt/format.h>

#include "platform/core/log.h"

namespace lv {

namespace {
// The engine behind the free functions. The constructor sets it, and the destructor hands it to
// the newest engine left, or sets null.
Engine* currentEngine = nullptr;
// A function-local static is built on first use, so an engine made during static initialization
// still finds the list ready.
std::vector<Engine*>& liveEngines() { // oldest first; the newest is current
    static std::vector<Engine*> engines;
    return engines;
}
// Float delays and sums of frame steps land a hair off round times: 0.1f after 6 frames of 1/60 is due.
constexpr double kTimeEpsilon = 1e-6;
// Bounds the loop in runTimers. A repeat interval of 1e-9 s would owe over 16 million calls for
// one 1/60 s frame; the loop gives up at this count and the timers still due carry on next frame.
constexpr int kMaxTimerCallsPerFrame = 100000;

// Gives the free functions a std::logic_error in place of a null dereference when they are called
// before the first engine or after the last one.
Engine& engineOrThrow() {
    if (!currentEngine) throw std::logic_error("no engine is running");
    return *currentEngine;
}
} // namespace

// ---------------------------------------------------------------- random numbers

static std::uint64_t splitmix(std::uint64_t& x) {
    // The addition moves the caller's x forward, so repeated calls give a sequence. Unsigned
    // overflow wraps by definition and is part of the mixing.
    std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// The seed is a by-value copy that splitmix advances, so the four words come from four different
// states. splitmix maps different states to different outputs, so at most one word can be zero,
// and xoshiro needs a state that is not all zero. Equal seeds replay the same sequence.
void RandomGenerator::reseed(std::uint64_t seed) {
    for (auto& s : s_)
        s = splitmix(seed);
}

std::uint64_t RandomGenerator::next() { // xoshiro256**
    auto rotl = [](std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); };
    // The result and t are both taken from the old state. Computing them after the xors below
    // would give a different sequence.
    std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
    std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
}

// max is excluded: range(5, 8) has a span of 3, the remainder is 0, 1 or 2, and the result is 5, 6
// or 7. An empty or reversed range returns min without drawing a number, so it leaves the sequence
// where it was.
int RandomGenerator::range(int min, int max) {
    if (max <= min) return min;
    // The subtraction is done in 64 bits because max - min can exceed an int, as it does from
    // INT_MIN to INT_MAX.
    std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(max) - min);
    // limit is a multiple of span, and draws at or above it are thrown away so that each remainder
    // is equally likely. With a span of 10, UINT64_MAX % 10 is 5, so the top six values of the
    // 64-bit range are redrawn.
    std::uint64_t limit = UINT64_MAX - UINT64_MAX % span;
    std::uint64_t r;
    do
        r = next();
    while (r >= limit);
    return static_cast<int>(min + static_cast<std::int64_t>(r % span));
}

// Keeps the top 24 bits, which a float holds exactly, and divides by 2^24 - 1. Both ends are
// reachable: 0 gives 0.0f and 16777215 gives 1.0f.
float RandomGenerator::value() {
    return static_cast<float>(next() >> 40) / static_cast<float>((1u << 24) - 1);
}

// Unlike the int overload, this one can reach max, to within rounding, because value() can return
// 1. A reversed pair also works and draws between the same two ends.
float RandomGenerator::range(float min, float max) {
    return min + (max - min) * value();
}

// ---------------------------------------------------------------- scenes

int SceneList::add(std::string name, SceneBuilder builder) {
    // The position in the list is the scene's build index, so the order of add calls decides which
    // number loadScene needs.
    entries_.push_back({std::move(name), std::move(builder)});
    return count() - 1;
}

// add does not reject a repeated name; the lookup then finds the scene added first, and later ones
// are reachable by index alone.
int SceneList::indexOf(std::string_view name) const {
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].name == name) return static_cast<int>(i);
    return -1;
}

GameObject& Scene::create(std::string name, GameObject* parent) {
    return engine_.newObject(std::move(name), parent, false);
}

// A template keeps its components out of the frame lists and gets no awake. It serves as a source
// for instantiate, which makes live copies of it.
GameObject& Scene::createTemplate(std::string name) {
    return engine_.newObject(std::move(name), nullptr, true);
}

// ---------------------------------------------------------------- objects and components

GameObject::GameObject(Engine& engine, std::string n) : name(std::move(n)), engine_(&engine) {
    // Parent and child links join transforms, so the engine goes through this back pointer to get
    // from a tree node to its object.
    transform_.owner_ = this;
    transform_.life_ = life_; // the transform lives and dies with its object
}

GameObject::~GameObject() = default;

void GameObject::setActive(bool active) {
    engine_->setActive(*this, active);
}
void GameObject::attach(std::unique_ptr<Component> component) {
    engine_->attachComponent(*this, std::move(component));
}
// An object's activeInHierarchy_ depends on its ancestors, so it has to be worked out again for
// this object and everything below it.
void GameObject::parentChanged() {
    engine_->refreshActivation(*this);
}

Transform& Component::transform() const {
    return owner_->transform();
}
const std::string& Component::name() const {
    return owner_->name;
}
const std::string& Component::tag() const {
    return owner_->tag;
}
bool Component::compareTag(std::string_view t) const {
    return owner_->tag == t;
}
// Reads the wanted state, not whether onEnable has run: it can be true while the engine is still
// holding callbacks back.
bool Component::isActiveAndEnabled() const {
    return enabled_ && owner_->activeInHierarchy();
}
void Component::setEnabled(bool enabled) {
    owner_->engine().setComponentEnabled(*this, enabled);
}
Engine& Component::engine() const {
    return owner_->engine();
}
// The timer carries this component's life record, so a call whose owner has died is dropped
// instead of made.
void Component::scheduleCall(std::function<void()> call, float delay, float interval) {
    owner_->engine().scheduleCall(*this, std::move(call), delay, interval);
}
void Component::cancelInvoke() {
    owner_->engine().cancelTimers(*this);
}
bool Component::isInvoking() const {
    return owner_->engine().hasTimers(*this);
}
RoutineId Component::startRoutine(Routine routine) {
    return owner_->engine().startRoutine(*this, std::move(routine));
}
void Component::stopRoutine(RoutineId routine) {
    owner_->engine().stopRoutine(*this, routine);
}
void Component::stopAllRoutines() {
    owner_->engine().stopRoutines(*this);
}

// Gives the dynamic type's readable name with its first namespace removed: "lv::Foo" becomes "Foo"
// and "a::b::Foo" becomes "b::Foo". A name that starts with another character, such as "(anonymous
// namespace)::Foo", stays whole.
std::string Component::typeName() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    // If demangling fails, the raw type name is used, so the log still has something to show.
    std::string out = status == 0 && demangled ? demangled : mangled;
    // __cxa_demangle returns memory from malloc, so it is released with free; a null result is
    // fine there.
    std::free(demangled);
    size_t name = 0;
    while (name < out.size() && (std::isalnum(static_cast<unsigned char>(out[name])) || out[name] == '_'))
        ++name;
    if (name > 0 && out.compare(name, 2, "::") == 0) out.erase(0, name + 2);
    return out;
}

// ---------------------------------------------------------------- engine

Engine::Engine() : Engine(Settings{}) {}

// The newest engine becomes current at once, so free functions called after this act on it even
// while older engines are alive.
Engine::Engine(const Settings& settings)
    : settings_(settings), random_(settings.seed), screenWidth_(settings.screenWidth),
      screenHeight_(settings.screenHeight) {
    clock_.fixedDeltaTime = settings.fixedDeltaTime;
    liveEngines().push_back(this);
    currentEngine = this;
    Log::setClock(clock_.frameCount, clock_.time);
}

Engine::~Engine() {
    // Roots go first, and destroyNow takes their children along. This happens before the lists and
    // systems below are cleared, because onDisable and onDestroy may still use them. A destroyed
    // object leaves an empty slot, hence the null test.
    for (auto& o : objects_)
        if (o && !o->transform_.parent_) destroyNow(*o);
    // A coroutine handle does not own its frame, so frames left over must be destroyed by hand
    // before the list is dropped.
    for (auto& r : routines_)
        if (r.handle) r.handle.destroy();
    routines_.clear();
    timers_.clear();
    systems_.clear();
    // Engines may end in any order: the newest one still alive becomes current.
    std::erase(liveEngines(), this);
    currentEngine = liveEngines().empty() ? nullptr : liveEngines().back();
    if (currentEngine)
        Log::setClock(currentEngine->clock_.frameCount, currentEngine->clock_.time);
    else
        Log::setClock(0, 0.0);
}

Engine* Engine::current() {
    return currentEngine;
}

void Engine::setScreenSize(int width, int height) {
    screenWidth_ = width;
    screenHeight_ = height;
}

void Engine::logCallbackException(const Component& component, const char* callback, std::string_view what) {
    logException(component.typeName() + "." + callback, what);
}

// The engine owns the object through objects_, and slot_ records its place there so that
// destroyNow can find it without a search. Template and persistent marks pass down from the
// parent, so a child added to a kept tree is kept as well.
GameObject& Engine::newObject(std::string name, GameObject* parent, bool asTemplate) {
    auto object = std::unique_ptr<GameObject>(new GameObject(*this, std::move(name)));
    GameObject& o = *object;
    o.slot_ = objects_.size();
    o.sceneId_ = sceneId_;
    o.template_ = asTemplate || (parent && parent->template_);
    o.persistent_ = parent && parent->persistent_;
    o.activeInHierarchy_ = !o.template_;
    objects_.push_back(std::move(object));
    if (parent) {
        ++lifecycleHold_; // an empty object has nothing to wake
        o.transform_.setParent(&parent->transform_, false);
        --lifecycleHold_;
    }
    return o;
}

GameObject& Engine::createObject(std::string name, GameObject* parent) {
    return newObject(std::move(name), parent, false);
}

// Takes ownership and wires the component up. Components of a template stay out of components_ and
// the frame lists, so the loops that walk those lists do not meet them.
void Engine::attachComponent(GameObject& o, std::unique_ptr<Component> component) {
    Component& c = *component;
    c.owner_ = &o;
    if (!o.template_) {
        c.slot_ = components_.size();
        components_.push_back(&c);
        // The component states which frame callbacks it has, so one without an update costs the
        // update loop nothing. Entries begin as not running; syncFrameEntries turns them on after
        // the component has started.
        const unsigned callbacks = c.frameCallbacks();
        if (callbacks & Component::UpdateCallback) {
            c.updateSlot_ = updates_.size();
            updates_.push_back({&c, false});
        }
        if (callbacks & Component::LateUpdateCallback) {
            c.lateSlot_ = lateUpdates_.size();
            lateUpdates_.push_back({&c, false});
        }
    }
    // The component joins its object before refreshComponent, which may run awake at once. The
    // reference c stays valid because moving the unique_ptr does not move the component.
    o.components_.push_back(std::move(component));
    refreshComponent(c);
}

// The run flag in each list entry is a cached answer to these five tests, so step need not repeat
// them per component. Code that changes one of these fields must call this afterwards, or the
// component keeps running, or stays idle, wrongly.
void Engine::syncFrameEntries(Component& c) {
    const bool runs = c.started_ && c.enabledCalled_ && !c.destroyQueued_ && !c.owner_->destroyQueued_;
    if (c.updateSlot_ != SIZE_MAX) updates_[c.updateSlot_].setRuns(runs);
    if (c.lateSlot_ != SIZE_MAX) lateUpdates_[c.lateSlot_].setRuns(runs);
}

// Entries are blanked instead of erased because step walks these lists by index and erasing would
// shift later components under it. Resetting the slot to SIZE_MAX makes a second call do nothing,
// so holes are not counted twice.
void Engine::leaveFrameLists(Component& c) {
    if (c.updateSlot_ != SIZE_MAX) {
        updates_[c.updateSlot_] = {nullptr, false};
        c.updateSlot_ = SIZE_MAX;
        ++frameHoles_;
    }
    if (c.lateSlot_ != SIZE_MAX) {
        lateUpdates_[c.lateSlot_] = {nullptr, false};
        c.lateSlot_ = SIZE_MAX;
        ++frameHoles_;
    }
}

// Works from the top down: a child reads its parent's activeInHierarchy_, so the parent's value
// must be settled first. The object's own components react before its children's.
void Engine::refreshActivation(GameObject& o) {
    Transform* parent = o.transform_.parent_;
    o.activeInHierarchy_ = o.activeSelf_ && !o.template_ && (!parent || parent->owner_->activeInHierarchy_);
    // Walks by index because a callback may attach a component to this object and make the vector
    // reallocate.
    for (size_t i = 0; i < o.components_.size(); ++i)
        refreshComponent(*o.components_[i]);
    std::vector<Transform*> children = o.transform_.children_; // callbacks may re-parent
    for (Transform* c : children)
        refreshActivation(*c->owner_);
}

// Compares what the component should be with what it has been told, and sends the missing
// callbacks. Calling it again without a change sends nothing. While lifecycleHold_ is above zero
// it returns early, so whoever lifts the hold must refresh again for the callbacks to go out.
void Engine::refreshComponent(Component& c) {
    if (lifecycleHold_ > 0 || c.destroyQueued_ || c.owner_->template_) return;
    GameObject& o = *c.owner_;
    if (o.activeInHierarchy_ && !c.awoken_) {
        // Set before the call, so that an awake which triggers another refresh of this component
        // does not run a second time.
        c.awoken_ = true;
        safeCall(c, "awake", [&] { c.awake(); });
    }
    // Worked out after awake, which may have changed the answer. If awake calls setEnabled(false),
    // wanted is false here and onEnable is not sent.
    bool wanted = c.enabled_ && c.awoken_ && o.activeInHierarchy_ && !c.destroyQueued_;
    if (wanted && !c.enabledCalled_) {
        c.enabledCalled_ = true;
        syncFrameEntries(c);
        safeCall(c, "onEnable", [&] { c.onEnable(); });
        // start runs once in a component's life, and startQueued_ keeps quick off-and-on switching
        // from queueing it twice.
        if (!c.started_ && !c.startQueued_) {
            c.startQueued_ = true;
            startQueue_.push_back(&c);
        }
    } else if (!wanted && c.enabledCalled_) {
        c.enabledCalled_ = false;
        syncFrameEntries(c);
        safeCall(c, "onDisable", [&] { c.onDisable(); });
    }
    // Routines end when the object goes inactive, but not when just the component is disabled.
    // Timers keep going in both cases.
    if (!o.activeInHierarchy_) stopRoutines(c);
}

void Engine::setActive(GameObject& o, bool active) {
    if (o.activeSelf_ == active) return;
    // Recorded even under an inactive parent. The object then stays inactive for now and follows
    // this flag once the parent is active again.
    o.activeSelf_ = active;
    refreshActivation(o);
}

void Engine::setComponentEnabled(Component& c, bool enabled) {
    if (c.enabled_ == enabled) return;
    c.enabled_ = enabled;
    refreshComponent(c);
}

// Copies one object, then its children by recursion. The new object is not a template even if the
// source is, unless it is placed under a template parent. Callers hold lifecycle callbacks, so
// attachComponent wakes nothing halfway through.
GameObject& Engine::cloneTree(const GameObject& src, GameObject* parent, detail::CloneSession& session) {
    GameObject& o = newObject(src.name, parent, false);
    o.tag = src.tag;
    o.activeSelf_ = src.activeSelf_;
    o.transform_.localPosition_ = src.transform_.localPosition_;
    o.transform_.localRotation_ = src.transform_.localRotation_;
    o.transform_.localScale_ = src.transform_.localScale_;
    o.transform_.dirty_ = false;
    o.transform_.markDirty();
    // Each original is paired with its copy as it is made; instantiate calls finish() when the
    // whole tree has been mapped, since a pair for a later child does not exist yet.
    session.map(&src, &o);
    session.map(&src.transform_, &o.transform_);
    for (auto& c : src.components_) {
        // A component already due for destruction is left behind, so the copy does not bring it
        // back.
        if (c->destroyQueued_) continue;
        std::unique_ptr<Component> copy = c->clone();
        session.map(c.get(), copy.get());
        attachComponent(o, std::move(copy));
    }
    for (Transform* child : src.transform_.children_)
        cloneTree(*child->owner_, &o, session);
    return o;
}

GameObject& Engine::instantiate(const GameObject& original, GameObject* parent) {
    GameObject* made;
    {
        // The hold is a counter, so holds can nest. No awake may run before finish(), or it could
        // see a partly built tree.
        ++lifecycleHold_;
        detail::CloneSession session;
        made = &cloneTree(original, parent, session);
        session.finish();
        --lifecycleHold_;
    }
    // Wakes the copy when no outer hold remains. Inside a scene build, or in the overload below,
    // this updates the active flags and the callbacks wait.
    refreshActivation(*made);
    return *made;
}

GameObject& Engine::instantiate(const GameObject& original, const Vec3& position, const Quat& rotation,
                                GameObject* parent) {
    // This hold keeps the inner instantiate from waking the copy, so awake already sees the final
    // position and rotation.
    ++lifecycleHold_; // place it before it wakes
    GameObject& made = instantiate(original, parent);
    made.transform_.setPositionAndRotation(position, rotation);
    --lifecycleHold_;
    refreshActivation(made);
    return made;
}

// Marks the whole tree from the root, not just the given object, because applySceneLoad decides by
// the root and destroys children with it.
void Engine::dontDestroyOnLoad(GameObject& object) {
    GameObject& root = object.transform_.root().gameObject();
    std::vector<GameObject*> stack{&root};
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        o->persistent_ = true;
        for (Transform* c : o->transform_.children_)
            stack.push_back(c->owner_);
    }
}

// Goes through the objects in creation order, so among equal names the oldest active one wins.
// Compaction keeps that order.
GameObject* Engine::find(std::string_view name) const {
    for (auto& o : objects_)
        if (o && !o->template_ && !o->destroyQueued_ && o->activeInHierarchy_ && o->name == name)
            return o.get();
    return nullptr;
}

std::vector<GameObject*> Engine::findWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    for (auto& o : objects_)
        if (o && !o->template_ && !o->destroyQueued_ && o->activeInHierarchy_ && o->tag == tag)
            out.push_back(o.get());
    return out;
}

// Inactive objects are included here, unlike in find and findWithTag.
std::vector<GameObject*> Engine::objects() const {
    std::vector<GameObject*> out;
    for (auto& o : objects_)
        if (o && !o->template_ && !o->destroyQueued_) out.push_back(o.get());
    return out;
}

// ---------------------------------------------------------------- destruction

void Engine::destroy(GameObject& object, float delay) {
    // The delay runs on scaled time, so it stands still while timeScale is 0. The entry holds a
    // Ref, so an object that dies earlier makes it lapse.
    if (delay > 0) {
        delayedDestroys_.push_back({Ref<GameObject>(object), {}, clock_.time + delay});
        return;
    }
    queueDestroy(object);
}

void Engine::destroy(Component& component, float delay) {
    if (delay > 0) {
        delayedDestroys_.push_back({{}, Ref<Component>(component), clock_.time + delay});
        return;
    }
    if (component.destroyQueued_) return;
    // The component is flagged and stops updating at once, but it stays in memory until
    // runDestruction, so references to it hold for the rest of the frame.
    component.destroyQueued_ = true;
    syncFrameEntries(component);
    destroyComponents_.push_back(Ref<Component>(component));
}

// Flags the whole subtree now, so none of it updates again, but queues just the top object because
// destroyNow takes the children itself. An object already flagged is not queued again.
void Engine::queueDestroy(GameObject& object) {
    if (object.destroyQueued_) return;
    std::vector<GameObject*> stack{&object};
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        o->destroyQueued_ = true;
        for (auto& c : o->components_)
            syncFrameEntries(*c);
        for (Transform* c : o->transform_.children_)
            stack.push_back(c->owner_);
    }
    destroyObjects_.push_back(Ref<GameObject>(object));
}

// The order matters: onDisable, then onDestroy, then timers and routines are dropped, so that ones
// started by those two callbacks go too. A component that was not awoken gets no onDestroy.
void Engine::destroyNow(Component& c) {
    GameObject& o = *c.owner_;
    leaveFrameLists(c);
    if (c.enabledCalled_) {
        c.enabledCalled_ = false;
        safeCall(c, "onDisable", [&] { c.onDisable(); });
    }
    if (c.awoken_) safeCall(c, "onDestroy", [&] { c.onDestroy(); });
    cancelTimers(c);
    stopRoutines(c);
    // startQueue_ holds raw pointers, so the component must leave it before it is freed.
    if (c.startQueued_) std::erase(startQueue_, &c);
    // Timers and routines share this record and check it before they touch their owner.
    c.life_->alive = false;
    if (c.slot_ != SIZE_MAX) {
        components_[c.slot_] = nullptr;
        ++componentHoles_;
    }
    auto it =
        std::find_if(o.components_.begin(), o.components_.end(), [&](auto& p) { return p.get() == &c; });
    // Erasing the unique_ptr deletes the component; c must not be used after this line.
    if (it != o.components_.end()) o.components_.erase(it);
}

// Destroys components first, then children, then the object itself. Both loops end because each
// nested call removes its item from the list: the component erases itself, and the child detaches
// from its parent near the end of this function.
void Engine::destroyNow(GameObject& o) {
    o.destroyQueued_ = true;
    for (auto& c : o.components_)
        syncFrameEntries(*c);
    while (!o.components_.empty())
        destroyNow(*o.components_.front());
    while (!o.transform_.children_.empty())
        destroyNow(*o.transform_.children_.back()->owner_);
    for (TransformListener* l : o.transform_.listeners_)
        (void)l; // listeners leave on disable
    if (o.transform_.parent_) o.transform_.parent_->detachChild(&o.transform_);
    o.transform_.parent_ = nullptr;
    o.life_->alive = false;
    // Frees the object, so o is gone from here on. The slot stays as a hole, which keeps the other
    // objects' slot numbers right.
    objects_[o.slot_].reset();
    ++holes_;
}

// Moves due delayed requests into the ordinary queues first, so they are carried out in this same
// pass.
void Engine::runDestruction() {
    for (auto& d : delayedDestroys_) {
        if (d.due > clock_.time + kTimeEpsilon) continue;
        if (GameObject* o = d.object.get()) queueDestroy(*o);
        if (Component* c = d.component.get()) destroy(*c);
        d.object.reset();
        d.component.reset();
    }
    // Removes the entries just handled, and also those whose target died before its time came.
    std::erase_if(delayedDestroys_, [](const DelayedDestroy& d) { return !d.object && !d.component; });

    // onDestroy may destroy more: go until nothing is left.
    while (!destroyObjects_.empty() || !destroyComponents_.empty()) {
        // The batch is moved out because onDestroy may add to the member list during the walk.
        // Objects go before components, so a queued component that died with its object gives a
        // null Ref and is skipped.
        auto objects = std::move(destroyObjects_);
        destroyObjects_.clear();
        for (auto& ref : objects)
            if (GameObject* o = ref.get()) destroyNow(*o);
        auto components = std::move(destroyComponents_);
        destroyComponents_.clear();
        for (auto& ref : components)
            if (Component* c = ref.get()) destroyNow(*c);
    }
    compact();
}

// Closes holes once a list has more than 64 and they exceed a quarter of it. With 100 holes, a
// list of 300 slots is squeezed (400 > 300) while one of 500 waits. Slots change here, so it must
// not run while one of these lists is being walked by index.
void Engine::compact() {
    if (holes_ > 64 && holes_ * 4 > objects_.size()) {
        std::erase_if(objects_, [](auto& o) { return !o; });
        for (size_t i = 0; i < objects_.size(); ++i)
            objects_[i]->slot_ = i;
        holes_ = 0;
    }
    if (componentHoles_ > 64 && componentHoles_ * 4 > components_.size()) {
        std::erase(components_, nullptr);
        for (size_t i = 0; i < components_.size(); ++i)
            components_[i]->slot_ = i;
        componentHoles_ = 0;
    }
    if (frameHoles_ > 64 && frameHoles_ * 4 > updates_.size() + lateUpdates_.size()) {
        // The pointer to member lets one routine renumber either list, as a component has a
        // separate slot in each. Erasing keeps the call order of those that remain.
        const auto squeeze = [](std::vector<FrameEntry>& list, size_t Component::*slot) {
            std::erase_if(list, [](const FrameEntry& e) { return !e.component(); });
            for (size_t i = 0; i < list.size(); ++i)
                list[i].component()->*slot = i;
        };
        squeeze(updates_, &Component::updateSlot_);
        squeeze(lateUpdates_, &Component::lateSlot_);
        frameHoles_ = 0;
    }
}

// ---------------------------------------------------------------- timers

void Engine::scheduleCall(Component& owner, std::function<void()> call, double delay, double interval) {
    // Due times use scaled time. A negative delay counts as 0, and an interval of 0 or less makes
    // a single call. timerOrder_ settles ties between equal due times.
    if (owner.owner_->template_) return;
    timers_.push_back({&owner, owner.life_, std::move(call), clock_.time + std::max(0.0, delay),
                       std::max(0.0, interval), timerOrder_++});
}

// Marks without erasing, because a timer call may land here while runTimers is working on the
// list. runTimers removes the marked ones at its end.
void Engine::cancelTimers(const Component& owner) {
    for (auto& t : timers_)
        if (t.owner == &owner) t.cancelled = true;
}

bool Engine::hasTimers(const Component& owner) const {
    return std::any_of(timers_.begin(), timers_.end(),
                       [&](const Timer& t) { return t.owner == &owner && !t.cancelled; });
}

size_t Engine::timerCount() const {
    return static_cast<size_t>(std::count_if(timers_.begin(), timers_.end(),
                                             [](const Timer& t) { return !t.cancelled && t.life->alive; }));
}

// Searches for the earliest due timer again after every call, because a call may add or cancel
// timers. A repeating timer catches up on missed time: due at 1.0 with an interval of 0.5, at
// clock time 2.1 it is called for 1.0, 1.5 and 2.0, and is then due at 2.5.
void Engine::runTimers() {
    const double now = clock_.time + kTimeEpsilon;
    for (int calls = 0; calls < kMaxTimerCallsPerFrame; ++calls) {
        // The earliest due timer first; equal times in the order they were set.
        size_t best = SIZE_MAX;
        for (size_t i = 0; i < timers_.size(); ++i) {
            const Timer& t = timers_[i];
            if (t.cancelled || t.due > now) continue;
            if (best == SIZE_MAX || t.due < timers_[best].due ||
                (t.due == timers_[best].due && t.order < timers_[best].order))
                best = i;
        }
        if (best == SIZE_MAX) break;
        Timer& t = timers_[best];
        if (!t.life->alive) {
            t.cancelled = true;
            continue;
        }
        std::function<void()> call = t.call; // the call may set timers and move this one
        Component* owner = t.owner;
        // The timer is updated before its call, since t may dangle once the call adds timers. The
        // fresh order number puts a repeat behind timers already set for the same moment.
        if (t.interval > 0) {
            t.due += t.interval;
            t.order = timerOrder_++;
        } else {
            // Marked before the call, so isInvoking() does not count a single-shot timer while it
            // runs, and the call may schedule a new one.
            t.cancelled = true;
        }
        safeCall(*owner, "timer", call);
    }
    std::erase_if(timers_, [](const Timer& t) { return t.cancelled || !t.life->alive; });
}

// ---------------------------------------------------------------- routines

RoutineId Engine::startRoutine(Component& owner, Routine routine) {
    // release() passes the coroutine frame to the engine, which must destroy it on each path from
    // here. An id of 0 means nothing is left to stop: the routine was empty, refused, or finished
    // in its first step.
    Routine::Handle h = routine.release();
    if (!h) return 0;
    if (owner.owner_->template_ || !owner.owner_->activeInHierarchy_) {
        Log::warning("Routine of " + owner.typeName() + " not started: its object \"" + owner.name() +
                     "\" is inactive");
        h.destroy();
        return 0;
    }
    // Listed before its first step, so that the step can stop it.
    const RoutineId id = ++routineSerial_;
    routines_.push_back(RunningRoutine{&owner, owner.life_, h, clock_.frameCount, id});
    // Works on a copy because the first step may start more routines and reallocate the list. The
    // result is written back by id, as a reference into the list could be stale.
    RunningRoutine r = routines_.back();
    const bool running = advanceRoutine(r);
    for (auto& listed : routines_)
        if (listed.id == id) listed = running ? r : RunningRoutine{listed.owner, listed.life, {}, 0, id};
    return running ? id : 0;
}

// Resumes the routine to its next suspension and notes when it is due again. Returns false once
// the frame has been destroyed; the caller must then clear its handle.
bool Engine::advanceRoutine(RunningRoutine& r) {
    auto& promise = r.handle.promise();
    // Reset first, so a suspension that sets no wait of its own counts as waiting for the next
    // frame.
    promise.wait = Routine::Wait::None;
    promise.resuming = true;
    r.handle.resume();
    promise.resuming = false;
    if (promise.error) {
        // The stored exception is thrown again inside safeCall, so a failing routine is handled
        // like a failing callback. The routine ends there.
        std::exception_ptr error = std::exchange(promise.error, nullptr);
        safeCall(*r.owner, "routine", [&] { std::rethrow_exception(error); });
        r.handle.destroy();
        return false;
    }
    if (r.handle.done() || promise.stopped) {
        r.handle.destroy();
        return false;
    }
    switch (promise.wait) {
    case Routine::Wait::Scaled:
        // The wait counts from the moment of suspension: 0.5 seconds asked for at time 2.0 is due
        // at 2.5.
        promise.until = clock_.time + promise.seconds;
        break;
    case Routine::Wait::Unscaled:
        promise.until = clock_.unscaledTime + promise.seconds;
        break;
    case Routine::Wait::Frame:
    case Routine::Wait::None:
        r.frameStarted = clock_.frameCount;
        break;
    }
    return true;
}

// A routine stopped while it runs (by itself, or by what it called) is destroyed once it suspends.
void Engine::stop(RunningRoutine& r) {
    if (!r.handle) return;
    // Destroying a coroutine that is running is undefined behaviour, so it is just marked here and
    // advanceRoutine destroys it after it suspends. Clearing the listed handle takes it out of
    // routineCount at once.
    if (r.handle.promise().resuming)
        r.handle.promise().stopped = true;
    else
        r.handle.destroy();
    r.handle = {};
}

// Both id and owner must match, so a component cannot stop a routine of another one.
void Engine::stopRoutine(const Component& owner, RoutineId id) {
    for (auto& r : routines_)
        if (r.id == id && r.owner == &owner) stop(r);
}

void Engine::stopRoutines(const Component& owner) {
    for (auto& r : routines_)
        if (r.owner == &owner) stop(r);
}

size_t Engine::routineCount() const {
    return static_cast<size_t>(std::count_if(routines_.begin(), routines_.end(),
                                             [](const RunningRoutine& r) { return bool(r.handle); }));
}

void Engine::runRoutines() {
    const size_t n = routines_.size(); // routines started now wait for the next frame
    for (size_t i = 0; i < n; ++i) {
        // A copy, for the same reason as in startRoutine: resuming may grow the list. Entries are
        // not erased until after the loop, so index i keeps pointing at this routine.
        RunningRoutine r = routines_[i];
        if (!r.handle) continue;
        if (!r.life->alive) {
            r.handle.destroy();
            routines_[i].handle = {};
            continue;
        }
        const auto& p = r.handle.promise();
        bool due = false;
        switch (p.wait) {
        case Routine::Wait::Scaled:
            due = clock_.time + kTimeEpsilon >= p.until;
            break;
        case Routine::Wait::Unscaled:
            due = clock_.unscaledTime + kTimeEpsilon >= p.until;
            break;
        case Routine::Wait::Frame:
        case Routine::Wait::None:
            // Strictly later, so a routine started by an update in frame 10 does not take its
            // second step in frame 10 but in frame 11.
            due = clock_.frameCount > r.frameStarted;
            break;
        }
        if (!due) continue;
        if (advanceRoutine(r))
            routines_[i] = r;
        else
            routines_[i].handle = {};
    }
    std::erase_if(routines_, [](const RunningRoutine& r) { return !r.handle; });
}

// ---------------------------------------------------------------- the frame

void Engine::loadScene(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= scenes_.count()) {
        Log::error(fmt::format("Scene with build index {} is not in the scene list ({} scenes)", buildIndex,
                               scenes_.count()));
        return;
    }
    // Just a request: the switch happens at the start of the next step, so the running frame
    // finishes in the old scene. A later request replaces an earlier one, and a failed one leaves
    // it standing.
    pendingScene_ = buildIndex;
}

void Engine::loadScene(std::string_view name) {
    int index = scenes_.indexOf(name);
    if (index < 0) {
        Log::error("Scene \"" + std::string(name) + "\" is not in the scene list");
        return;
    }
    pendingScene_ = index;
}

void Engine::applySceneLoad() {
    if (pendingScene_ < 0) return;
    int index = pendingScene_;
    // Cleared before the work starts, so a load requested by a callback or the builder survives
    // and is applied in the next step.
    pendingScene_ = -1;

    // Tests roots alone; children go with them. Templates of the old scene are destroyed too,
    // unless they are persistent.
    for (auto& o : objects_)
        if (o && !o->persistent_ && !o->transform_.parent_) destroyNow(*o);
    std::erase_if(delayedDestroys_, [](const DelayedDestroy& d) { return !d.object && !d.component; });
    // Has to come before first is read, because compaction shifts the slots.
    compact();

    ++sceneId_;
    active_ = {index, scenes_.name(index)};
    size_t first = objects_.size();
    // Nothing wakes while the builder runs, so an awake can rely on the scene being fully
    // assembled, whatever the order of creation.
    ++lifecycleHold_;
    // If the builder throws, the error is logged and the objects made so far stay and are woken
    // like those of a complete scene.
    guardWith(
        [&] {
            Scene scene(*this, active_);
            scenes_.builder(index)(scene);
        },
        [&](std::string_view what) {
            Log::error("Scene \"" + active_.name + "\" failed to build: " + std::string(what));
        });
    --lifecycleHold_;
    wakeObjects(first);
    // Raised after awake and onEnable but before start, which step runs afterwards.
    sceneLoaded.raise(active_);
}

// Wakes the new scene's objects in object order: every awake and onEnable runs before any start.
void Engine::wakeObjects(size_t firstSlot) {
    // The size is read on each pass, so objects created by an awake are visited as well. Those
    // already awake are unaffected by another refresh.
    for (size_t i = firstSlot; i < objects_.size(); ++i) {
        GameObject* o = objects_[i].get();
        if (!o || o->template_) continue;
        for (size_t k = 0; k < o->components_.size(); ++k)
            refreshComponent(*o->components_[k]);
    }
}

// Repeats until the queue stays empty, so an object created inside a start gets its own start in
// the same frame.
void Engine::runStarts() {
    while (!startQueue_.empty()) {
        std::vector<Component*> queue = std::move(startQueue_);
        startQueue_.clear();
        // Cleared for the whole batch first, so a component skipped below because it is disabled
        // can be queued again when it is next enabled.
        for (Component* c : queue)
            c->startQueued_ = false;
        for (Component* c : queue) {
            if (!c->life_->alive || c->started_ || !c->enabledCalled_ || c->destroyQueued_) continue;
            // Set before the call along with the run flags. As step runs starts ahead of updates,
            // a component can get start and its first update in one frame.
            c->started_ = true;
            syncFrameEntries(*c);
            safeCall(*c, "start", [&] { c->start(); });
        }
    }
}

// Tells one side; the other object needs a call of its own. It asks for onEnable to have run but
// not start, so a contact can reach a component ahead of its start.
void Engine::sendContactStart(GameObject& target, GameObject& other) {
    if (!target.activeInHierarchy_) return;
    for (size_t i = 0; i < target.components_.size(); ++i) {
        Component& c = *target.components_[i];
        if (c.enabledCalled_) safeCall(c, "onContactStart", [&] { c.onContactStart(other); });
    }
}

bool Engine::destroyPending(const GameObject& object) const {
    return object.destroyQueued_;
}

bool Engine::destroyPending(const Component& component) const {
    return component.destroyQueued_ || component.owner_->destroyQueued_;
}

// Also takes the component out of components_, so it gets no onGUI or onApplicationPause either,
// while its timers and routines keep working. The SIZE_MAX slot keeps destroyNow from counting the
// hole again.
void Engine::removeFromFrameLoop(Component& c) {
    leaveFrameLists(c);
    if (c.slot_ == SIZE_MAX) return;
    components_[c.slot_] = nullptr;
    ++componentHoles_;
    c.slot_ = SIZE_MAX;
}

void Engine::sendContactStop(GameObject& target, GameObject& other) {
    if (!target.activeInHierarchy_) return;
    for (size_t i = 0; i < target.components_.size(); ++i) {
        Component& c = *target.components_[i];
        if (c.enabledCalled_) safeCall(c, "onContactStop", [&] { c.onContactStop(other); });
    }
}

void Engine::setBackground(bool background) {
    if (background_ == background) return;
    // Tested before background_ changes, so the pointer is released on the way into suspension and
    // not once more when the engine is already suspended.
    if (background && !suspended()) input_.pointerUp();
    background_ = background;
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i];
        if (c && c->enabledCalled_)
            safeCall(*c, "onApplicationPause", [&] { c->onApplicationPause(background); });
    }
    for (size_t i = 0; i < systemOrder_.size(); ++i)
        systemOrder_[i]->applicationPaused(background);
}

// Unlike setBackground, this sends no callbacks to components or systems.
void Engine::setPaused(bool paused) {
    if (paused && !suspended()) input_.pointerUp();
    paused_ = paused;
}

void Engine::drawGui() {
    // The count is fixed up front, so a component added by an onGUI call is not drawn until the
    // next pass.
    const size_t n = components_.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = components_[i];
        if (c && c->started_ && c->enabledCalled_ && !c->destroyQueued_)
            safeCall(*c, "onGUI", [&] { c->onGUI(); });
    }
}

// Advances by the configured fixed step, whatever the real time since the last frame, so a run of
// steps is repeatable in time.
void Engine::step() {
    step(clock_.fixedDeltaTime);
}

void Engine::step(double unscaledDelta) {
    // The clock moves first, so the whole frame sees one time. With a step of 1/60 and a timeScale
    // of 0.5, scaled time gains 1/120 and unscaled time 1/60.
    clock_.frameCount += 1;
    clock_.unscaledDeltaTime = unscaledDelta;
    clock_.unscaledTime += unscaledDelta;
    clock_.deltaTime = unscaledDelta * clock_.timeScale;
    clock_.time += clock_.deltaTime;
    if (currentEngine == this) Log::setClock(clock_.frameCount, clock_.time);

    applySceneLoad();
    // Comes ahead of starts and updates, so they read the same input state for this frame.
    input_.latch();
    runStarts();
    for (size_t i = 0; i < systemOrder_.size(); ++i)
        systemOrder_[i]->beforeUpdate();

    // Components added during the frame start next frame: the lists are walked to their length now.
    const size_t updates = updates_.size(), lateUpdates = lateUpdates_.size();
    // runs() is asked right before each call, so a component that an earlier update disabled or
    // destroyed is skipped in this same frame.
    for (size_t i = 0; i < updates; ++i)
        if (updates_[i].runs()) {
            Component* c = updates_[i].component();
            safeCall(*c, "update", [c] { c->update(); });
        }
    runTimers();
    runRoutines();
    for (size_t i = 0; i < lateUpdates; ++i)
        if (lateUpdates_[i].runs()) {
            Component* c = lateUpdates_[i].component();
            safeCall(*c, "lateUpdate", [c] { c->lateUpdate(); });
        }
    // By index: a system's report may create another system (the first tween of a contact handler).
    for (size_t i = 0; i < systemOrder_.size(); ++i)
        systemOrder_[i]->afterLateUpdate();
    // Last in the frame, so objects destroyed during it stay usable until the other phases are
    // done.
    runDestruction();
}

// A quit request is looked at between frames: the frame that asks for it still completes.
void Engine::run(int frames) {
    for (int i = 0; i < frames && !quitRequested_; ++i)
        step();
}

// ---------------------------------------------------------------- the game's calls

namespace Time {
// The clock keeps doubles so that long sums stay precise; the narrowing to float happens on
// reading.
float deltaTime() {
    return static_cast<float>(engineOrThrow().clock().deltaTime);
}
float time() {
    return static_cast<float>(engineOrThrow().clock().time);
}
float unscaledTime() {
    return static_cast<float>(engineOrThrow().clock().unscaledTime);
}
float unscaledDeltaTime() {
    return static_cast<float>(engineOrThrow().clock().unscaledDeltaTime);
}
float timeScale() {
    return static_cast<float>(engineOrThrow().clock().timeScale);
}
// Negative scales become 0. At 0, timers and scaled waits stand still while unscaled waits go on.
void setTimeScale(float scale) {
    engineOrThrow().clock().timeScale = std::max(0.0f, scale);
}
float fixedDeltaTime() {
    return static_cast<float>(engineOrThrow().clock().fixedDeltaTime);
}
std::int64_t frameCount() {
    return engineOrThrow().clock().frameCount;
}
} // namespace Time

namespace Input {
bool pointerWentDown() {
    return engineOrThrow().input().pointerWentDown();
}
bool pointerHeld() {
    return engineOrThrow().input().pointerHeld();
}
bool pointerWentUp() {
    return engineOrThrow().input().pointerWentUp();
}
Vec2 pointerPosition() {
    return engineOrThrow().input().pointerPosition();
}
bool keyWentDown(Key key) {
    return engineOrThrow().input().keyWentDown(key);
}
bool keyHeld(Key key) {
    return engineOrThrow().input().keyHeld(key);
}
bool keyWentUp(Key key) {
    return engineOrThrow().input().keyWentUp(key);
}
bool padConnected() {
    return engineOrThrow().input().padConnected();
}
Vec2 padStick() {
    return engineOrThrow().input().padStick();
}
bool padButtonWentDown(PadButton button) {
    return engineOrThrow().input().padButtonWentDown(button);
}
bool padButtonHeld(PadButton button) {
    return engineOrThrow().input().padButtonHeld(button);
}
bool backWentDown() {
    return engineOrThrow().input().backWentDown();
}
bool backHeld() {
    return engineOrThrow().input().backHeld();
}
} // namespace Input

namespace Random {
int range(int min, int max) {
    return engineOrThrow().random().range(min, max);
}
float range(float min, float max) {
    return engineOrThrow().random().range(min, max);
}
float value() {
    return engineOrThrow().random().value();
}
} // namespace Random

namespace Screen {
int width() {
    return engineOrThrow().screenWidth();
}
int height() {
    return engineOrThrow().screenHeight();
}
} // namespace Screen

namespace Application {
// Sets a request that run() checks; the current step is not cut short.
void quit() {
    engineOrThrow().quit();
}
NetworkReachability internetReachability() {
    return engineOrThrow().reachability();
}
} // namespace Application

namespace SceneManager {
void loadScene(int buildIndex) {
    engineOrThrow().loadScene(buildIndex);
}
void loadScene(std::string_view name) {
    engineOrThrow().loadScene(name);
}
SceneInfo activeScene() {
    return engineOrThrow().activeScene();
}
int sceneCount() {
    return engineOrThrow().sceneList().count();
}
} // namespace SceneManager

// The copy has normally had awake and onEnable by the time this returns, while its start waits for
// runStarts. During a scene build the callbacks come after the builder ends.
GameObject& instantiate(const GameObject& original, GameObject* parent) {
    return engineOrThrow().instantiate(original, parent);
}
GameObject& instantiate(const GameObject& original, const Vec3& position, const Quat& rotation,
                        GameObject* parent) {
    return engineOrThrow().instantiate(original, position, rotation, parent);
}
void destroy(GameObject& object, float delay) {
    engineOrThrow().destroy(object, delay);
}
void destroy(Component& component, float delay) {
    engineOrThrow().destroy(component, delay);
}
// Null when no active object has the name, so callers have to check.
GameObject* findObject(std::string_view name) {
    return engineOrThrow().find(name);
}
std::vector<GameObject*> findWithTag(std::string_view tag) {
    return engineOrThrow().findWithTag(tag);
}

} // namespace lv
