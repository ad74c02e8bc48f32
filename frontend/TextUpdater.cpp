#include "frontend/TextUpdater.h"

#include <cmath>
#include <string>

#include <fmt/format.h>

#include "platform/core/compat.h"

namespace game {

namespace {

// Two decimals, rounded half away from zero, thousands grouped with commas: 1,250.00. Written out here
// so that it reads the same on every machine, whatever its locales.
std::string twoDecimalsGrouped(float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    // A float times 100 is exact in a double (24 bits times 7), so the rounding sees the true value.
    const double hundredths = std::round(std::fabs(static_cast<double>(value)) * 100.0);
    const std::string digits = fmt::format("{:03.0f}", hundredths); // at least "0.00"

    const std::string whole = digits.substr(0, digits.size() - 2);
    std::string out = value < 0 && hundredths != 0 ? "-" : "";
    for (size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0) out += ',';
        out += whole[i];
    }
    return fmt::format("{}.{}", out, digits.substr(digits.size() - 2));
}

} // namespace

void TextUpdater::SetText(float Progress) {
    Text->text = fmt::format("{}%", twoDecimalsGrouped(Progress * 100));
}

} // namespace game
