/*
 * Turns the command line into Options by way of one table of flags. parseOptions looks a word up
 * with find, and the read function of its row checks the value, stores it and returns an error
 * line, or an empty string when all went well. The usage text is built from the same rows, so a
 * new flag needs only its row to be both parsed and documented. Parsing stops at the first error,
 * and flags that exclude each other are compared once the words have been read.
 */
#include "app/options.h"

#include <cmath>
#include <string>

#include "platform/core/text.h"
#include "platform/sdk/sdk.h"

namespace app {

namespace {

constexpr std::int64_t MaxFrames = 1000000000; // as a script's frames command
constexpr int HelpColumn = 21;                 // where the help lines start in the usage

using lv::text::parseNumber;

// Splits at the first x, so "540x960" gives 540 and 960. When the second half fails, w may already
// be written, which is why readSize parses into locals.
bool parseSize(const std::string& text, int& w, int& h) {
    size_t x = text.find('x');
    if (x == std::string::npos) return false;
    return parseNumber(text.substr(0, x), w) && parseNumber(text.substr(x + 1), h);
}

bool readSize(const std::string& v, int& width, int& height) {
    int w, h;
    // The order matters: w and h have no value until parseSize succeeds, and the range tests run
    // only then. Both limits are allowed, and a refused size leaves width and height as they were.
    if (!parseSize(v, w, h) || w < 16 || h < 16 || w > 16384 || h > 16384) return false;
    width = w;
    height = h;
    return true;
}

// The error line of a flag whose value is missing or bad.
std::string bad(const Flag& flag) {
    // For --window this reads "--window takes WxH, each from 16 to 16384 pixels". It serves a
    // missing value and a bad one alike, so a row with an argument needs its takes text.
    return std::string(flag.name) + " takes " + flag.takes;
}

// Success is the empty string, which parseOptions takes as leave to go on to the next word.
std::string ok() {
    return "";
}

// A flag without a value that turns an option on.
template <bool Options::*Field> std::string set(const Flag&, Options& o, const std::string&) {
    // The field is a template argument, so set<&Options::mute> is a function of its own that a
    // table row can name.
    o.*Field = true;
    return ok();
}

// A flag that takes a file or folder, and "-" for a standard stream where allowed.
enum class Dash { Allowed, Refused };
template <std::string Options::*Field, Dash dash>
std::string path(const Flag& f, Options& o, const std::string& v) {
    // An empty path is refused for every flag that uses this, while "-" is refused only where a
    // standard stream makes no sense, as for --screenshot and --record.
    if (v.empty() || (dash == Dash::Refused && v == "-")) return bad(f);
    o.*Field = v;
    return ok();
}

// In the usage's order.
constexpr Flag Flags[] = {
    {"--headless", nullptr, "run the simulation without a window", nullptr, set<&Options::headless>},
    {"--window", "WxH",
     "window size in pixels (default: the screen size); the picture keeps the\n"
     "screen's shape and is scaled to fit",
     "WxH, each from 16 to 16384 pixels",
     [](const Flag& f, Options& o, const std::string& v) {
         return readSize(v, o.windowWidth, o.windowHeight) ? ok() : bad(f);
     }},
    {"--mute", nullptr, "no sound", nullptr, set<&Options::mute>},
    {"--gpu", "auto|gl|cpu", "GPU backend: OpenGL on a hardware renderer (auto), or forced",
     "auto, gl or cpu",
     [](const Flag& f, Options& o, const std::string& v) {
         // The comparison is exact, so "GL" is refused, and o.gpu is only ever set here to one of
         // these three words.
         if (v != "auto" && v != "gl" && v != "cpu") return bad(f);
         o.gpu = v;
         return ok();
     }},
    {"--screenshot", "FILE", "write the last frame as a PNG, then exit (with --headless too)", "a file",
     path<&Options::screenshotPath, Dash::Refused>},
    {"--stats", nullptr, "print frame times (simulation, drawing) at the end", nullptr, set<&Options::stats>},
    {"--fullscreen", nullptr, "the window fills the screen (F11 toggles it)", nullptr,
     set<&Options::fullscreen>},
    {"--verbose", nullptr, "the window's terminal shows every log line, not only warnings and errors",
     nullptr, set<&Options::verbose>},
    {"--unpaced", nullptr,
     "the window runs its frames back to back, not at the clock's pace, and\n"
     "draws one in 30 (for tests and benchmarks)",
     nullptr, set<&Options::unpaced>},
    {"--frames", "N", "run N frames, then exit", "a whole number from 0 to 1000000000",
     [](const Flag& f, Options& o, const std::string& v) {
         std::int64_t n;
         // n is read only after it has been parsed. Both 0 and MaxFrames itself are accepted.
         if (!parseNumber(v, n) || n < 0 || n > MaxFrames) return bad(f);
         o.frames = n;
         return ok();
     }},
    {"--seconds", "S", "run S seconds of game time, then exit", "a number of seconds from 0 to 10000000",
     [](const Flag& f, Options& o, const std::string& v) {
         double s;
         // The isfinite test is needed for NaN, which would pass both range tests because
         // comparisons with it are false.
         if (!parseNumber(v, s) || !std::isfinite(s) || s < 0 || s > 1e7) return bad(f);
         o.seconds = s;
         return ok();
     }},
    {"--scene", "N", "play the scene with build index N (N >= 1) once the start scene hands over",
     "a build index >= 1",
     [](const Flag& f, Options& o, const std::string& v) {
         int n;
         if (!parseNumber(v, n) || n < 1) return bad(f);
         o.scene = n;
         return ok();
     }},
    {"--seed", "N", "seed of the random generator (default 1)", "a whole number >= 0",
     [](const Flag& f, Options& o, const std::string& v) {
         std::uint64_t n;
         if (!parseNumber(v, n)) return bad(f);
         o.seed = n;
         // Records that the flag was there, so that --seed 1 can be told from the default of 1.
         o.seedGiven = true;
         return ok();
     }},
    {"--dt", "S", "fixed frame step in seconds, 0.0001 <= S <= 1 (default 1/60)",
     "a frame step in seconds, from 0.0001 to 1",
     [](const Flag& f, Options& o, const std::string& v) {
         double s;
         // NaN and the infinities are refused first, as for --seconds. The lower limit also keeps
         // the step above zero, so game time moves on with each frame.
         if (!parseNumber(v, s) || !std::isfinite(s) || s < 1e-4 || s > 1) return bad(f);
         o.dt = s;
         return ok();
     }},
    {"--screen", "WxH", "screen size in pixels (default 540x960)", "WxH, each from 16 to 16384 pixels",
     [](const Flag& f, Options& o, const std::string& v) {
         return readSize(v, o.screenWidth, o.screenHeight) ? ok() : bad(f);
     }},
    {"--data-dir", "DIR", "folder of the saved progress (default: the user's data folder)", "a folder",
     path<&Options::dataDir, Dash::Allowed>},
    {"--script", "FILE|-", "run the commands of a script file (or stdin), then exit", "a file or -",
     path<&Options::scriptPath, Dash::Allowed>},
    {"--events", "FILE|-", "write every event as a JSON line to a file (or stdout)", "a file or -",
     path<&Options::eventsPath, Dash::Allowed>},
    {"--record", "FILE", "write the run's touches and keys, from frame 0, as a script that replays it",
     "a file", path<&Options::recordPath, Dash::Refused>},
    {"--autoplay", nullptr,
     "play from launch (Play on the start scene, then the level) until it is\n"
     "won (exit 0) or the time is up (exit 1)",
     nullptr, set<&Options::autoplay>},
    {"--autoplay-keys", nullptr, "as --autoplay, with the keys alone (W A S D drive, Tab and Enter press)",
     nullptr,
     [](const Flag&, Options& o, const std::string&) {
         // Turning on autoplay too means the check in parseOptions also refuses --autoplay-keys
         // together with --script.
         o.autoplay = true;
         o.autoplayKeys = true;
         return ok();
     }},
    {"--version", nullptr, "show the version", nullptr, set<&Options::version>},
    {"--sdk", "NAME=VALUE",
     "set an option of the outside services (ads.fill=off, ads.latency=2; the\n"
     "README lists them)",
     "NAME=VALUE",
     [](const Flag& f, Options& o, const std::string& v) {
         // Splits at the first equals sign: "ads.fill=off" gives "ads.fill" and "off", and "a=b=c"
         // gives "a" and "b=c". The value may be empty here but the name may not.
         const size_t eq = v.find('=');
         if (eq == std::string::npos || eq == 0) return bad(f);
         std::string name = v.substr(0, eq), setting = v.substr(eq + 1);
         // The services judge the name and the value, and their own message is shown after the
         // flag's name in place of the takes text.
         if (std::string problem = lv::sdk::checkOption(name, setting); !problem.empty())
             return std::string(f.name) + ": " + problem;
         // Appends, so --sdk can be given several times and the settings keep their order; for the
         // other flags with a value the last one given wins.
         o.sdkOptions.emplace_back(std::move(name), std::move(setting));
         return ok();
     }},
    {"--network", "on|off", "whether the network is reachable at the start (default on)", "on or off",
     [](const Flag& f, Options& o, const std::string& v) {
         if (v != "on" && v != "off") return bad(f);
         // Stored the other way round from the flag: "off" sets offline to true.
         o.offline = v == "off";
         return ok();
     }},
    {"--device-time", "S", "the device clock's start, in seconds since 1970 (default: the system's)",
     "seconds since 1970, from 0 to 253402300799",
     [](const Flag& f, Options& o, const std::string& v) {
         std::int64_t n;
         if (!parseNumber(v, n) || n < 0 || n > 253402300799) return bad(f);
         o.deviceTime = n;
         return ok();
     }},
    {"--start-timer", "on|off",
     "whether the start screen starts the game 2 s after launch (default: on\n"
     "without a player, off in the window with one)",
     "on or off",
     [](const Flag& f, Options& o, const std::string& v) {
         if (v != "on" && v != "off") return bad(f);
         o.startTimer = v == "on";
         return ok();
     }},
    {"--help", nullptr, "show this text", nullptr, set<&Options::help>, "-h"},
};

const char* Notes =
    "Without --script, --autoplay, --frames or --seconds the headless host runs 10 seconds of game\n"
    "time. With a script, --frames or --seconds end the run there: a longer script stops, a\n"
    "shorter one runs on to there; without them a script runs to its end.\n"
    "With --autoplay, --frames or --seconds replace the time limit of 20 minutes of game time.\n"
    "The window plays until it is closed unless one of them is given; with a script or --autoplay\n"
    "it shows the run at the pace of the clock, and the mouse and keys do not play.\n"
    "Playing: drag with the left mouse button, or W A S D / the arrows, or a gamepad's left stick,\n"
    "to drive. Tab / Shift+Tab, the pad's d-pad and, where nothing drives (a panel, the upgrade\n"
    "sheet, the start screen, the shop), the arrows move the focus ring; Enter, Space or the pad's\n"
    "A press the focused button. Escape or the pad's B is the back key (the pad's Start too in a\n"
    "level); a full-screen ad closes with Escape / B and, once watched, continues with Enter / A.\n"
    "P erase the progress (asks first), R reload the level, M sound on/off, F11 full screen.\n";

// A flag's lines: its name and argument, then its help from the help column on (on a line of its
// own when the name and argument reach the column).
std::string usageOf(const Flag& flag) {
    std::string head = std::string("  ") + flag.name;
    if (flag.argument) head += std::string(" ") + flag.argument;
    const std::string indent(HelpColumn, ' ');
    // Two spaces at least must fit between the head and the help. "  --screenshot FILE" has 19
    // characters, so 19 + 2 = 21 still fits and is padded by 2; "  --start-timer on|off" has 22,
    // so its help starts on the next line.
    std::string out = head.size() + 2 <= HelpColumn ? head + std::string(HelpColumn - head.size(), ' ')
                                                    : head + "\n" + indent;
    for (const char* c = flag.help; *c; ++c) {
        out += *c;
        // A line break inside a help text is followed by the indent, so its further lines stay in
        // the help column.
        if (*c == '\n') out += indent;
    }
    return out + "\n";
}

// Matches the whole word against name or alias, so "--seed=5" finds nothing and is reported as
// unknown. The alias is tested for null before it is compared.
const Flag* find(const std::string& word) {
    for (const Flag& f : Flags)
        if (word == f.name || (f.alias && word == f.alias)) return &f;
    return nullptr;
}

} // namespace

std::span<const Flag> flags() {
    return Flags;
}

const char* usage() {
    // Built on the first call and kept for the rest of the run, so the pointer handed out stays
    // valid.
    static const std::string text = [] {
        std::string out = "usage: lawnvale [--headless] [options]\n";
        for (const Flag& f : Flags)
            out += usageOf(f);
        return out + Notes;
    }();
    return text.c_str();
}

const char* versionText() {
    // LV_VERSION has to be a string literal, since the compiler joins the two.
    return "lawnvale " LV_VERSION;
}

ParseResult parseOptions(const std::vector<std::string>& args) {
    ParseResult result;
    Options& o = result.options;
    for (size_t i = 0; i < args.size() && result.error.empty(); ++i) {
        const Flag* flag = find(args[i]);
        if (!flag) {
            result.error = "unknown option " + args[i];
        } else if (!flag->argument) {
            // A flag without an argument takes no further word, and its read function gets an
            // empty value that it ignores.
            result.error = flag->read(*flag, o, "");
        } else if (i + 1 >= args.size()) {
            result.error = bad(*flag);
        } else {
            // Stepping i here consumes the value: in "--frames 600 --mute" the loop goes from word
            // 0 to word 2. The next word is taken whatever it looks like, which lets "--script -"
            // through.
            result.error = flag->read(*flag, o, args[++i]);
        }
    }
    // The combinations are compared only after the loop, so the order in which the flags were
    // given does not matter. On an error, options holds just what was read before it.
    if (!result.error.empty()) return result;
    if (o.autoplay && !o.scriptPath.empty())
        result.error = "--autoplay and --script cannot be combined";
    else if (o.frames && o.seconds)
        result.error = "--frames and --seconds cannot be combined";
    return result;
}

} // namespace app
