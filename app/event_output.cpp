/*
 * Passes each log record on, either as a structured event or as a stderr line that is flushed at
 * once.
 */
#include "app/event_output.h"

#include <cstdio>

#include "platform/core/events.h"

namespace app {

void EventLogSink::write(const lv::LogRecord& record) {
    lv::Events::emit("log", {{"level", lv::logLevelName(record.level)}, {"text", record.text}});
}

void StderrLogSink::write(const lv::LogRecord& record) {
    std::fprintf(stderr, "[%s] %s\n", lv::logLevelName(record.level), record.text.c_str());
    std::fflush(stderr);
}

} // namespace app
