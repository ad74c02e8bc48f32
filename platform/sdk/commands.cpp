// The services' script commands: the hub's own (network, sdk, device-clock) and each service's, as
// its row names them.
#include <cmath>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/text.h"
#include "platform/sdk/hub.h"

namespace lv::sdk {

namespace {

// While empty, commands run without being recorded.
std::function<void(const std::string&)> commandRecorder;

constexpr double MaxDeviceTime = 253402300799.0; // 9999-12-31
// A hundred years of 365 days, 3153600000 seconds; the error text in parse repeats the number, so
// change both together.
constexpr double MaxClockStep = 100.0 * 365 * 86400;

// The parsed form of a command line: empty error when it is one.
struct Parsed {
    std::string error;
    // Views into the line given to parse, not copies: that text must outlive this object.
    std::vector<std::string_view> words;
    std::string value;                // of "sdk NAME VALUE": the rest of the line after the name
    const Command* command = nullptr; // a service's command
};

// The first match in the order of services() wins when two rows share a word. The hub's own words
// are compared before this is called, so a service cannot take them over.
const Command* serviceCommand(std::string_view word) {
    for (const Service* service : services())
        for (const Command& command : service->commands)
            if (word == command.word) return &command;
    return nullptr;
}

Parsed parse(std::string_view line) {
    Parsed p;
    p.words = text::words(line);
    const auto& w = p.words;
    if (w.empty()) {
        p.error = "empty command";
        return p;
    }
    if (w[0] == "network") {
        if (w.size() != 2 || (w[1] != "on" && w[1] != "off")) p.error = "network takes on or off";
    } else if (w[0] == "sdk") {
        if (w.size() < 3) {
            p.error = "sdk takes an option's name and a value";
            return p;
        }
        // The value is the rest of the line, so that a text may hold spaces.
        const std::string_view rest =
            text::trim(line.substr(static_cast<size_t>(w[1].data() + w[1].size() - line.data())));
        // Cut from the original line just after the name, so spaces inside the value survive: for
        // "sdk NAME a  b" the rest is "a  b" with both spaces, which joining the words again would
        // lose.
        p.value = text::unquote(rest);
        p.error = checkOption(w[1], p.value);
    } else if (w[0] == "device-clock") {
        double s = 0;
        if (w.size() != 3 || (w[1] != "set" && w[1] != "advance") || !text::parseNumber(w[2], s))
            p.error = "device-clock takes set S or advance S";
        else if (w[1] == "set" && (s < 0 || s > MaxDeviceTime))
            p.error = "device-clock set takes seconds since 1970, from 0 to 253402300799";
        else if (w[1] == "advance" && std::abs(s) > MaxClockStep)
            p.error = "device-clock advance takes seconds within 3153600000";
    } else if ((p.command = serviceCommand(w[0]))) {
        // False here, true in runCommand. checkCommand gets only as far as this call, so a handler
        // must leave its effects to the call with true.
        p.error = p.command->handle(w, false);
    } else {
        p.error = "not a service command";
    }
    return p;
}

} // namespace

bool isCommand(std::string_view word) {
    return word == "network" || word == "sdk" || word == "device-clock" || serviceCommand(word);
}

std::string checkCommand(std::string_view line) {
    return parse(line).error;
}

// Parses first and returns any error before anything changes. The result is empty on success, and
// only a command that succeeded reaches the recorder.
std::string runCommand(std::string_view line) {
    Parsed p = parse(line);
    if (!p.error.empty()) return p.error;
    const auto& w = p.words;
    std::string error;
    if (w[0] == "network") {
        // Needed only to run: checkCommand accepts "network on" without an engine.
        Engine* engine = Engine::current();
        if (!engine) return "no engine is running";
        const bool on = w[1] == "on";
        engine->setReachability(on ? NetworkReachability::ViaLocalArea : NetworkReachability::NotReachable);
        Log::info(on ? "Network: reachable" : "Network: not reachable");
    } else if (w[0] == "sdk") {
        error = setOption(w[1], p.value);
    } else if (w[0] == "device-clock") {
        double s = 0;
        // The result can be ignored because parse has already accepted this same word as a number.
        text::parseNumber(w[2], s);
        if (w[1] == "set")
            DeviceClock::set(s);
        else
            DeviceClock::advance(s);
    } else {
        error = p.command->handle(w, true);
    }
    if (!error.empty()) return error;
    if (commandRecorder) {
        std::string line;
        // Rebuilds the line with single spaces. For sdk only the first two words are taken, then
        // the value in quotes: "sdk  NAME   a b" is recorded as sdk NAME "a b".
        for (size_t i = 0; i < w.size() && (w[0] != "sdk" || i < 2); ++i)
            line += (i ? " " : "") + std::string(w[i]);
        if (w[0] == "sdk") line += " \"" + p.value + "\"";
        commandRecorder(line);
    }
    return "";
}

void setCommandRecorder(std::function<void(const std::string&)> recorder) {
    commandRecorder = std::move(recorder);
}

} // namespace lv::sdk
