// The level's number and flow: shows "Level N", sends the level start, reloads, goes to the next
// level or the skin shop; P asks whether to erase the saved progress, and R reloads.
#pragma once

#include "platform/core/core.h"
#include "platform/ui/ui.h"

namespace game {

class CanvasUiManager : public lv::Behaviour<CanvasUiManager> {
public:
    static constexpr const char* LevelPrefix = "Level ";
    static constexpr int SkinShopBuildIndex = 2;

    static inline lv::Ref<CanvasUiManager> Instance;
    int currentLevelNo = 1;
    lv::Ref<lv::Text> thisLevelNo;
    lv::Ref<lv::GameObject> erasePanel; // "Erase all progress?", with Erase and Cancel

    void awake() override;
    void update() override;
    void Reload();
    void Next();
    void selection();

    // Stores the next level's number, once a level: at the win, so that the won level counts whichever
    // way the player leaves it (Next, the skin shop, quitting).
    void CountWin();

    // The erase question: P shows it; Erase erases the saved progress and reloads the level, so that
    // what shows is what is stored; Cancel, or the back key, hides it.
    void AskErase();
    void Erase();
    void CancelErase();
    // Whether the back key is the erase question's: the question is open, or the key that closed it
    // is still held. The exit pop-up leaves it alone then.
    bool holdsBackKey() const;

private:
    bool winCounted_ = false;
    bool backKeyHeld_ = false;
};

} // namespace game
