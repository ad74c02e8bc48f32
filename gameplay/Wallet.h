// The wallet on screen: a count of coins, the label that shows it and the stored "Money" behind it.
// A credit or a debit changes the count saturated at the int range, shows it and stores it, in that
// order; then changed tells its listeners (the open upgrade sheet) the new count.
#pragma once

#include "platform/core/signal.h"
#include "platform/ui/ui.h"

namespace game {

namespace wallet {
// Raised with the new count after every change of a wallet on screen, and when a scene shows its
// wallet at the start. Each listener runs under the guard; one leaves it with remove(token).
lv::Signal<int>& changed();
// Writes count on label, then raises changed.
void show(int count, lv::Text& label);
// Adds amount to count (saturated), writes it on label, stores it as "Money" and raises changed.
void credit(int& count, lv::Text& label, int amount);
// Takes amount from count (saturated), writes it on label, stores it as "Money" and raises changed.
void debit(int& count, lv::Text& label, int amount);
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
