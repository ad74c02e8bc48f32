#include "platform/core/events.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/core/engine.h"

namespace lv {

namespace {
struct EventState {
    std::mutex mutex;                // guards the sink list
    std::recursive_mutex writeMutex; // one event at a time; a sink may emit from inside its write
    std::vector<std::shared_ptr<EventSink>> sinks;
};
EventState& state() {
    static EventState s;
    return s;
}
} // namespace

void JsonLinesEventSink::write(const nlohmann::ordered_json& event) {
    std::string text = event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::fprintf(out_, "%s\n", text.c_str());
    std::fflush(out_);
}

namespace Events {
void emit(std::string_view kind, const nlohmann::ordered_json& fields) {
    if (!active()) return;
    // The stamp comes from the running engine (the clock the log reads too), without taking the log's
    // lock: a log sink that forwards its lines here is called with that lock held.
    std::int64_t frame = 0;
    double time = 0;
    if (const Engine* engine = Engine::current()) {
        frame = engine->clock().frameCount;
        time = engine->clock().time;
    }
    emitStamped(kind, frame, time, fields);
}

void emitStamped(std::string_view kind, std::int64_t frame, double time,
                 const nlohmann::ordered_json& fields) {
    EventState& s = state();
    std::vector<std::shared_ptr<EventSink>> sinks;
    {
        std::lock_guard lock(s.mutex);
        if (s.sinks.empty()) return;
        sinks = s.sinks; // a sink may add or remove sinks while it writes
    }
    nlohmann::ordered_json event = {{"kind", kind}, {"frame", frame}, {"t", time}};
    if (fields.is_object())
        for (auto it = fields.begin(); it != fields.end(); ++it)
            if (it.key() != "kind" && it.key() != "frame" && it.key() != "t") event[it.key()] = it.value();
    std::lock_guard write(s.writeMutex);
    for (auto& sink : sinks)
        sink->write(event);
}
void addSink(std::shared_ptr<EventSink> sink) {
    std::lock_guard lock(state().mutex);
    state().sinks.push_back(std::move(sink));
}
void removeSink(const std::shared_ptr<EventSink>& sink) {
    std::lock_guard lock(state().mutex);
    auto& sinks = state().sinks;
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
}
bool active() {
    std::lock_guard lock(state().mutex);
    return !state().sinks.empty();
}
} // namespace Events

} // namespace lv
