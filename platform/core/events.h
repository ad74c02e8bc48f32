// The event stream: one JSON object per observable happening (log lines, scene loads, analytics
// calls, vibrations, answers to script commands), stamped with the frame and game time.
#pragma once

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
// Sends {"kind": kind, "frame": .., "t": .., ...fields} to every sink. Fields keep their order.
void emit(std::string_view kind, const nlohmann::ordered_json& fields = nlohmann::ordered_json::object());
void addSink(std::shared_ptr<EventSink> sink);
void removeSink(const std::shared_ptr<EventSink>& sink);
bool active(); // some sink is listening
} // namespace Events

} // namespace lv
