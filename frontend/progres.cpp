#include "frontend/progres.h"

#include <cmath>
#include <string>

#include <fmt/format.h>

#include "platform/core/compat.h"

namespace game {

namespace {

// The shortest text that reads back as the same float: 1.5, -0.2, 1e+10.
std::string shortest(float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    return lv::shortestText(value);
}

} // namespace

void progres::start() {
    if (!ProgressImage->filled) {
        lv::Log::error(gameObject().name +
                       "'s ProgressImage is not of type \"Filled\" so it cannot be used as a progress bar. "
                       "Disabling this Progress Bar.");
        setEnabled(false);
    }
}

void progres::SetProgress(float Progress) {
    SetProgress(Progress, DefaultSpeed);
}

void progres::SetProgress(float Progress, float Speed) {
    if (!enabled()) return; // switched off: the bar is left as it is

    // Not a number is out of range too: it would leave the bar with no fill to show.
    if (Progress < 0 || Progress > 1 || std::isnan(Progress)) {
        lv::Log::warning(
            fmt::format("Invalid progress passed, expected value is between 0 and 1, got {}. Clamping.",
                        shortest(Progress)));
        Progress = std::isnan(Progress) ? 0.0f : lv::math::clamp01(Progress);
    }
    if (Progress == ProgressImage->fillAmount()) return;
    if (AnimationCoroutine != 0) stopRoutine(AnimationCoroutine);
    AnimationCoroutine = startRoutine(AnimateProgress(Progress, Speed));
}

lv::Routine progres::AnimateProgress(float Progress, float Speed) {
    float time = 0;
    const float initialProgress = ProgressImage->fillAmount();
    while (time < 1) {
        ProgressImage->setFillAmount(initialProgress +
                                     lv::math::clamp(time, 0, 1) * (Progress - initialProgress));
        time += lv::Time::deltaTime() * Speed;
        OnProgress.invoke(ProgressImage->fillAmount());
        co_await lv::NextFrame{};
    }
    ProgressImage->setFillAmount(Progress);
    OnProgress.invoke(Progress);
    OnCompleted.invoke();
}

} // namespace game
