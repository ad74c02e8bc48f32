#include "platform/sdk/jsonl.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lv::sdk {

namespace {

std::string reason(const std::filesystem::path& path, int error) {
    return path.string() + ": " + std::strerror(error);
}

// Writes all of data (a short write is finished off; only a full disk or a failing device stops it).
bool writeAll(int fd, const char* data, size_t size, int& error) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

std::string JsonLinesFile::open(const std::filesystem::path& path, std::uint64_t cap) {
    std::lock_guard lock(mutex_);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    path_ = path;
    cap_ = cap == 0 ? DefaultCap : cap;
    return openDescriptor();
}

// Opened without blocking (a FIFO without a reader would block open() for good), then checked to be
// a regular file; the writes block as usual.
std::string JsonLinesFile::openDescriptor() {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd_ < 0) return errno == ENXIO ? path_.string() + " is not a regular file" : reason(path_, errno);
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = errno;
        const bool regular = S_ISREG(st.st_mode);
        ::close(fd_);
        fd_ = -1;
        return regular ? reason(path_, error) : path_.string() + " is not a regular file";
    }
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    size_ = static_cast<std::uint64_t>(st.st_size);
    if (size_ == 0) return "";
    // A line torn by a kill: end it, so the next line starts fresh.
    int readFd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    char last = '\n';
    if (readFd >= 0) {
        if (::pread(readFd, &last, 1, static_cast<off_t>(size_ - 1)) != 1) last = '\n';
        ::close(readFd);
    }
    if (last != '\n') {
        int error = 0;
        if (!writeAll(fd_, "\n", 1, error)) return reason(path_, error);
        size_ += 1;
    }
    return "";
}

void JsonLinesFile::close() {
    std::lock_guard lock(mutex_);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    size_ = 0;
}

bool JsonLinesFile::isOpen() const {
    std::lock_guard lock(mutex_);
    return fd_ >= 0;
}

std::uint64_t JsonLinesFile::size() const {
    std::lock_guard lock(mutex_);
    return size_;
}

std::string JsonLinesFile::rotate() {
    ::close(fd_);
    fd_ = -1;
    std::filesystem::path previous = path_;
    previous += ".1";
    std::error_code ec;
    std::filesystem::rename(path_, previous, ec); // when it cannot move, the file grows on
    return openDescriptor();
}

std::string JsonLinesFile::append(std::string_view text) {
    std::lock_guard lock(mutex_);
    if (fd_ < 0) return path_.string() + ": not open";
    std::string line;
    line.reserve(text.size() + 1);
    line.append(text);
    line.push_back('\n');
    if (size_ > 0 && size_ + line.size() > cap_)
        if (std::string error = rotate(); !error.empty()) return error;
    int error = 0;
    if (!writeAll(fd_, line.data(), line.size(), error)) return reason(path_, error);
    size_ += line.size();
    return "";
}

} // namespace lv::sdk
