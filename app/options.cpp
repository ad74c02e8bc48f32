#include "app/options.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <map>

namespace app {

namespace {

template <class T> bool parseNumber(const std::string& text, T& out) {
    const char* first = text.data();
    const char* last = first + text.size();
    auto [ptr, ec] = std::from_chars(first, last, out);
    return ec == std::errc() && ptr == last && !text.empty();
}

bool parseSize(const std::string& text, int& w, int& h) {
    size_t x = text.find('x');
    if (x == std::string::npos) return false;
    return parseNumber(text.substr(0, x), w) && parseNumber(text.substr(x + 1), h);
}

} // namespace

const char* usage() {
    return "usage: lawnvale [--headless] [options]\n"
           "  --headless         run the simulation without a window\n"
           "  --frames N         run N frames, then exit\n"
           "  --seconds S        run S seconds of game time, then exit\n"
           "  --scene N          start in the scene with build index N (default 0)\n"
           "  --seed N           seed of the random generator (default 1)\n"
           "  --dt S             fixed frame step in seconds, 0 < S <= 1 (default 1/60)\n"
           "  --screen WxH       screen size in pixels (default 540x960)\n"
           "  --data-dir DIR     folder of the saved progress (default: the user's data folder)\n"
           "  --help             show this text\n"
           "Without --frames or --seconds the headless host runs 10 seconds of game time.\n";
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
            if (!value(v) || !parseNumber(v, n) || n < 0) return fail("--frames takes a whole number >= 0");
            o.frames = n;
        } else if (flag == "--seconds") {
            double s;
            if (!value(v) || !parseNumber(v, s) || !std::isfinite(s) || s < 0)
                return fail("--seconds takes a number of seconds >= 0");
            o.seconds = s;
        } else if (flag == "--scene") {
            int n;
            if (!value(v) || !parseNumber(v, n) || n < 0) return fail("--scene takes a build index >= 0");
            o.scene = n;
        } else if (flag == "--seed") {
            std::uint64_t n;
            if (!value(v) || !parseNumber(v, n)) return fail("--seed takes a whole number >= 0");
            o.seed = n;
        } else if (flag == "--dt") {
            double s;
            if (!value(v) || !parseNumber(v, s) || !std::isfinite(s) || s <= 0 || s > 1)
                return fail("--dt takes a frame step in seconds, above 0 and at most 1");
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
        } else {
            return fail("unknown option " + flag);
        }
    }
    return result;
}

} // namespace app
