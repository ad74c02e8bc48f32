// The log: info, warning and error lines, fanned out to any number of sinks.
#pragma once

#include <cstddef>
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

// Outside text as a log or error line can show it: at most limit bytes of it, bytes other than
// printable ASCII (and the quote and the backslash) as \xNN, and "..." when it was cut.
std::string excerpt(std::string_view text, std::size_t limit = 40);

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

// Writes "[level] frame t text" lines to a file, each line one write on an O_APPEND descriptor, so a
// kill never tears one. Opening rotates the file: name.1 is the run before and `keep` earlier runs are
// kept, so the folder holds the last few runs. A run's file stays within maxBytes and keeps the run's
// head and its tail: the first half of the cap, then one "[cut] N bytes left out here" line and a
// rolling last part (a quarter to a half of the cap); a line longer than a quarter of the cap is cut.
// The file is cut by writing it anew beside itself and renaming it over, so it is never half-written.
class FileLogSink : public LogSink {
public:
    static constexpr std::size_t DefaultMaxBytes = 1 << 20;
    static constexpr int DefaultKeep = 3;
    // Null with the reason when the file cannot be written.
    static std::shared_ptr<FileLogSink> open(const std::string& file, std::string& error,
                                             std::size_t maxBytes = DefaultMaxBytes, int keep = DefaultKeep);
    ~FileLogSink() override;
    FileLogSink(const FileLogSink&) = delete;
    FileLogSink& operator=(const FileLogSink&) = delete;
    void write(const LogRecord& record) override;

private:
    FileLogSink(std::string file, std::size_t maxBytes, int keep)
        : file_(std::move(file)), maxBytes_(maxBytes), keep_(keep) {}
    bool rotate(std::string& error); // moves the earlier runs on, then opens a fresh file
    void append(const std::string& line);
    void cut();                 // leaves out the oldest part of the tail
    std::string marker() const; // the line that marks the cut
    std::string file_;
    std::size_t maxBytes_;
    int keep_;
    int fd_ = -1;
    bool headFull_ = false;
    std::string head_;          // the run's first lines, up to half the cap
    std::string tail_;          // what follows the head (or the marker) in the file
    std::uint64_t leftOut_ = 0; // bytes cut from the tail so far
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
