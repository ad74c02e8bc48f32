// The event stream: one JSON object per observable happening (log lines, scene loads, analytics
// calls, vibrations, answers to script commands), stamped with the frame and game time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>

#include <nlohmann/json.hpp>

namespace lv {

class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void write(const nlohmann::ordered_json& event) = 0;
};

// Writes each event as one line and flushes it.
class JsonLinesEventSink : public EventSink {
public:
    explicit JsonLinesEventSink(std::FILE* out) : out_(out) {}
    void write(const nlohmann::ordered_json& event) override;

private:
    std::FILE* out_;
};

namespace Events {
// Sends {"kind": kind, "frame": .., "t": .., ...fields} to every sink. Fields keep their order; fields
// named "kind", "frame" or "t" are dropped. frame and t are the running engine's frame count and
// scaled time (0 and 0 without an engine). Sinks hear one event at a time, from any thread (the
// analytics worker emits too); a sink may emit, add or remove sinks from inside its write, and a log
// sink may forward log lines here. A sink that logs from inside its write while another thread logs
// into a forwarding log sink can deadlock (the two locks in opposite orders): don't log from a sink.
void emit(std::string_view kind, const nlohmann::ordered_json& fields = nlohmann::ordered_json::object());
// The same with a stamp given by the caller: for threads other than the engine's, which must not read
// its clock while it runs (the analytics worker stamps with the frame its check was asked in).
void emitStamped(std::string_view kind, std::int64_t frame, double time,
                 const nlohmann::ordered_json& fields = nlohmann::ordered_json::object());
void addSink(std::shared_ptr<EventSink> sink);
void removeSink(const std::shared_ptr<EventSink>& sink);
bool active(); // some sink is listening
} // namespace Events

} // namespace lv
