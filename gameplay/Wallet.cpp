#include "gameplay/Wallet.h"

#include <string>

#include "gameplay/SavedProgress.h"
#include "platform/math/math.h"

namespace game::wallet {
void credit(int& count, lv::Text& label, int amount) {
    count = lv::math::addSaturated(count, amount);
    label.text = std::to_string(count);
    saved::write(saved::Money, count);
}

void creditStored(int amount) {
    saved::write(saved::Money, lv::math::addSaturated(saved::read(saved::Money), amount));
}
} // namespace game::wallet
