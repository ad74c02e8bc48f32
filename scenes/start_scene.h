// The boot scene (build index 0): creates the persistent analytics facade and moves on to the first
// game scene. It stands in for the start screen until that is built.
#pragma once

#include "platform/core/core.h"

namespace scenes {

inline constexpr const char* StartSceneName = "Start";

// Loads nextScene once its first frame has run.
class Boot : public lv::Behaviour<Boot> {
public:
    int nextScene = 1;

    void update() override;

private:
    bool loading = false;
};

void buildStartScene(lv::Scene& scene);

} // namespace scenes
