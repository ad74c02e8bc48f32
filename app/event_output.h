// Where a headless run's log lines and events go.
#pragma once

#include "platform/core/log.h"

namespace app {

// Each log line as a "log" event (level, text).
class EventLogSink : public lv::LogSink {
public:
    void write(const lv::LogRecord& record) override;
};

// Each log line to stderr as "[level] text", for runs whose stdout carries the events.
class StderrLogSink : public lv::LogSink {
public:
    void write(const lv::LogRecord& record) override;
};

} // namespace app
