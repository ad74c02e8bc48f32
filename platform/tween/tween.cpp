#include "platform/tween/tween.h"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/core/guard.h"

namespace lv {

namespace {
// Sums of float frame steps land a hair off round times: 0.1 s after 6 frames of 1/60 has passed.
constexpr double kTimeEpsilon = 1e-6;
} // namespace

struct Tween::State {
    enum class Kind { MoveLocal, MoveWorld, Call };
    Kind kind = Kind::Call;
    Ref<Transform> target; // null for a delayed call
    Vec3 from{0};
    Vec3 to{0};
    float duration = 0;
    float delay = 0;
    Ease ease = Tweens::DefaultEase;
    bool unscaled = false;
    std::function<void()> callback;
    double elapsed = 0; // seconds advanced since the tween was made
    bool begun = false; // the delay has passed and the start value was read
    bool ended = false; // completed or killed
    std::int64_t madeInFrame = 0;

    bool live() const { return !ended && (kind == Kind::Call || target.get() != nullptr); }
};

namespace {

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
        tweens_.push_back(std::move(state));
    }

    int activeCount() const {
        return static_cast<int>(
            std::count_if(tweens_.begin(), tweens_.end(), [](const auto& s) { return s->live(); }));
    }

    void killAll() {
        for (auto& s : tweens_)
            s->ended = true;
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
            std::shared_ptr<Tween::State> s = tweens_[i];
            if (s->ended || s->madeInFrame == frame) continue;
            advance(*s, s->unscaled ? unscaled : scaled);
        }
        advancing_ = false;
        std::erase_if(tweens_, [](const auto& s) { return !s->live(); });
    }

private:
    static Vec3 read(const Tween::State& s, const Transform& t) {
        return s.kind == Tween::State::Kind::MoveLocal ? t.localPosition() : t.position();
    }
    static void write(const Tween::State& s, Transform& t, const Vec3& p) {
        if (s.kind == Tween::State::Kind::MoveLocal)
            t.setLocalPosition(p);
        else
            t.setPosition(p);
    }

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
            if (target) s.from = read(s, *target);
        }
        const double duration = std::max(0.0f, s.duration);
        const bool done = s.elapsed + kTimeEpsilon >= delay + duration;
        if (target) {
            float t = done ? 1.0f : static_cast<float>(std::clamp((s.elapsed - delay) / duration, 0.0, 1.0));
            write(s, *target, done ? s.to : s.from + (s.to - s.from) * applyEase(s.ease, t));
        }
        if (!done) return;
        s.ended = true;
        if (!s.callback) return;
        std::function<void()> callback = std::move(s.callback); // it may drop the last handle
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

} // namespace

// ---------------------------------------------------------------- handles

Tween& Tween::setDelay(float seconds) {
    if (state_) state_->delay = seconds;
    return *this;
}
Tween& Tween::onComplete(std::function<void()> callback) {
    if (state_ && !state_->ended) state_->callback = std::move(callback);
    return *this;
}
Tween& Tween::setEase(Ease ease) {
    if (state_) state_->ease = ease;
    return *this;
}
Tween& Tween::setUnscaled(bool unscaled) {
    if (state_) state_->unscaled = unscaled;
    return *this;
}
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
