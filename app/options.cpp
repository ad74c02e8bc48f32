#include "app/options.h"

#include <cmath>
#include <functional>
#include <map>

#include "platform/core/text.h"
#include "platform/sdk/sdk.h"

namespace app {

namespace {

constexpr std::int64_t MaxFrames = 1000000000; // as a script's frames command

using lv::text::parseNumber;

bool parseSize(const std::string& text, int& w, int& h) {
    size_t x = text.find('x');
    if (x == std::string::npos) return false;
    return parseNumber(text.substr(0, x), w) && parseNumber(text.substr(x + 1), h);
}

} // namespace

const char* usage() {
    return "usage: lawnvale [--headless] [options]\n"
           "  --headless         run the simulation without a window\n"
           "  --window WxH       window size in pixels (default: the screen size); the picture keeps the\n"
           "                     screen's shape and is scaled to fit\n"
           "  --mute             no sound\n"
           "  --gpu auto|gl|cpu  GPU backend: OpenGL on a hardware renderer (auto), or forced\n"
           "  --screenshot FILE  write the last frame as a PNG, then exit (with --headless too)\n"
           "  --stats            print frame times (simulation, drawing) at the end\n"
           "  --fullscreen       the window fills the screen (F11 toggles it)\n"
           "  --verbose          the window's terminal shows every log line, not only warnings and errors\n"
           "  --unpaced          the window runs its frames back to back, not at the clock's pace, and\n"
           "                     draws one in 30 (for tests and benchmarks)\n"
           "  --frames N         run N frames, then exit\n"
           "  --seconds S        run S seconds of game time, then exit\n"
           "  --scene N          play the scene with build index N (N >= 1) once the start scene hands over\n"
           "  --seed N           seed of the random generator (default 1)\n"
           "  --dt S             fixed frame step in seconds, 0.0001 <= S <= 1 (default 1/60)\n"
           "  --screen WxH       screen size in pixels (default 540x960)\n"
           "  --data-dir DIR     folder of the saved progress (default: the user's data folder)\n"
           "  --script FILE|-    run the commands of a script file (or stdin), then exit\n"
           "  --events FILE|-    write every event as a JSON line to a file (or stdout)\n"
           "  --record FILE      write the run's touches and keys, from frame 0, as a script that replays "
           "it\n"
           "  --autoplay         play from launch (Play on the start scene, then the level) until it is\n"
           "                     won (exit 0) or the time is up (exit 1)\n"
           "  --autoplay-keys    as --autoplay, with the keys alone (W A S D drive, Tab and Enter press)\n"
           "  --version          show the version\n"
           "  --sdk NAME=VALUE   set an option of the outside services (ads.fill=off, ads.latency=2; the\n"
           "                     README lists them)\n"
           "  --network on|off   whether the network is reachable at the start (default on)\n"
           "  --device-time S    the device clock's start, in seconds since 1970 (default: the system's)\n"
           "  --start-timer on|off\n"
           "                     whether the start screen starts the game 2 s after launch (default: on\n"
           "                     without a player, off in the window with one)\n"
           "  --help             show this text\n"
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
}

const char* versionText() {
    return "lawnvale " LV_VERSION;
}

ParseResult parseOptions(const std::vector<std::string>& args) {
    ParseResult result;
    Options& o = result.options;
    auto fail = [&](std::string message) {
        result.error = std::move(message);
        return result;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& flag = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string v;
        if (flag == "--headless") {
            o.headless = true;
        } else if (flag == "--help" || flag == "-h") {
            o.help = true;
        } else if (flag == "--frames") {
            std::int64_t n;
            if (!value(v) || !parseNumber(v, n) || n < 0 || n > MaxFrames)
                return fail("--frames takes a whole number from 0 to 1000000000");
            o.frames = n;
        } else if (flag == "--seconds") {
            double s;
            if (!value(v) || !parseNumber(v, s) || !std::isfinite(s) || s < 0 || s > 1e7)
                return fail("--seconds takes a number of seconds from 0 to 10000000");
            o.seconds = s;
        } else if (flag == "--scene") {
            int n;
            if (!value(v) || !parseNumber(v, n) || n < 1) return fail("--scene takes a build index >= 1");
            o.scene = n;
        } else if (flag == "--seed") {
            std::uint64_t n;
            if (!value(v) || !parseNumber(v, n)) return fail("--seed takes a whole number >= 0");
            o.seed = n;
            o.seedGiven = true;
        } else if (flag == "--dt") {
            double s;
            if (!value(v) || !parseNumber(v, s) || !std::isfinite(s) || s < 1e-4 || s > 1)
                return fail("--dt takes a frame step in seconds, from 0.0001 to 1");
            o.dt = s;
        } else if (flag == "--screen") {
            int w, h;
            if (!value(v) || !parseSize(v, w, h) || w < 16 || h < 16 || w > 16384 || h > 16384)
                return fail("--screen takes WxH, each from 16 to 16384 pixels");
            o.screenWidth = w;
            o.screenHeight = h;
        } else if (flag == "--data-dir") {
            if (!value(v) || v.empty()) return fail("--data-dir takes a folder");
            o.dataDir = v;
        } else if (flag == "--script" || flag == "--events" || flag == "--record") {
            if (!value(v) || v.empty())
                return fail(flag + " takes a file" + (flag == "--record" ? "" : " or -"));
            if (flag == "--record" && v == "-") return fail("--record takes a file");
            (flag == "--script" ? o.scriptPath : flag == "--events" ? o.eventsPath : o.recordPath) = v;
        } else if (flag == "--autoplay" || flag == "--autoplay-keys") {
            o.autoplay = true;
            o.autoplayKeys = o.autoplayKeys || flag == "--autoplay-keys";
        } else if (flag == "--window") {
            int w, h;
            if (!value(v) || !parseSize(v, w, h) || w < 16 || h < 16 || w > 16384 || h > 16384)
                return fail("--window takes WxH, each from 16 to 16384 pixels");
            o.windowWidth = w;
            o.windowHeight = h;
        } else if (flag == "--mute") {
            o.mute = true;
        } else if (flag == "--screenshot") {
            if (!value(v) || v.empty() || v == "-") return fail("--screenshot takes a file");
            o.screenshotPath = v;
        } else if (flag == "--gpu") {
            if (!value(v) || (v != "auto" && v != "gl" && v != "cpu"))
                return fail("--gpu takes auto, gl or cpu");
            o.gpu = v;
        } else if (flag == "--stats") {
            o.stats = true;
        } else if (flag == "--fullscreen") {
            o.fullscreen = true;
        } else if (flag == "--verbose") {
            o.verbose = true;
        } else if (flag == "--unpaced") {
            o.unpaced = true;
        } else if (flag == "--version") {
            o.version = true;
        } else if (flag == "--sdk") {
            const size_t eq = value(v) ? v.find('=') : std::string::npos;
            if (eq == std::string::npos || eq == 0) return fail("--sdk takes NAME=VALUE");
            std::string name = v.substr(0, eq), setting = v.substr(eq + 1);
            if (std::string problem = lv::sdk::checkOption(name, setting); !problem.empty())
                return fail("--sdk: " + problem);
            o.sdkOptions.emplace_back(std::move(name), std::move(setting));
        } else if (flag == "--network") {
            if (!value(v) || (v != "on" && v != "off")) return fail("--network takes on or off");
            o.offline = v == "off";
        } else if (flag == "--start-timer") {
            if (!value(v) || (v != "on" && v != "off")) return fail("--start-timer takes on or off");
            o.startTimer = v == "on";
        } else if (flag == "--device-time") {
            std::int64_t n;
            if (!value(v) || !parseNumber(v, n) || n < 0 || n > 253402300799)
                return fail("--device-time takes seconds since 1970, from 0 to 253402300799");
            o.deviceTime = n;
        } else {
            return fail("unknown option " + flag);
        }
    }
    if (o.autoplay && !o.scriptPath.empty()) return fail("--autoplay and --script cannot be combined");
    if (o.frames && o.seconds) return fail("--frames and --seconds cannot be combined");
    return result;
}

} // namespace app
