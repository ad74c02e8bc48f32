// Keeps the events of one kind, and of given field values, as the game writes them (from any thread).
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/events.h"

namespace lvtest {

struct KindCapture : lv::EventSink {
    using Json = nlohmann::ordered_json;
    using Fields = std::vector<std::pair<std::string, std::string>>;

    explicit KindCapture(std::string kind, Fields fields = {})
        : kind(std::move(kind)), fields(std::move(fields)) {}
    void write(const Json& event) override {
        if (event.value("kind", "") != kind) return;
        for (const auto& [name, value] : fields)
            if (event.value(name, "") != value) return;
        std::lock_guard lock(mutex);
        events.push_back(event);
    }
    // The events kept so far, leaving none.
    std::vector<Json> take() {
        std::lock_guard lock(mutex);
        return std::exchange(events, {});
    }

    const std::string kind;
    const Fields fields;
    std::mutex mutex;
    std::vector<Json> events;
};

} // namespace lvtest
