// Skin numbers from outside the code: an object's name, the stored selection. Both are checked
// against the number of skins before anything is indexed with them.
#pragma once

#include <optional>
#include <string_view>

namespace game::garage {

// The skin number an object's name spells in decimal, when it is one below count.
std::optional<int> skinNumber(std::string_view name, int count);

// The stored "SelectedPlayer" when it is a skin number below count; otherwise a warning line and 0.
// Nothing is written.
int storedSelection(int count);
// Whether the stored "SelectedPlayer" is a skin number below count.
bool storedSelectionValid(int count);

} // namespace game::garage
