// The consent screen (scene "GoogleUmpScene"): the player allows or declines personalised ads; the
// answer is kept in the saved progress, handed to the ads service's consent flag, and the game goes
// back to the scene that opened the screen. Escape (the back key) goes back without an answer.
#pragma once

#include "platform/core/core.h"
#include "platform/ui/ui.h"

namespace game {

class ConsentScreen : public lv::Behaviour<ConsentScreen> {
public:
    lv::Ref<lv::Text> answerText; // the answer given before, if any

    void start() override;
    void update() override;

    void Agree();
    void Decline();

private:
    void answer(bool consent);
    void back();
};

} // namespace game
