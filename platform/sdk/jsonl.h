// A JSON-lines file with bounds: every line goes to the disk in one write on an O_APPEND descriptor,
// a torn last line (a kill in the middle of a write) is closed before the next one, and the file is
// rotated at a size cap, keeping one previous file beside it (<name>.1).
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

namespace lv::sdk {

class JsonLinesFile {
public:
    static constexpr std::uint64_t DefaultCap = 4u << 20; // 4 MiB

    JsonLinesFile() = default;
    ~JsonLinesFile() { close(); }
    JsonLinesFile(const JsonLinesFile&) = delete;
    JsonLinesFile& operator=(const JsonLinesFile&) = delete;

    // Opens (or creates) the file for appending. Empty on success, else why it failed.
    std::string open(const std::filesystem::path& path, std::uint64_t cap = DefaultCap);
    void close();
    bool isOpen() const;
    const std::filesystem::path& path() const { return path_; }
    std::uint64_t size() const; // bytes in the current file

    // Appends text and a newline (text must not hold one). A file that would grow past the cap is
    // moved to <name>.1 first; a line longer than the cap gets a file of its own. Empty on success,
    // else why it failed.
    std::string append(std::string_view text);

private:
    std::string rotate();
    std::string openDescriptor();

    mutable std::mutex mutex_;
    std::filesystem::path path_;
    std::uint64_t cap_ = DefaultCap;
    std::uint64_t size_ = 0;
    int fd_ = -1;
};

} // namespace lv::sdk
