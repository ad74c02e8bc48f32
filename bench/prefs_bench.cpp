// One preferences write, in microseconds, as the game makes it (the wallet after a sale), beside a
// floor from the same run: a plain pwrite(2) of the same few bytes to a file in the same folder.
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

// The bytes of one entry: the key and a 32-bit value.
struct Record {
    char bytes[16];
    std::size_t size;
    explicit Record(int value) {
        std::memcpy(bytes, "Money", 5);
        std::memcpy(bytes + 5, &value, sizeof value);
        size = 5 + sizeof value;
    }
};

// Average microseconds of a pwrite of one record to fd, over count writes.
double pwriteMicros(int fd, int count) {
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < count; ++i) {
        const Record record(i);
        if (pwrite(fd, record.bytes, record.size, 0) < 0) return -1;
    }
    return micros(Clock::now() - start) / count;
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
    state.SetLabel("file store, WAL, synchronous=NORMAL; floor: pwrite of the same 9 bytes");
}
BENCHMARK(BM_PrefsSetInt)->Unit(benchmark::kMicrosecond);

void BM_PwriteFloor(benchmark::State& state) {
    TempDir dir;
    const int fd = ::open((dir.path() / "floor.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
        state.SkipWithError("cannot write in the temp folder");
        return;
    }
    int value = 0;
    double total = 0;
    double worst = 0;
    for (auto _ : state) {
        const Record record(++value);
        const Clock::time_point start = Clock::now();
        benchmark::DoNotOptimize(pwrite(fd, record.bytes, record.size, 0));
        const double took = micros(Clock::now() - start);
        total += took;
        worst = std::max(worst, took);
    }
    ::close(fd);
    reportPerWrite(state, total, worst);
    state.SetLabel("pwrite(2) of 9 bytes to a file in the temp folder");
}
BENCHMARK(BM_PwriteFloor)->Unit(benchmark::kMicrosecond);

} // namespace
