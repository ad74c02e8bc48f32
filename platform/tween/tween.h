// Tweens: move a transform's local or world position over time, with a start delay and a completion
// callback, and delayed calls. They are advanced once per frame by the engine, after late updates.
#pragma once

#include <functional>
#include <memory>

#include "platform/core/core.h"
#include "platform/math/math.h"

namespace lv {

enum class Ease { Linear, OutQuad, InOutQuad };

// A handle to a running tween; setters chain. A tween whose transform is destroyed ends silently,
// without its completion callback. The start value is read when the delay has passed.
class Tween {
public:
    Tween() = default;
    Tween& setDelay(float seconds);
    Tween& onComplete(std::function<void()> callback);
    Tween& setEase(Ease ease);
    Tween& setUnscaled(bool unscaled); // run on unscaled time
    void kill();                       // ends it now, without its callback
    bool active() const;

    struct State;
    explicit Tween(std::shared_ptr<State> state) : state_(std::move(state)) {}

private:
    std::shared_ptr<State> state_;
};

namespace Tweens {
inline constexpr Ease DefaultEase = Ease::OutQuad;

Tween moveLocal(Transform& target, Vec3 to, float duration);
Tween move(Transform& target, Vec3 to, float duration); // world position
// Calls callback after delay seconds, on unscaled time unless told otherwise.
Tween delayedCall(float delay, std::function<void()> callback, bool ignoreTimeScale = true);

int activeCount(); // tweens of the current engine not yet ended
void killAll();
} // namespace Tweens

} // namespace lv
