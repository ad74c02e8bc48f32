// The outside services (analytics, ads, notifications, push) as local layers of our own, all of one
// shape:
//   - a callback reaches the game only through one main-thread queue, drained at the SDK point of the
//     frame (step 4 in platform/core/engine.h), never inside the call that caused it;
//   - settings and failure switches per service, named "<service>.<name>", set from the command line
//     (--sdk NAME=VALUE) and from scripts (sdk NAME VALUE);
//   - one recorder: every service's calls go as JSON lines to its file in the data folder (bounded:
//     see jsonl.h) and as events of its own kind to the event stream;
//   - a device clock for expiries and fire times, separate from game time and never in the events.
// No service makes a thread that decides an outcome or reads the wall clock while it runs, so a run
// replays to the same events. The hosts call open and close; the engine runs the SDK point.
// Each service is a row of one list (services.h, service_list.cpp); the hub (sdk.cpp) walks it, and
// its parts each have a file: queue.cpp, options.cpp, device_clock.cpp, recorder.cpp, commands.cpp.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace lv {
class Engine;
}

namespace lv::sdk {

// ---------------------------------------------------------------- open, pump, close

struct OpenSettings {
    std::filesystem::path dataDir; // the services' files; empty for events only
    // NAME=VALUE pairs of --sdk, applied in order (checked before with checkOption).
    std::vector<std::pair<std::string, std::string>> options;
    // Seconds since 1970 the device clock starts at; unset for the system clock's reading at open.
    std::optional<std::int64_t> deviceTime;
    // The game's settings of the services (its ad unit ids, test device, keyword, push application
    // id): NAME=VALUE pairs that stand as those options' defaults for the run, before the options.
    std::vector<std::pair<std::string, std::string>> defaults{};
    // The name the desktop shows a delivered notification under; empty for none.
    std::string appName{};
};

// Starts every service afresh on the engine: options back to their defaults (the given defaults
// over the services' own), then the given options; the queue empty; files opened in the data folder;
// the SDK point attached to the engine. Returns an empty text, or the error of the first default or
// option that does not fit.
std::string open(Engine& engine, const OpenSettings& settings);
// The SDK point of a frame: the services advance by the frame's unscaled time (load latencies, ad
// countdowns, the device clock), then the callbacks queued before this point run, in order. The
// engine calls it once a frame; tests without an engine may call it themselves.
void pump(double unscaledDelta);
// Waits for the analytics checks, drops what is still queued, closes the files.
void close();
// Makes the engine run the SDK point (open does this; services do it on first use).
void attach(Engine& engine);

// ---------------------------------------------------------------- the main-thread queue

// Queues a callback for the next SDK point. Safe from any thread.
void post(std::function<void()> callback);
size_t pendingCallbacks();

// ---------------------------------------------------------------- options

// The value of an option as text ("on"/"off" for switches). An unknown name throws.
std::string option(std::string_view name);
bool optionOn(std::string_view name);
double optionNumber(std::string_view name);
// Why NAME=VALUE cannot be set (unknown name, value out of its range), or empty.
std::string checkOption(std::string_view name, std::string_view value);
// Sets it; returns the same error as checkOption and changes nothing on one.
std::string setOption(std::string_view name, std::string_view value);
void resetOptions(); // back to the defaults (the run's, when the services are open)
struct OptionInfo {
    std::string name;
    std::string defaultValue;
    std::string help;
};
std::vector<OptionInfo> options(); // every option with its default now, for the usage text and the README

// ---------------------------------------------------------------- the device clock

// The device's own date and time in seconds since 1970 (UTC), as a phone's clock reads it: it starts
// at the system clock's reading when the services open (or at --device-time), then runs with the
// game's unscaled frame time. Tests and scripts set or advance it.
namespace DeviceClock {
double now();
void set(double secondsSince1970);
void advance(double seconds);
} // namespace DeviceClock

// ---------------------------------------------------------------- the app's state

// Told when the engine's app goes to the background (true) or comes back (false), on the main thread,
// inside the change. Returns a token for unsubscribe.
int subscribeAppState(std::function<void(bool background)> listener);
void unsubscribeAppState(int token);

// ---------------------------------------------------------------- the recorder

// One service's record: a JSON-lines file in the data folder and an event kind.
class Channel {
public:
    // kind: the event kind ("ads"); file: its file's name ("ads.jsonl"); label: how the error line
    // names the service ("Ads").
    Channel(std::string kind, std::string file, std::string label);
    ~Channel();
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // Opens <dir>/<file> (the folder is made when missing); empty closes it. A file that cannot be
    // written gives one error line, and the calls then go to the event stream only.
    void setFolder(const std::filesystem::path& dir, std::uint64_t cap = 0);
    // One call: a line in the file and an event of the channel's kind, stamped with the running
    // engine's frame and time, or with the ones given (threads other than the engine's).
    void record(const nlohmann::ordered_json& fields);
    void recordStamped(const nlohmann::ordered_json& fields, std::int64_t frame, double time);
    std::filesystem::path file() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

// Every channel to the same folder (open does this).
void setDataFolder(const std::filesystem::path& dir);

// ---------------------------------------------------------------- script commands

// The services' script commands, one line each:
//   network off|on          the engine's reachability (offline for every service)
//   ad finish               the shown full-screen ad is watched to the end: reward, then close
//   ad close                it is closed early: no reward
//   ad click                it is clicked
//   ad banner open|close    the banner's full-screen content opens or closes
//   sdk NAME VALUE          sets an option (see options())
//   device-clock set S      the device clock to S seconds since 1970
//   device-clock advance S  the device clock S seconds on
bool isCommand(std::string_view word);
// Why the line (its first word included) is not a command, or empty. Parses only.
std::string checkCommand(std::string_view line);
// Runs it; returns why it could not run, or empty. A command that ran is handed to the command
// recorder, so that a recorded run replays it at the same frame.
std::string runCommand(std::string_view line);
// Where commands that ran are written (the host's --record); nullptr for none.
void setCommandRecorder(std::function<void(const std::string& line)> recorder);

} // namespace lv::sdk
