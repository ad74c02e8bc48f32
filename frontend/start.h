// The start screen's flow: leaving it asks for the splash ad, swaps the screen for the loading one and
// gives the splash ad 14 seconds before the first game scene; offline it goes there at once. Two
// run-once flags record that the scene's events have played on this device.
#pragma once

#include "platform/core/core.h"

namespace game {

class start : public lv::Behaviour<start> {
public:
    static constexpr float SplashWait = 14;
    static constexpr int FirstGameScene = 1;

    lv::Ref<lv::GameObject> a;   // hidden when starting
    lv::Ref<lv::GameObject> b;   // shown when starting
    lv::Ref<lv::GameObject> LAD; // shown when starting

    void starting();
    void flashad();
    void loadingtitl();
    lv::Routine Loadingad();
};

} // namespace game
