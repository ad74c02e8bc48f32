/*
 * Moves every on-screen change of the count through store, while creditStored works on the saved
 * value alone.
 */
#include "gameplay/Wallet.h"

#include <string>

#include "gameplay/SavedProgress.h"
#include "platform/core/guard.h"
#include "platform/math/math.h"

namespace game::wallet {
namespace {
void tell(int count) {
    changed().raiseEach([](auto&& listener) { lv::guard("Wallet changed", listener); }, count);
}

// Listeners are told last, so they find the count, the label and the saved value already updated.
void store(int& count, lv::Text& label, int to) {
    count = to;
    label.text = std::to_string(count);
    saved::write(saved::Money, count);
    tell(count);
}
} // namespace

// The signal is built on the first call, so it exists however early a listener asks for it.
lv::Signal<int>& changed() {
    static lv::Signal<int> signal;
    return signal;
}

void show(int count, lv::Text& label) {
    label.text = std::to_string(count);
    tell(count);
}

void credit(int& count, lv::Text& label, int amount) {
    store(count, label, lv::math::addSaturated(count, amount));
}

void debit(int& count, lv::Text& label, int amount) {
    store(count, label, lv::math::subtractSaturated(count, amount));
}

void creditStored(int amount) {
    // An absent or unusable entry reads as 0, so the amount is then added to nothing.
    saved::write(saved::Money, lv::math::addSaturated(saved::read(saved::Money), amount));
}
} // namespace game::wallet
