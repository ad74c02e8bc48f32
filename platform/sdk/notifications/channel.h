// The channel local notifications and push share (notification.jsonl): one call, with its service
// ("local" or "push") and its name first. For the two services' files only.
#pragma once

#include <nlohmann/json.hpp>

namespace lv::sdk::notifications {

void record(const char* service, const char* call,
            nlohmann::ordered_json fields = nlohmann::ordered_json::object());

} // namespace lv::sdk::notifications
