// The wallet on screen: a count of coins, the label that shows it and the stored "Money" behind it.
// A credit adds saturated at the int range, shows the new count and stores it, in that order.
#pragma once

#include "platform/ui/ui.h"

namespace game {

namespace wallet {
// Adds amount to count (saturated), writes it on label and stores it as "Money".
void credit(int& count, lv::Text& label, int amount);
// Adds amount (saturated) to the stored "Money" alone, for when no wallet is on screen.
void creditStored(int amount);
} // namespace wallet

// A scene's wallet that takes the ad rewards while its scene is in play: it credits its own count and
// label and the stored "Money" (with wallet::credit).
class RewardPayee {
public:
    virtual void PayReward(int amount) = 0;

protected:
    ~RewardPayee() = default;
};

} // namespace game
