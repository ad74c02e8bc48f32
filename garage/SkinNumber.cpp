#include "garage/SkinNumber.h"

#include <charconv>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "gameplay/SavedProgress.h"
#include "platform/core/compat.h"
#include "platform/core/log.h"

namespace game::garage {

std::optional<int> skinNumber(std::string_view name, int count) {
    int n = 0;
    const char* end = name.data() + name.size();
    if (name.empty() || name.size() > 9 || name.front() < '0' || name.front() > '9') return std::nullopt;
    auto [ptr, ec] = lv::fromChars(name.data(), end, n);
    if (ec != std::errc() || ptr != end || n >= count) return std::nullopt;
    return n;
}

namespace {
// The stored selection as a skin number of a table of count skins.
saved::IntKey selectionKey(int count) {
    return {saved::SelectedPlayer.name, saved::SelectedPlayer.defaultValue, 0, count - 1};
}
} // namespace

bool storedSelectionValid(int count) {
    return saved::readsAsStored(selectionKey(count));
}

int storedSelection(int count) {
    if (storedSelectionValid(count)) return saved::read(saved::SelectedPlayer);
    // A whole number that names no skin is named here; another type is named by the read.
    const saved::IntKey anyNumber{saved::SelectedPlayer.name, 0, std::numeric_limits<int>::min(),
                                  std::numeric_limits<int>::max()};
    if (saved::readsAsStored(anyNumber))
        lv::Log::warning(fmt::format("SelectedPlayer {} is not a skin number (0 to {}): skin 0 is shown",
                                     saved::read(anyNumber), count - 1));
    else
        (void)saved::read(saved::SelectedPlayer);
    return 0;
}

} // namespace game::garage
