// The services' recorder: one call of an analytics-sized line through a channel (the JSON dump, the
// bounded file's append, the event stream with no listener), and its floor, one write(2) of the same
// bytes on an O_APPEND descriptor. Both write to a temporary folder.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "platform/sdk/jsonl.h"
#include "platform/sdk/sdk.h"

namespace {

std::filesystem::path tempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lv-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern;
}

const nlohmann::ordered_json& sampleCall() {
    static const nlohmann::ordered_json call = {
        {"service", "events"},
        {"call", "logEvent"},
        {"name", "Grass_success"},
        {"parameters", nlohmann::ordered_json::array(
                           {nlohmann::ordered_json::array({"level_name", "Grass CompleteEvent 2"}),
                            nlohmann::ordered_json::array({"number_of_attempts", 1}),
                            nlohmann::ordered_json::array({"elapsed_time_sec", 1}),
                            nlohmann::ordered_json::array({"hint_used", 1})})}};
    return call;
}

void BM_ChannelRecord(benchmark::State& state) {
    const auto dir = tempFolder();
    {
        lv::sdk::Channel channel("bench", "bench.jsonl", "Bench");
        channel.setFolder(dir, 64u << 20);
        for (auto _ : state)
            channel.record(sampleCall());
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ChannelRecord)->Unit(benchmark::kMicrosecond);

void BM_JsonLinesAppend(benchmark::State& state) {
    const auto dir = tempFolder();
    const std::string line = sampleCall().dump();
    {
        lv::sdk::JsonLinesFile out;
        if (!out.open(dir / "bench.jsonl", 64u << 20).empty()) std::abort();
        for (auto _ : state)
            benchmark::DoNotOptimize(out.append(line));
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_JsonLinesAppend)->Unit(benchmark::kMicrosecond);

// The floor: the same bytes and newline in one write on an O_APPEND descriptor.
void BM_FloorAppendWrite(benchmark::State& state) {
    const auto dir = tempFolder();
    const std::string line = sampleCall().dump() + "\n";
    const int fd = ::open((dir / "floor.jsonl").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) std::abort();
    for (auto _ : state)
        benchmark::DoNotOptimize(::write(fd, line.data(), line.size()));
    ::close(fd);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_FloorAppendWrite)->Unit(benchmark::kMicrosecond);

} // namespace
