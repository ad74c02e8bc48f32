// The command line of the lawnvale executable.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace app {

struct Options {
    bool headless = false;
    bool help = false;
    std::optional<std::int64_t> frames; // --frames N
    std::optional<double> seconds;      // --seconds S
    std::optional<int> scene;           // --scene N: build index to play once the start scene hands over
    std::uint64_t seed = 1;             // --seed N
    bool seedGiven = false;             // whether --seed was on the line
    double dt = 1.0 / 60.0;             // --dt S: the fixed frame step
    int screenWidth = 540;              // --screen WxH
    int screenHeight = 960;
    std::string dataDir;       // --data-dir DIR; empty for the user's data folder
    std::string scriptPath;    // --script FILE, "-" for stdin
    std::string eventsPath;    // --events FILE, "-" for stdout
    std::string recordPath;    // --record FILE
    bool autoplay = false;     // --autoplay
    bool autoplayKeys = false; // --autoplay-keys: with the keys alone
    int windowWidth = 0;       // --window WxH; 0 for the screen's size
    int windowHeight = 0;
    bool mute = false;          // --mute
    std::string gpu = "auto";   // --gpu auto|gl|cpu
    std::string screenshotPath; // --screenshot FILE: the last frame as a PNG
    bool stats = false;         // --stats: frame times at the end
    bool fullscreen = false;    // --fullscreen: the window fills the screen (F11 toggles it)
    bool verbose = false;       // --verbose: the window's terminal shows the info lines too
    bool unpaced = false;       // --unpaced: the window runs its frames back to back (tests, benchmarks)
    bool version = false;       // --version
    // The outside services: --sdk NAME=VALUE (repeated), --network on|off, --device-time S.
    std::vector<std::pair<std::string, std::string>> sdkOptions;
    bool offline = false;
    std::optional<std::int64_t> deviceTime; // seconds since 1970
    // --start-timer on|off: the start screen's timer (default: on without a player, off with one).
    std::optional<bool> startTimer;
};

struct ParseResult {
    Options options;
    std::string error; // empty when the line was good
};

// One flag of the command line: its row gives the usage its lines and the parser its handler.
struct Flag {
    const char* name;     // "--frames"
    const char* argument; // the value's name in the usage ("N"), or null for a flag without a value
    const char* help;     // the usage's help; each '\n' starts a line of its own
    const char* takes;    // what a value must be, for the error line "--frames takes <takes>"
    // Reads the value (empty for a flag without one) into the options: empty, or the error line.
    std::string (*read)(const Flag& flag, Options& options, const std::string& value);
    const char* alias = nullptr; // another spelling ("-h")
};

// Every flag, in the usage's order.
std::span<const Flag> flags();
ParseResult parseOptions(const std::vector<std::string>& args);
// The flags' rows, then how a run ends and how to play.
const char* usage();
const char* versionText(); // "lawnvale 0.1.0"

} // namespace app
