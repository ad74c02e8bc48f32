/*
 * Moves, scales, punches and shakes transforms, drives float setters and runs delayed callbacks
 * over time. A call in Tweens fills a State and gives it to the current engine's TweenSystem,
 * which steps it after late updates, from the frame after its making; the returned Tween shares
 * that State, so setters chained on it count from the first step. A tween ends by completing, by a
 * kill, by losing its transform or by a newer punch or shake replacing it. Ending sets a flag, and
 * a sweep after the pass drops the entry. Starting a tween without a running engine throws.
 */
#include "platform/tween/tween.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/core/guard.h"

namespace lv {

namespace {
// Sums of float frame steps land a hair off round times: 0.1 s after 6 frames of 1/60 has passed.
constexpr double kTimeEpsilon = 1e-6;
} // namespace

// Owned jointly by the system's list and the handles, so a handle can still ask about a tween the
// list has dropped.
struct Tween::State {
    enum class Kind { MoveLocal, MoveWorld, Call, ScaleLocal, Punch, Shake, Value };
    Kind kind = Kind::Call;
    Ref<Transform> target;             // null for a delayed call; the owner of a value tween
    Vec3 from{0};                      // the start value; of a punch or a shake, the rest value
    Vec3 to{0};                        // the end value; of a punch or a shake, its size
    bool restKnown = false;            // a punch or shake took its rest value from the one it replaced
    std::function<void(float)> setter; // of a value tween
    float duration = 0;
    float delay = 0;
    Ease ease = Tweens::DefaultEase;
    bool unscaled = false;
    std::function<void()> callback;
    // Counts the delay too: a tween with delay 0.5 and duration 1 is halfway at 1.0 and done at
    // 1.5.
    double elapsed = 0; // seconds advanced since the tween was made
    bool begun = false; // the delay has passed and the start value was read
    bool ended = false; // completed or killed
    std::int64_t madeInFrame = 0;

    // A delayed call has no transform, so only the flag ends it; the other kinds also die with
    // their target.
    bool live() const { return !ended && (kind == Kind::Call || target.get() != nullptr); }
    // Whether the tween reads and writes its transform. A value tween's transform only bounds its
    // life.
    bool moves() const { return kind != Kind::Call && kind != Kind::Value; }
};

namespace {

// Maps 0..1 to 0..1. At t = 0.25 OutQuad gives 0.4375 and InOutQuad 0.125; at 0.75 InOutQuad gives
// 1 - 0.25 / 2 = 0.875.
float applyEase(Ease ease, float t) {
    switch (ease) {
    case Ease::Linear:
        return t;
    case Ease::OutQuad:
        return t * (2.0f - t);
    case Ease::InOutQuad:
        return t < 0.5f ? 2.0f * t * t : 1.0f - (-2.0f * t + 2.0f) * (-2.0f * t + 2.0f) / 2.0f;
    }
    return t;
}

// The tweens of one engine, advanced once per frame after late updates, in creation order.
class TweenSystem : public EngineSystem {
public:
    explicit TweenSystem(Engine& engine) : engine_(engine) {}

    void add(std::shared_ptr<Tween::State> state) {
        state->madeInFrame = engine_.clock().frameCount;
        using Kind = Tween::State::Kind;
        // A punch or shake of a transform that one already moves takes over its rest value, so
        // repeated pops never drift.
        if (state->kind == Kind::Punch || state->kind == Kind::Shake)
            for (auto& s : tweens_)
                if (s->live() && s->kind == state->kind && s->target.get() == state->target.get()) {
                    // Only then does the old one's from hold a real rest value. A scale of 1
                    // caught mid-punch at 1.2 passes on 1, not 1.2. restKnown covers a replacement
                    // that is itself replaced before it began.
                    if (s->begun || s->restKnown) {
                        state->from = s->from;
                        state->restKnown = true;
                    }
                    // Flagged, not erased, because add can run from a callback while
                    // afterLateUpdate walks the list. The replaced tween's callback never runs.
                    s->ended = true;
                    s->callback = nullptr;
                }
        tweens_.push_back(std::move(state));
    }

    std::vector<TweenInfo> list() const {
        std::vector<TweenInfo> out;
        for (const auto& s : tweens_) {
            if (!s->live()) continue;
            TweenInfo info;
            info.kind = kindName(s->kind);
            if (const Transform* t = s->target.get()) info.target = t->gameObject().name;
            // With 0.0f as the first argument std::max returns 0 for NaN as well as for negatives;
            // the same order matters in advance.
            const double d = std::max(0.0f, s->duration);
            const double into = s->elapsed - std::max(0.0f, s->delay);
            // Progress is plain time, before easing: delay 1, duration 2 and elapsed 1.5 give
            // 0.25. It is 0 during the delay, and for a delayed call, whose duration is 0.
            info.progress = d > 0 ? static_cast<float>(std::clamp(into / d, 0.0, 1.0)) : 0.0f;
            out.push_back(std::move(info));
        }
        return out;
    }

    int activeCount() const {
        return static_cast<int>(
            std::count_if(tweens_.begin(), tweens_.end(), [](const auto& s) { return s->live(); }));
    }

    void killAll() {
        for (auto& s : tweens_)
            s->ended = true;
        // During a pass the entries are only flagged, so the loop's indices stay valid; the sweep
        // at its end removes them.
        if (!advancing_) tweens_.clear();
    }

    void afterLateUpdate() override {
        const Clock& clock = engine_.clock();
        const std::int64_t frame = clock.frameCount;
        const float scaled = static_cast<float>(clock.deltaTime);
        const float unscaled = static_cast<float>(clock.unscaledDeltaTime);
        advancing_ = true;
        // Callbacks may add tweens (they start next frame) or kill any: index, and hold each one.
        const size_t count = tweens_.size();
        for (size_t i = 0; i < count && i < tweens_.size(); ++i) {
            // A callback that adds a tween can reallocate the vector; this copy keeps the state
            // alive and its address steady through advance.
            std::shared_ptr<Tween::State> s = tweens_[i];
            if (s->ended || s->madeInFrame == frame) continue;
            advance(*s, s->unscaled ? unscaled : scaled);
        }
        advancing_ = false;
        std::erase_if(tweens_, [](const auto& s) { return !s->live(); });
    }

private:
    static const char* kindName(Tween::State::Kind kind) {
        using Kind = Tween::State::Kind;
        switch (kind) {
        case Kind::MoveLocal:
            return "moveLocal";
        case Kind::MoveWorld:
            return "move";
        case Kind::Call:
            return "call";
        case Kind::ScaleLocal:
            return "scale";
        case Kind::Punch:
            return "punch";
        case Kind::Shake:
            return "shake";
        case Kind::Value:
            return "value";
        }
        return "";
    }
    // Must pick the same property per kind as write does, or a tween would start from one property
    // and drive another. Shake shares the local position with MoveLocal.
    static Vec3 read(const Tween::State& s, const Transform& t) {
        using Kind = Tween::State::Kind;
        if (s.kind == Kind::MoveWorld) return t.position();
        if (s.kind == Kind::ScaleLocal || s.kind == Kind::Punch) return t.localScale();
        return t.localPosition();
    }
    static void write(const Tween::State& s, Transform& t, const Vec3& p) {
        using Kind = Tween::State::Kind;
        if (s.kind == Kind::MoveWorld)
            t.setPosition(p);
        else if (s.kind == Kind::ScaleLocal || s.kind == Kind::Punch)
            t.setLocalScale(p);
        else
            t.setLocalPosition(p);
    }
    // Where a tween stands at t (0..1, eased for moves and values).
    static Vec3 at(const Tween::State& s, float t) {
        using Kind = Tween::State::Kind;
        constexpr float Pi = 3.14159265f;
        // Half a sine wave: with from 1 and amount 0.2 the scale peaks at 1.2 at t = 0.5 and is
        // back at 1 at the end.
        if (s.kind == Kind::Punch) return s.from * (1.0f + s.to.x * std::sin(Pi * t));
        if (s.kind == Kind::Shake) {
            // The swing fades linearly: amplitude 10 with 2 swings gives 10 * 1 * 0.875 = 8.75 at
            // t = 0.125. Only x is offset.
            const float swing = std::sin(2 * Pi * s.to.y * t) * (1 - t); // to: amplitude, swings
            return s.from + Vec3(s.to.x * swing, 0, 0);
        }
        return s.from + (s.to - s.from) * applyEase(s.ease, t);
    }

    // One step of dt seconds: wait out the delay, read the start value once, write the current
    // value, and on the last step end and call back.
    void advance(Tween::State& s, float dt) {
        Transform* target = nullptr;
        if (s.kind != Tween::State::Kind::Call) {
            target = s.target.get();
            if (!target) { // its transform is gone: it ends silently
                s.ended = true;
                return;
            }
        }
        s.elapsed += dt;
        const double delay = std::max(0.0f, s.delay);
        if (!s.begun) {
            if (s.elapsed + kTimeEpsilon < delay) return;
            s.begun = true;
            // Read when the delay has passed, not at creation, so a delayed move starts from
            // wherever the transform is by then.
            if (target && s.moves() && !s.restKnown) s.from = read(s, *target);
        }
        const double duration = std::max(0.0f, s.duration);
        // A zero duration is done on the step that ends the delay, so the division below never
        // sees 0.
        const bool done = s.elapsed + kTimeEpsilon >= delay + duration;
        // The epsilon can begin a tween a hair before its delay is up; the clamp keeps t from
        // going negative.
        const float t =
            done ? 1.0f : static_cast<float>(std::clamp((s.elapsed - delay) / duration, 0.0, 1.0));
        if (target && s.moves()) {
            const bool returns = s.kind == Tween::State::Kind::Punch || s.kind == Tween::State::Kind::Shake;
            // The last step writes the exact end or rest value, leaving no rounding residue from
            // the curve.
            write(s, *target, done ? (returns ? s.from : s.to) : at(s, t));
        } else if (s.kind == Tween::State::Kind::Value && s.setter) {
            const float v = s.from.x + (s.to.x - s.from.x) * (done ? 1.0f : applyEase(s.ease, t));
            engine_.guarded("Tween value", [&] { s.setter(v); });
        }
        if (!done) return;
        // Set before the callback runs, so inside it active() is false, and a new punch or shake
        // does not count this one as running.
        s.ended = true;
        if (!s.callback) return;
        std::function<void()> callback = std::move(s.callback); // it may drop the last handle
        // A moved-from std::function is left in an unspecified state, so it is emptied explicitly.
        s.callback = nullptr;
        guard("tween callback", callback);
    }

    Engine& engine_;
    std::vector<std::shared_ptr<Tween::State>> tweens_;
    bool advancing_ = false;
};

Engine& currentEngine() {
    Engine* e = Engine::current();
    if (!e) throw std::logic_error("no engine is running");
    return *e;
}

// The system takes one reference and the handle the other; dropping the handle does not stop the
// tween.
Tween start(std::shared_ptr<Tween::State> state) {
    currentEngine().system<TweenSystem>().add(state);
    return Tween(std::move(state));
}

Tween makeMove(Tween::State::Kind kind, Transform& target, Vec3 to, float duration) {
    auto s = std::make_shared<Tween::State>();
    s->kind = kind;
    s->target = Ref<Transform>(target);
    s->to = to;
    s->duration = duration;
    return start(std::move(s));
}

// Keeps NaN and infinity out of the values written to transforms and passed to setters.
float finiteOr(float v, float fallback) {
    return std::isfinite(v) ? v : fallback;
}

} // namespace

// ---------------------------------------------------------------- handles

Tween& Tween::setDelay(float seconds) {
    // The delay is read at every step, so changing it on a running tween shifts its whole
    // timeline.
    if (state_) state_->delay = seconds;
    return *this;
}
// Holds one callback, so a second call replaces the first; on a delayedCall it replaces the call
// itself. Ignored once the tween has ended.
Tween& Tween::onComplete(std::function<void()> callback) {
    if (state_ && !state_->ended) state_->callback = std::move(callback);
    return *this;
}
// Affects moves, scales and value tweens; punch and shake follow their own curves.
Tween& Tween::setEase(Ease ease) {
    if (state_) state_->ease = ease;
    return *this;
}
Tween& Tween::setUnscaled(bool unscaled) {
    if (state_) state_->unscaled = unscaled;
    return *this;
}
// Leaves the transform where it stands, even mid-punch, and releases the callback unrun.
void Tween::kill() {
    if (!state_) return;
    state_->ended = true;
    state_->callback = nullptr;
}
bool Tween::active() const {
    return state_ && state_->live();
}

// ---------------------------------------------------------------- the library's calls

namespace Tweens {
Tween moveLocal(Transform& target, Vec3 to, float duration) {
    return makeMove(Tween::State::Kind::MoveLocal, target, to, duration);
}
Tween move(Transform& target, Vec3 to, float duration) {
    return makeMove(Tween::State::Kind::MoveWorld, target, to, duration);
}
Tween scaleLocal(Transform& target, Vec3 to, float duration) {
    return makeMove(Tween::State::Kind::ScaleLocal, target, to, duration);
}
Tween punchScale(Transform& target, float amount, float duration) {
    return makeMove(Tween::State::Kind::Punch, target, Vec3(finiteOr(amount, 0), 0, 0), duration);
}
Tween shake(Transform& target, float amplitude, float duration, int swings) {
    // Whole swings bring the sine back to zero at the end; a count of 0 becomes 1, and 80 becomes
    // 50.
    return makeMove(Tween::State::Kind::Shake, target,
                    Vec3(finiteOr(amplitude, 0), static_cast<float>(std::clamp(swings, 1, 50)), 0), duration);
}
// The start value is given, not read. When the owner goes, the tween stops without a last setter
// call or its callback.
Tween value(Transform& owner, float from, float to, float duration, std::function<void(float)> setter) {
    auto s = std::make_shared<Tween::State>();
    s->kind = Tween::State::Kind::Value;
    s->target = Ref<Transform>(owner);
    s->from = Vec3(finiteOr(from, 0), 0, 0);
    s->to = Vec3(finiteOr(to, 0), 0, 0);
    s->duration = duration;
    s->setter = std::move(setter);
    return start(std::move(s));
}
std::vector<TweenInfo> list() {
    Engine* e = Engine::current();
    if (!e) return {};
    TweenSystem* system = e->findSystem<TweenSystem>();
    return system ? system->list() : std::vector<TweenInfo>{};
}
// The whole wait is the delay, with duration left at 0. No object bounds its life, so what the
// callback captures must last until it runs or is killed.
Tween delayedCall(float delay, std::function<void()> callback, bool ignoreTimeScale) {
    auto s = std::make_shared<Tween::State>();
    s->kind = Tween::State::Kind::Call;
    s->delay = delay;
    s->unscaled = ignoreTimeScale;
    s->callback = std::move(callback);
    return start(std::move(s));
}
int activeCount() {
    Engine* e = Engine::current();
    if (!e) return 0;
    TweenSystem* system = e->findSystem<TweenSystem>();
    return system ? system->activeCount() : 0;
}
void killAll() {
    Engine* e = Engine::current();
    if (!e) return;
    if (TweenSystem* system = e->findSystem<TweenSystem>()) system->killAll();
}
} // namespace Tweens

} // namespace lv
