// A progress bar: a filled image whose fill glides to a target over about 1 / speed seconds, telling
// listeners of the shown value every frame and of the arrival.
#pragma once

#include "platform/core/core.h"
#include "platform/ui/ui.h"

namespace game {

class progres : public lv::Behaviour<progres> {
public:
    lv::Ref<lv::Image> ProgressImage; // must be a filled image
    float DefaultSpeed = 1;
    lv::UiFloatEvent OnProgress;
    lv::UiEvent OnCompleted;
    lv::RoutineId AnimationCoroutine = 0; // the running animation, or 0

    void start() override;

    void SetProgress(float Progress);
    void SetProgress(float Progress, float Speed);

private:
    lv::Routine AnimateProgress(float Progress, float Speed);
};

} // namespace game
