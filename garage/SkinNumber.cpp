#include "garage/SkinNumber.h"

#include <charconv>
#include <string>

#include "gameplay/SavedProgress.h"
#include "platform/core/log.h"

namespace garage {

std::optional<int> skinNumber(std::string_view name, int count) {
    int n = 0;
    const char* end = name.data() + name.size();
    if (name.empty() || name.size() > 9 || name.front() < '0' || name.front() > '9') return std::nullopt;
    auto [ptr, ec] = std::from_chars(name.data(), end, n);
    if (ec != std::errc() || ptr != end || n >= count) return std::nullopt;
    return n;
}

bool storedSelectionValid(int count) {
    const int n = lv::saved::read(lv::saved::SelectedPlayer);
    return n >= 0 && n < count;
}

int storedSelection(int count) {
    const int n = lv::saved::read(lv::saved::SelectedPlayer);
    if (n >= 0 && n < count) return n;
    lv::Log::warning("SelectedPlayer " + std::to_string(n) + " is not a skin number (0 to " +
                     std::to_string(count - 1) + "): skin 0 is shown");
    return 0;
}

} // namespace garage
