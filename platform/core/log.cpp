/*
 * Each message becomes a record stamped with the last published frame and time, and one mutex
 * serializes its delivery to the registered sinks. The sinks print to the terminal, write JSON
 * lines, collect records in memory or keep a size-capped file. The file sink mirrors what it
 * writes in a fixed head and a rolling tail, so it can rebuild the file from memory once the cap
 * is passed.
 */
#include "platform/core/log.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace lv {

namespace {
// The mutex guards the sink list and delivery. The clock fields are atomics, so publishing or
// reading them takes no lock.
struct LogState {
    std::mutex mutex;
    std::vector<std::shared_ptr<LogSink>> sinks;
    std::atomic<std::int64_t> frame{0};
    std::atomic<double> time{0.0};
};

// Built on first use, so logging also works from another static object's constructor.
LogState& state() {
    static LogState s;
    return s;
}
} // namespace

const char* logLevelName(LogLevel level) {
    switch (level) {
    case LogLevel::Info:
        return "info";
    case LogLevel::Warning:
        return "warning";
    case LogLevel::Error:
        return "error";
    }
    return "info";
}

namespace Log {
// The mutex is not recursive: a sink must not log, or add or remove sinks, from its own write.
void write(LogLevel level, std::string_view text) {
    LogState& s = state();
    // Sinks are called under the lock: the one worker-thread writer and the main thread never interleave.
    std::lock_guard lock(s.mutex);
    LogRecord record{level, std::string(text), s.frame.load(), s.time.load()};
    for (auto& sink : s.sinks)
        sink->write(record);
}
void info(std::string_view text) {
    write(LogLevel::Info, text);
}
void warning(std::string_view text) {
    write(LogLevel::Warning, text);
}
void error(std::string_view text) {
    write(LogLevel::Error, text);
}

void addSink(std::shared_ptr<LogSink> sink) {
    std::lock_guard lock(state().mutex);
    state().sinks.push_back(std::move(sink));
}
// Matches by pointer, so a sink added twice loses both entries. Taking the lock waits for a
// delivery in progress.
void removeSink(const std::shared_ptr<LogSink>& sink) {
    std::lock_guard lock(state().mutex);
    auto& sinks = state().sinks;
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
}
void clearSinks() {
    std::lock_guard lock(state().mutex);
    state().sinks.clear();
}
std::string excerpt(std::string_view text, std::size_t limit) {
    std::string out;
    const bool cut = text.size() > limit;
    // The unsigned type keeps bytes from 0x80 up positive, so they format as two hex digits; a
    // newline becomes \x0a. The limit counts input bytes: 40 of them can grow to 160 characters,
    // plus the dots.
    for (unsigned char c : text.substr(0, limit)) {
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            out += fmt::format("\\x{:02x}", c);
        }
    }
    return cut ? out + "..." : out;
}

void setClock(std::int64_t frame, double time) {
    state().frame = frame;
    state().time = time;
}
void readClock(std::int64_t& frame, double& time) {
    frame = state().frame;
    time = state().time;
}
} // namespace Log

void TerminalLogSink::write(const LogRecord& record) {
    if (record.level < minimum_) return;
    std::FILE* out = record.level == LogLevel::Info ? stdout : stderr;
    std::fprintf(out, "[%s] %s\n", logLevelName(record.level), record.text.c_str());
    std::fflush(out);
}

void JsonLinesLogSink::write(const LogRecord& record) {
    nlohmann::json line = {{"kind", "log"},
                           {"frame", record.frame},
                           {"t", record.time},
                           {"level", logLevelName(record.level)},
                           {"text", record.text}};
    // Indent -1 and JSON's escaping of newlines keep a record on one line; the replace handler
    // substitutes invalid UTF-8, on which dump would otherwise throw.
    std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::fprintf(out_, "%s\n", text.c_str());
    std::fflush(out_);
}

std::shared_ptr<FileLogSink> FileLogSink::open(const std::string& file, std::string& error,
                                               std::size_t maxBytes, int keep) {
    // The floor of 256 makes a quarter of the cap at least 64 bytes, so the subtraction in write
    // cannot wrap and a cut file has room for its marker.
    std::shared_ptr<FileLogSink> sink(new FileLogSink(file, std::max<std::size_t>(maxBytes, 256), keep));
    if (!sink->rotate(error)) return nullptr;
    return sink;
}

FileLogSink::~FileLogSink() {
    if (fd_ >= 0) ::close(fd_);
}

namespace {
// Continues after short writes and interrupts; a zero-byte write counts as failure, so the loop
// cannot spin.
bool writeAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}
} // namespace

bool FileLogSink::rotate(std::string& error) {
    std::error_code ec;
    auto numbered = [&](int n) { return std::filesystem::path(fmt::format("{}.{}", file_, n)); };
    std::filesystem::remove(file_ + ".tmp", ec); // left by a run killed while cutting its file
    std::filesystem::remove(numbered(keep_), ec);
    // Runs from the oldest down so that each rename lands on a freed name: with keep_ 3, .3 is
    // removed, .2 becomes .3, .1 becomes .2, then the last file becomes .1. Errors here are
    // ignored; only a failed open fails the rotation.
    for (int n = keep_ - 1; n >= 1; --n)
        if (std::filesystem::exists(numbered(n), ec))
            std::filesystem::rename(numbered(n), numbered(n + 1), ec);
    if (keep_ > 0 && std::filesystem::exists(file_, ec))
        std::filesystem::rename(file_, numbered(1), ec);
    else
        std::filesystem::remove(file_, ec);
    fd_ = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        error = "cannot write the log file " + file_ + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

std::string FileLogSink::marker() const {
    return fmt::format("[cut] {} bytes left out here\n", leftOut_);
}

// A failed line is not retried, but it stays in head_ or tail_, so a later cut may still put it in
// the file.
void FileLogSink::append(const std::string& line) {
    const ssize_t n = ::write(fd_, line.data(), line.size());
    (void)n; // a full disk loses lines, not the run
}

void FileLogSink::cut() {
    // Keep the newest quarter of the cap, from a line's start.
    const std::size_t keep = maxBytes_ / 4;
    // With a cap of 1000 and a tail of 600, from is 350, then moves past the next newline if that
    // falls inside a line. The search succeeds because tail_ ends in a newline, and the newest
    // line survives because write limits it to a quarter of the cap.
    std::size_t from = tail_.size() > keep ? tail_.size() - keep : 0;
    if (from > 0 && tail_[from - 1] != '\n') from = tail_.find('\n', from) + 1;
    // Must be updated before marker() is written, which reports the running total.
    leftOut_ += from;
    tail_.erase(0, from);
    const std::string temp = file_ + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    const bool ok = fd >= 0 && writeAll(fd, head_) && writeAll(fd, marker()) && writeAll(fd, tail_) &&
                    ::rename(temp.c_str(), file_.c_str()) == 0;
    if (!ok) {
        // The file stays as it was; the log goes on without it.
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        ::close(fd_);
        // Makes write return at once from here on, and keeps the destructor from closing the
        // descriptor again.
        fd_ = -1;
        return;
    }
    ::close(fd_);
    // The descriptor follows its file through the rename, so later appends go to the new file.
    fd_ = fd;
}

void FileLogSink::write(const LogRecord& record) {
    if (fd_ < 0) return;
    std::string line =
        fmt::format("[{}] {} {:.3f} {}", logLevelName(record.level), record.frame, record.time, record.text);
    const std::size_t longest = maxBytes_ / 4;
    // At a cap of 256 the longest line is 64 bytes: 60 of text, three dots and the newline.
    if (line.size() + 1 > longest) line = line.substr(0, longest - 4) + "...";
    line += '\n';
    if (!headFull_) {
        if (head_.size() + line.size() <= maxBytes_ / 2) {
            head_ += line;
            return append(line);
        }
        // Stays set, so a later, shorter line cannot slip into the head out of order.
        headFull_ = true;
    }
    // Added before the size check, because cut() writes the whole tail and the line then needs no
    // append.
    tail_ += line;
    const std::size_t size = head_.size() + (leftOut_ > 0 ? marker().size() : 0) + tail_.size();
    if (size <= maxBytes_) return append(line);
    cut();
}

// Has its own mutex because the query methods read the records without holding the log's.
struct LogCapture::Sink : LogSink {
    mutable std::mutex mutex;
    std::vector<LogRecord> records;
    void write(const LogRecord& record) override {
        std::lock_guard lock(mutex);
        records.push_back(record);
    }
};

LogCapture::LogCapture() : sink_(std::make_shared<Sink>()) {
    Log::addSink(sink_);
}
LogCapture::~LogCapture() {
    Log::removeSink(sink_);
}

std::vector<LogRecord> LogCapture::records() const {
    std::lock_guard lock(sink_->mutex);
    return sink_->records;
}
bool LogCapture::contains(std::string_view text, LogLevel level) const {
    std::lock_guard lock(sink_->mutex);
    return std::any_of(sink_->records.begin(), sink_->records.end(), [&](const LogRecord& r) {
        return r.level == level && r.text.find(text) != std::string::npos;
    });
}
// Compares the whole text, at whatever level, where contains looks for a substring at one level.
int LogCapture::count(std::string_view text) const {
    std::lock_guard lock(sink_->mutex);
    return static_cast<int>(std::count_if(sink_->records.begin(), sink_->records.end(),
                                          [&](const LogRecord& r) { return r.text == text; }));
}
int LogCapture::count(LogLevel level) const {
    std::lock_guard lock(sink_->mutex);
    return static_cast<int>(std::count_if(sink_->records.begin(), sink_->records.end(),
                                          [&](const LogRecord& r) { return r.level == level; }));
}
void LogCapture::clear() {
    std::lock_guard lock(sink_->mutex);
    sink_->records.clear();
}

} // namespace lv
