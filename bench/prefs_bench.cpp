// One preferences write, in microseconds, as the game makes it (the wallet after a sale), beside a
// floor from the same run: a plain pwrite(2) of one WAL frame (a 4096-byte page and its 24-byte
// header, what a commit appends) to a file in the same folder, at the next offset of a region as
// large as the WAL between two checkpoints. The store's figure includes its share of the
// checkpoints, which fold the WAL into the file and sync both.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "tests/support/temp_dir.h"

#include "platform/prefs/prefs.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

using lvtest::TempDir;

double micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

// One WAL frame: a page and its header.
constexpr std::size_t FrameBytes = 4096 + 24;
// Frames between two checkpoints: the WAL starts again from its beginning after each.
constexpr std::size_t FramesPerRound = 200;

// Writes frame n of the floor: the value in the frame, at the frame's offset in the round.
ssize_t writeFrame(int fd, char* frame, int n) {
    std::memcpy(frame + 24, &n, sizeof n);
    const off_t offset = static_cast<off_t>((static_cast<std::size_t>(n) % FramesPerRound) * FrameBytes);
    return pwrite(fd, frame, FrameBytes, offset);
}

// Average microseconds of a frame's pwrite to fd, over count writes.
double pwriteMicros(int fd, int count) {
    char frame[FrameBytes] = {};
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < count; ++i)
        if (writeFrame(fd, frame, i) < 0) return -1;
    return micros(Clock::now() - start) / count;
}

std::uintmax_t sizeOrZero(const fs::path& path) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    return ec ? 0 : size;
}

void reportPerWrite(benchmark::State& state, double totalMicros, double worstMicros) {
    const double iterations = static_cast<double>(state.iterations());
    state.counters["us_per_write"] = totalMicros / iterations;
    state.counters["worst_us"] = worstMicros;
}

void BM_PrefsSetInt(benchmark::State& state) {
    TempDir dir;
    auto store = lv::PrefsStore::open(dir.path());
    const int fd = ::open((dir.path() / "floor.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!store->persistent() || fd < 0) {
        state.SkipWithError("cannot write in the temp folder");
        return;
    }
    const double floor = pwriteMicros(fd, 20000);

    int money = 0;
    double total = 0;
    double worst = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        store->setInt("Money", ++money);
        const double took = micros(Clock::now() - start);
        total += took;
        worst = std::max(worst, took);
    }
    ::close(fd);
    reportPerWrite(state, total, worst);
    state.counters["floor_us"] = floor;
    state.counters["x_floor"] = total / static_cast<double>(state.iterations()) / floor;
    state.counters["wal_bytes"] =
        static_cast<double>(sizeOrZero(dir.path() / (std::string(lv::PrefsStore::FileName) + "-wal")));
    state.SetLabel("file store, WAL, synchronous=NORMAL, checkpoints; floor: pwrite of one WAL frame");
}
BENCHMARK(BM_PrefsSetInt)->Unit(benchmark::kMicrosecond);

void BM_PwriteFloor(benchmark::State& state) {
    TempDir dir;
    const int fd = ::open((dir.path() / "floor.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
        state.SkipWithError("cannot write in the temp folder");
        return;
    }
    char frame[FrameBytes] = {};
    int value = 0;
    double total = 0;
    double worst = 0;
    for (auto _ : state) {
        ++value;
        const Clock::time_point start = Clock::now();
        benchmark::DoNotOptimize(writeFrame(fd, frame, value));
        const double took = micros(Clock::now() - start);
        total += took;
        worst = std::max(worst, took);
    }
    ::close(fd);
    reportPerWrite(state, total, worst);
    state.SetLabel("pwrite(2) of one 4120-byte WAL frame to a file in the temp folder");
}
BENCHMARK(BM_PwriteFloor)->Unit(benchmark::kMicrosecond);

} // namespace
