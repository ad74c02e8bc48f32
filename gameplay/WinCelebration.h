// The win panel's celebration: a confetti burst over the panel, the level's earnings counted up on
// it, a fanfare and a buzz, each time the panel shows.
#pragma once

#include <vector>

#include "gameplay/GameManager.h"
#include "platform/core/core.h"
#include "platform/fx/fx.h"
#include "platform/ui/ui.h"

namespace game {

class WinCelebration : public lv::Behaviour<WinCelebration> {
public:
    static constexpr float CountTime = 1.2f; // seconds to count the earnings up

    lv::Ref<lv::ParticleSystem> confetti; // on a UI object: its particles move in screen pixels
    lv::Ref<lv::Text> earnings;
    lv::Ref<GameManager> game;
    std::vector<lv::Ref<lv::Image>> pieces; // the confetti as drawn, one image a particle
    std::vector<lv::Vec4> colours;          // the pieces' colours, by turn

    void onEnable() override;
    void lateUpdate() override;

    int shown() const { return shown_; } // the earnings on the panel now

private:
    int shown_ = 0;
};

} // namespace game
