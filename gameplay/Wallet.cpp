#include "gameplay/Wallet.h"

#include <string>

#include "gameplay/SavedProgress.h"
#include "platform/math/math.h"

namespace wallet {
void credit(int& count, lv::Text& label, int amount) {
    count = lv::math::addSaturated(count, amount);
    label.text = std::to_string(count);
    lv::saved::write(lv::saved::Money, count);
}

void creditStored(int amount) {
    lv::saved::write(lv::saved::Money, lv::math::addSaturated(lv::saved::read(lv::saved::Money), amount));
}
} // namespace wallet
