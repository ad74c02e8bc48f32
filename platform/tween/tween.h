// Tweens: move a transform's local or world position over time, with a start delay and a completion
// callback, and delayed calls. They are advanced once per frame by the engine, after late updates.
//
// - Each engine keeps its own tweens (an EngineSystem); the calls below go to the current engine.
// - Timing: a tween started in a frame (or between frames) counts the frame steps after that frame,
//   scaled or unscaled. With delay d and duration D it reads its start value in the first frame whose
//   summed steps reach d, and ends in the first frame whose summed steps reach d + D (1e-6 s of
//   slack for float sums): it is then at its end value exactly and its callback runs. Duration 0 jumps
//   to the end when the delay ends.
// - Tweens ending in the same frame complete in the order they were made. A callback may start tweens
//   (they count from this frame) and kill any; an exception from it is logged as an error line.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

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
    bool active() const;               // neither ended nor killed, and its transform (if any) alive

    struct State;
    explicit Tween(std::shared_ptr<State> state) : state_(std::move(state)) {}

private:
    std::shared_ptr<State> state_;
};

// A running tween as the dump shows it: its kind, its object and how far it is (0..1).
struct TweenInfo {
    std::string kind; // "move", "moveLocal", "scale", "punch", "shake", "value", "call"
    std::string target;
    float progress = 0;
};

namespace Tweens {
inline constexpr Ease DefaultEase = Ease::OutQuad;

// Starting a tween without a running engine throws std::logic_error.
Tween moveLocal(Transform& target, Vec3 to, float duration);
Tween move(Transform& target, Vec3 to, float duration); // world position
Tween scaleLocal(Transform& target, Vec3 to, float duration);
// A pop: the local scale swells by amount (shrinks when negative) and comes back to where it was.
// A new punch (or shake) of the same transform replaces the running one and keeps its rest value.
Tween punchScale(Transform& target, float amount, float duration);
// Swings the local position sideways by amplitude, fading, swings times, back to where it was.
Tween shake(Transform& target, float amplitude, float duration, int swings = 4);
// Runs setter with a value going from `from` to `to`; it ends with its owner.
Tween value(Transform& owner, float from, float to, float duration, std::function<void(float)> setter);
// Calls callback after delay seconds, on unscaled time unless told otherwise.
Tween delayedCall(float delay, std::function<void()> callback, bool ignoreTimeScale = true);

int activeCount(); // tweens of the current engine not yet ended
std::vector<TweenInfo> list();
void killAll();
} // namespace Tweens

} // namespace lv
