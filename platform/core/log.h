// The log: info, warning and error lines, fanned out to any number of sinks.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace lv {

enum class LogLevel { Info, Warning, Error };

const char* logLevelName(LogLevel level);

struct LogRecord {
    LogLevel level;
    std::string text;
    std::int64_t frame; // frame counter of the running engine, 0 without one
    double time;        // scaled game time of the running engine, 0 without one
};

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(const LogRecord& record) = 0;
};

namespace Log {
void info(std::string_view text);
void warning(std::string_view text);
void error(std::string_view text);
void write(LogLevel level, std::string_view text);

void addSink(std::shared_ptr<LogSink> sink);
void removeSink(const std::shared_ptr<LogSink>& sink);
void clearSinks();

// The frame and game time records are stamped with; the running engine publishes them each frame.
// Safe to read from any thread.
void setClock(std::int64_t frame, double time);
// The frame and game time as the clock reads now (0 and 0 without one).
void readClock(std::int64_t& frame, double& time);
} // namespace Log

// Writes "[level] text" to stderr (warnings and errors) or stdout (info).
class TerminalLogSink : public LogSink {
public:
    explicit TerminalLogSink(LogLevel minimum = LogLevel::Info) : minimum_(minimum) {}
    void write(const LogRecord& record) override;

private:
    LogLevel minimum_;
};

// Writes one JSON object per line: {"kind":"log","frame":..,"t":..,"level":..,"text":..}.
class JsonLinesLogSink : public LogSink {
public:
    explicit JsonLinesLogSink(std::FILE* out) : out_(out) {}
    void write(const LogRecord& record) override;

private:
    std::FILE* out_;
};

// Keeps every record, for tests. Registers itself while alive.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogRecord> records() const;
    bool contains(std::string_view text, LogLevel level) const; // a line containing text
    int count(std::string_view text) const;                     // lines equal to text
    int count(LogLevel level) const;
    void clear();

private:
    struct Sink;
    std::shared_ptr<Sink> sink_;
};

} // namespace lv
