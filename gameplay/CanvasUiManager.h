// The level's number and flow: shows "Level N", sends the level start, reloads, goes to the next
// level or the skin shop; P erases the saved progress and R reloads.
#pragma once

#include "platform/core/core.h"
#include "platform/ui/ui.h"

class CanvasUiManager : public lv::Behaviour<CanvasUiManager> {
public:
    static constexpr const char* LevelPrefix = "Level ";
    static constexpr int SkinShopBuildIndex = 2;

    static inline lv::Ref<CanvasUiManager> Instance;
    int currentLevelNo = 1;
    lv::Ref<lv::Text> thisLevelNo;

    void awake() override;
    void update() override;
    void Reload();
    void Next();
    void selection();
};
