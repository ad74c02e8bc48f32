// The game's keys as a store holds them after some play, in the order the game first writes them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/prefs/prefs.h"

namespace lvtest {

inline const std::vector<std::pair<std::string, lv::PrefsStore::Value>>& gameKeys() {
    static const std::vector<std::pair<std::string, lv::PrefsStore::Value>> keys = {
        {"Money", 14502},
        {"LevelNo", 12},
        {"CapacityVal", 11},
        {"OverLoadBoxScale", 1.9f},
        {"BladeLengthVal", 1.6f},
        {"BladeSpeedVal", 10.0f},
        {"CapacityBuyVal", 1600},
        {"BladeLengthBuyVal", 1600},
        {"BladeSpeedBuyVal", 1600},
        {"CapacitySliderVal", 3.0f},
        {"BladeLengthSliderVal", 3.0f},
        {"BladeSpeedSliderVal", 3.0f},
        {"CapacityFull", std::string("True")},
        {"SelectedPlayer", 3},
        {"player3", 3},
        {"FIRSTTIMEOPENING", 0},
        {"FIRSTTIMEOPENINGs", 0},
    };
    return keys;
}

} // namespace lvtest
