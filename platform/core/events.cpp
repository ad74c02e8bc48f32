#include "platform/core/events.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/core/log.h"

namespace lv {

namespace {
struct EventState {
    std::mutex mutex;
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
    std::int64_t frame = 0;
    double time = 0;
    Log::readClock(frame, time);
    EventState& s = state();
    std::lock_guard lock(s.mutex);
    if (s.sinks.empty()) return;
    nlohmann::ordered_json event = {{"kind", kind}, {"frame", frame}, {"t", time}};
    if (fields.is_object())
        for (auto it = fields.begin(); it != fields.end(); ++it)
            event[it.key()] = it.value();
    for (auto& sink : s.sinks)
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
