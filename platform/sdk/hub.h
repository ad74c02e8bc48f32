// What the files of the hub (sdk.cpp, queue.cpp, options.cpp, device_clock.cpp, recorder.cpp,
// commands.cpp) tell each other; no service includes it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/sdk/services.h"

namespace lv::sdk::hub {

// queue.cpp
void clearQueue();
void runQueue(); // the callbacks queued before this point, in order, each under the guard

// options.cpp
void defineOptionsOf(const Service& service);
void forgetOptionsOf(const Service& service);
// NAME=VALUE pairs as the options' defaults until clearDefaults: the first that does not fit is the
// error, and nothing after it is set.
std::string setDefaults(const std::vector<std::pair<std::string, std::string>>& defaults);
void clearDefaults();

// device_clock.cpp
double systemSeconds();

} // namespace lv::sdk::hub
