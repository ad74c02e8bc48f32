/*
 * Turns the text of a script into a list of commands and then plays that list against a running
 * Session. Text goes from readScript to parseScript, which has parseCommand check the form of each
 * line and fill a ScriptCommand, and runScript then carries the commands out in order. Errors
 * travel as returned strings: an empty one means success, and lineError puts the line number in
 * front of the rest. Some checks must wait for the run, such as whether an object exists or a pad
 * is connected, so runScript can still stop at a line that parsed well. Frames pass only through
 * Session::step, directly or by way of helpers such as driveTo, so a command that steps nothing
 * acts between two frames.
 */
#include "app/script.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "app/autopilot/steering.h"
#include "app/inspect.h"
#include "platform/core/actions.h"
#include "platform/core/compat.h"
#include "platform/core/events.h"
#include "platform/core/text.h"
#include "platform/sdk/sdk.h"
#include "platform/ui/focus.h"
#include "platform/ui/immediate.h"
#include "platform/ui/ui.h"

namespace app {

namespace {

using Kind = ScriptCommand::Kind;

constexpr double MaxSeconds = 1e6;             // a wait of up to about eleven days of game time
constexpr std::int64_t MaxFrames = 1000000000; // and frames at most
constexpr double MaxCoordinate = 1e6;          // pixels or world units

using lv::text::nextWord;
using lv::text::trim;
using lv::text::unquote;
using lv::text::words;

// A number a script writes: a leading '+' is taken.
bool readNumber(std::string_view text, double& out) {
    return lv::text::parseNumber(text, out, lv::text::Plus::Allowed);
}

// Refuses negative counts only; each caller sets its own upper limit, 1000000 for wait-scene and
// MaxFrames for frames.
bool readCount(std::string_view text, std::int64_t& out) {
    return lv::text::parseNumber(text, out) && out >= 0;
}

// Text as an error line can show it.
std::string printable(std::string_view s) {
    return lv::Log::excerpt(s);
}

// Exactly one dot, with text on both sides: "Shop.open" passes, while ".open", "Shop." and
// "Shop.open.now" do not. This checks the form alone; whether the action exists is asked
// separately.
bool isActionName(std::string_view name) {
    size_t dot = name.find('.');
    return dot != std::string_view::npos && dot > 0 && dot + 1 < name.size() &&
           name.find('.', dot + 1) == std::string_view::npos;
}

// Checks an argument against what a known action takes; empty when it fits.
std::string argumentProblem(const std::string& action, lv::ActionArg::Kind kind, const std::string& arg) {
    double number;
    switch (kind) {
    case lv::ActionArg::Kind::None:
        return arg.empty() ? "" : printable(action) + " takes no argument";
    case lv::ActionArg::Kind::Number:
        // Only the form counts here. The parsed value is dropped, and call() reads the same text
        // again when the command runs.
        return readNumber(arg, number) ? "" : printable(action) + " takes a number";
    case lv::ActionArg::Kind::Text:
        return "";
    case lv::ActionArg::Kind::Object:
        return arg.empty() ? printable(action) + " takes the name of a scene object" : "";
    }
    return "";
}

// Parses the rest of one line after its command word; empty on success, else the message.
std::string parseCommand(std::string_view word, std::string_view rest, ScriptCommand& c) {
    // The same text is used in two ways: args for commands that count their words, and the unsplit
    // rest for names and files, which may hold spaces.
    std::vector<std::string_view> args = words(rest);
    // Takes exactly two numbers after the first `first` words and nothing more. For "touch down 10
    // 20" the arguments are down, 10 and 20, so first is 1 and the size must be 3; drive-to has no
    // subcommand and passes 0.
    auto numbers = [&](size_t first, double& a, double& b) {
        return args.size() == first + 2 && readNumber(args[first], a) && readNumber(args[first + 1], b) &&
               std::abs(a) <= MaxCoordinate && std::abs(b) <= MaxCoordinate;
    };
    if (word == "wait") {
        c.kind = Kind::Wait;
        // The size test comes first in each of these conditions, because args[0] may be read only
        // once it is known to exist.
        if (args.size() != 1 || !readNumber(args[0], c.x) || c.x < 0 || c.x > MaxSeconds)
            return "wait takes a number of seconds from 0 to 1000000";
    } else if (word == "wait-scene") {
        c.kind = Kind::WaitScene;
        if (args.size() != 1 || !readCount(args[0], c.count) || c.count > 1000000)
            return "wait-scene takes a build index";
    } else if (word == "frames") {
        c.kind = Kind::Frames;
        if (args.size() != 1 || !readCount(args[0], c.count) || c.count > MaxFrames)
            return "frames takes a whole number from 0 to 1000000000";
    } else if (word == "touch") {
        // With no arguments, what is empty, matches no subcommand and ends in the usage message,
        // so a bare "touch" needs no test of its own.
        std::string_view what = args.empty() ? "" : args[0];
        if (what == "down" || what == "move") {
            // The kind is set before the arguments are checked. That does no harm, since
            // parseScript drops the command as soon as a message comes back.
            c.kind = what == "down" ? Kind::TouchDown : Kind::TouchMove;
            if (!numbers(1, c.x, c.y))
                return "touch " + std::string(what) + " takes X Y in pixels, each within 1000000";
        } else if (what == "up") {
            c.kind = Kind::TouchUp;
            if (args.size() != 1) return "touch up takes no more arguments";
        } else {
            return "touch takes down X Y, move X Y or up";
        }
    } else if (word == "key") {
        std::string_view what = args.empty() ? "" : args[0];
        if ((what != "down" && what != "up") || args.size() != 2) return "key takes down NAME or up NAME";
        c.kind = what == "down" ? Kind::KeyDown : Kind::KeyUp;
        std::optional<lv::Key> key = lv::keyFromName(args[1]);
        // Names are looked up while parsing, so a misspelt key is reported before the first frame
        // runs. Pad buttons are treated the same way.
        if (!key) return "unknown key \"" + printable(args[1]) + "\"";
        c.key = *key;
    } else if (word == "pad") {
        std::string_view what = args.empty() ? "" : args[0];
        if (what == "connect" || what == "disconnect") {
            c.kind = what == "connect" ? Kind::PadConnect : Kind::PadDisconnect;
            if (args.size() != 1) return "pad " + std::string(what) + " takes no more arguments";
        } else if (what == "stick") {
            c.kind = Kind::PadStick;
            // numbers() lets values through up to MaxCoordinate, so the stick's narrower range
            // needs its own test.
            if (!numbers(1, c.x, c.y) || std::abs(c.x) > 1 || std::abs(c.y) > 1)
                return "pad stick takes X Y, each from -1 to 1";
        } else if (what == "button") {
            c.kind = Kind::PadButton;
            if (args.size() != 3 || (args[2] != "down" && args[2] != "up"))
                return "pad button takes NAME down or NAME up";
            std::optional<lv::PadButton> button = lv::padButtonFromName(args[1]);
            if (!button)
                return "unknown pad button \"" + printable(args[1]) +
                       "\" (A, B, Start, Up, Down, Left, Right)";
            c.button = *button;
            c.x = args[2] == "down" ? 1 : 0;
        } else {
            return "pad takes connect, disconnect, stick X Y or button NAME down|up";
        }
    } else if (word == "press") {
        c.kind = Kind::Press;
        c.name = unquote(rest);
        if (c.name.empty()) return "press takes the name of a button";
    } else if (word == "call") {
        c.kind = Kind::Call;
        // nextWord takes the action name off the front of rest, so what remains for the next line
        // is the argument alone. The order of the two lines matters.
        c.name = std::string(nextWord(rest));
        c.argument = unquote(rest);
        if (!isActionName(c.name)) return "call takes Class.operation and an optional argument";
        // Actions the scenes define while they load are checked when the command runs.
        if (lv::Actions::exists(c.name))
            if (std::string problem = argumentProblem(c.name, lv::Actions::argumentOf(c.name), c.argument);
                !problem.empty())
                return problem;
    } else if (word == "drive-to") {
        c.kind = Kind::DriveTo;
        if (!numbers(0, c.x, c.y)) return "drive-to takes X Z in world units, each within 1000000";
    } else if (word == "dump") {
        c.kind = Kind::Dump;
        if (!args.empty()) return "dump takes no argument";
    } else if (word == "object" || word == "tagged") {
        c.kind = word == "object" ? Kind::Object : Kind::Tagged;
        c.name = unquote(rest);
        if (c.name.empty())
            return word == "object" ? "object takes the name of an object" : "tagged takes a tag";
    } else if (word == "view") {
        // view NAME, or view X Y Z: three numbers are a world point.
        double x, y, z;
        // All three words must be numbers for this to be a point. "view 1 2 3" is one, while "view
        // 1 2" and "view Gate 2 3" fall through and name an object.
        if (args.size() == 3 && readNumber(args[0], x) && readNumber(args[1], y) && readNumber(args[2], z)) {
            // Three numbers out of range are an error; they are not tried as an object's name.
            if (std::abs(x) > MaxCoordinate || std::abs(y) > MaxCoordinate || std::abs(z) > MaxCoordinate)
                return "view X Y Z takes world units, each within 1000000";
            c.kind = Kind::ViewPoint;
            c.x = x;
            c.y = y;
            c.z = z;
        } else {
            c.kind = Kind::View;
            c.name = unquote(rest);
            if (c.name.empty()) return "view takes the name of an object or X Y Z";
        }
    } else if (word == "background" || word == "pause") {
        c.kind = word == "pause" ? Kind::Pause : Kind::Background;
        if (args.size() != 1 || (args[0] != "on" && args[0] != "off"))
            return std::string(word) + " takes on or off";
        // The switch travels in x as 1 or 0, and runScript reads it back as c.x != 0.
        c.x = args[0] == "on" ? 1 : 0;
    } else if (word == "screenshot") {
        c.kind = Kind::Screenshot;
        c.name = unquote(rest);
        if (c.name.empty()) return "screenshot takes a file";
    } else if (lv::sdk::isCommand(word)) {
        c.kind = Kind::Service;
        // The command is put together again as one line, because the services parse it themselves:
        // checkCommand judges this text now and runCommand gets the same text later. This branch
        // comes last, so a word handled above never reaches the services.
        c.name = std::string(word) + " " + std::string(rest);
        return lv::sdk::checkCommand(c.name);
    } else {
        return "unknown command \"" + printable(word) + "\"";
    }
    return "";
}

std::string lineError(int line, const std::string& message) {
    return fmt::format("script:{}: {}", line, message);
}

// Sends an answer; without a listener it goes to stdout, so a script run by hand shows it.
void answer(const char* kind, const nlohmann::ordered_json& fields) {
    if (lv::Events::active()) {
        lv::Events::emit(kind, fields);
        return;
    }
    // "kind" goes in first and the ordered object keeps that order, so each printed line starts
    // with it.
    nlohmann::ordered_json line{{"kind", kind}};
    for (auto it = fields.begin(); it != fields.end(); ++it)
        line[it.key()] = it.value();
    // Indent -1 keeps the answer on one line. The replace handler puts a substitute character
    // where a string is not valid UTF-8; the default handler would throw.
    std::printf("%s\n", line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    // Flushed after each answer, so a reader on a pipe sees it while the script is still running.
    std::fflush(stdout);
}

// Asks before every frame whether the run is ending, so a long wait stops early when the game
// quits. A count of 0 steps nothing.
void runFrames(Session& session, std::int64_t frames) {
    for (std::int64_t i = 0; i < frames && !session.quitting(); ++i)
        session.step();
}

// Runs one named action; empty on success. The existence and argument checks are made again
// although parsing may have made them, because an action defined by a loading scene was unknown
// then and passed unchecked.
std::string call(Session& session, const ScriptCommand& c) {
    if (!lv::Actions::exists(c.name)) return "unknown action " + printable(c.name);
    lv::ActionArg arg;
    arg.kind = lv::Actions::argumentOf(c.name);
    if (std::string problem = argumentProblem(c.name, arg.kind, c.argument); !problem.empty()) return problem;
    switch (arg.kind) {
    case lv::ActionArg::Kind::None:
        break;
    case lv::ActionArg::Kind::Number:
        // The result can be ignored: argumentProblem has just read the same text as a number.
        readNumber(c.argument, arg.number);
        break;
    case lv::ActionArg::Kind::Text:
        arg.text = c.argument;
        break;
    case lv::ActionArg::Kind::Object:
        arg.text = c.argument;
        // The name is looked up at the moment of the call, so it refers to the objects that exist
        // after all earlier commands have run.
        arg.object = findAnyObject(session.engine(), c.argument);
        if (!arg.object) return "no object named \"" + printable(c.argument) + "\" in the scene";
        break;
    }
    std::string error;
    session.engine().guarded(c.name, [&] { error = lv::Actions::run(c.name, arg); });
    return error.empty() ? "" : printable(c.name) + ": " + error;
}

} // namespace

// Reads in pieces of up to 64 KiB and checks both limits after each one, so endless input is
// refused early and is not first gathered in memory. At most one piece more than MaxScriptBytes is
// ever held.
std::string readScript(const std::string& path, std::string& text) {
    // A file is named whole (escaped), up to a long path.
    const std::string name =
        path == "-" ? "the script on stdin" : "the script " + lv::Log::excerpt(path, 1024);
    const int fd = path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "cannot read " + name + ": " + std::strerror(errno);
    struct stat info {};
    std::string error;
    // A folder can be opened for reading and would fail only at the first read, so it is caught
    // here with a clearer message. If fstat itself fails, the read below is left to report the
    // trouble.
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) error = "cannot read " + name + ": it is a folder";
    text.clear();
    // Offset in text where the current line begins. It and the line number outlive each read, so a
    // line split between two pieces is still measured whole.
    std::size_t lineStart = 0;
    int line = 1;
    char buffer[65536];
    while (error.empty()) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal interrupted the read before any data came; this is no error, and the read is
        // tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "cannot read " + name + ": " + std::strerror(errno);
            break;
        }
        if (n == 0) break;
        const std::size_t before = text.size();
        text.append(buffer, static_cast<std::size_t>(n));
        // The search starts at the new bytes, since the earlier ones have already been searched
        // for newlines.
        for (std::size_t at = before; at < text.size();) {
            const std::size_t newline = text.find('\n', at);
            const std::size_t end = newline == std::string::npos ? text.size() : newline;
            // The newline is not counted, so a line of exactly MaxScriptLine bytes passes. If one
            // read ends 3000 bytes into a line and the newline comes 2000 bytes later, the length
            // is 5000, over 4096, and the line is refused. An unfinished line is measured too, so
            // one that is already too long fails without waiting for its end.
            if (end - lineStart > MaxScriptLine) {
                error = lineError(line, fmt::format("line longer than {} bytes", MaxScriptLine));
                break;
            }
            if (newline == std::string::npos) break;
            ++line;
            lineStart = at = newline + 1;
        }
        if (error.empty() && text.size() > MaxScriptBytes)
            error = fmt::format("{} is longer than {} bytes", name, MaxScriptBytes);
    }
    // Stdin belongs to the process and stays open.
    if (fd != STDIN_FILENO) ::close(fd);
    // On failure the caller gets no text at all, so half a script cannot be run by mistake.
    if (!error.empty()) text.clear();
    return error;
}

ScriptParse parseScript(std::string_view text) {
    ScriptParse out;
    // Both limits are tested again here, so text that did not come through readScript has to meet
    // them too.
    if (text.size() > MaxScriptBytes) {
        out.error = fmt::format("the script is longer than {} bytes", MaxScriptBytes);
        return out;
    }
    int line = 0;
    while (!text.empty()) {
        ++line;
        size_t end = text.find('\n');
        // On a last line without a newline, end is npos and substr takes all that is left. A
        // newline at the very end adds no further line.
        std::string_view raw = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Measured before the comment is cut off, as readScript does, so a long comment counts
        // towards the limit.
        if (raw.size() > MaxScriptLine) {
            out.commands.clear();
            out.error = lineError(line, fmt::format("line longer than {} bytes", MaxScriptLine));
            return out;
        }
        // The cut is made before quotes are looked at, so a "#" ends the line even inside a quoted
        // name.
        if (size_t hash = raw.find('#'); hash != std::string_view::npos) raw = raw.substr(0, hash);
        std::string_view rest = trim(raw);
        if (rest.empty()) continue;
        // Takes the command word off rest, leaving parseCommand only the arguments.
        std::string_view word = nextWord(rest);
        ScriptCommand c;
        c.line = line;
        if (std::string message = parseCommand(word, rest, c); !message.empty()) {
            out.commands.clear();
            out.error = lineError(line, message);
            return out;
        }
        out.commands.push_back(std::move(c));
    }
    return out;
}

// Looks only at the parsed commands, so it can be asked before the run. Such a command fails in
// runScript unless the host has set session.screenshot.
bool hasScreenshot(const std::vector<ScriptCommand>& commands) {
    for (const ScriptCommand& c : commands)
        if (c.kind == Kind::Screenshot) return true;
    return false;
}

// Several objects may share the name and each may hold several buttons. Inactive buttons are
// passed over, and the first active one settles the result, whether it is clicked, refuses or is
// covered.
std::string press(Session& session, const std::string& name) {
    bool found = false;
    for (lv::GameObject* o : session.engine().objects()) {
        if (o->name != name) continue;
        for (lv::Button* b : o->getComponents<lv::Button>()) {
            // Remembers that the name belongs to a button even if it is inactive. The answer is
            // then "not active", and an immediate-mode control with the same label is not tried.
            found = true;
            if (!b->isActiveAndEnabled()) continue;
            // refuse() is asked only of a button that is not interactable. When it returns true
            // the press counts as done: the script goes on and runScript records it like a click.
            if (!b->interactable && b->refuse()) return ""; // a refused press, answered
            if (!b->interactable) return "button \"" + printable(name) + "\" is not interactable";
            // A player's press cannot reach it under a modal panel or a full-screen ad; nor can a script's.
            if (std::string over = lv::ui::coveredBy(*o); !over.empty())
                return "button \"" + printable(name) + "\" is under " + over;
            b->click();
            lv::ui::focus::hideRing(session.engine()); // as a player's click does
            return "";
        }
    }
    if (found) return "button \"" + printable(name) + "\" is not active";
    // An immediate-mode control with that label, clicked in the next frame's layout.
    const bool laid = std::any_of(lv::immediate::controls().begin(), lv::immediate::controls().end(),
                                  [&](const lv::immediate::Control& c) { return c.label == name; });
    if (laid) {
        // This test takes no object, unlike coveredBy above: one answer holds for all
        // immediate-mode controls.
        if (std::string over = lv::ui::controlsCoveredBy(); !over.empty())
            return "control \"" + printable(name) + "\" is under " + over;
        lv::immediate::click(name);
        lv::ui::focus::hideRing(session.engine());
        return "";
    }
    return "no button named \"" + printable(name) + "\" in the scene";
}

// Commands between two steps act on the same moment: a touch down followed directly by a touch up
// hands both to the input feed before another frame runs.
std::string runScript(Session& session, const std::vector<ScriptCommand>& commands) {
    const double dt = session.engine().clock().fixedDeltaTime;
    for (const ScriptCommand& c : commands) {
        // Quitting is a normal end: the remaining commands are skipped and the result is empty.
        if (session.quitting()) break;
        std::string error;
        InputFeed& input = session.input();
        // No player reaches a suspended game: the commands that play it are errors there.
        if (const bool plays = c.kind == Kind::Press || c.kind == Kind::Call || c.kind == Kind::DriveTo ||
                               c.kind == Kind::WaitScene;
            plays && !session.suspendedReason().empty())
            return lineError(c.line, session.suspendedReason());
        switch (c.kind) {
        case Kind::Wait:
            // Seconds become whole frames by rounding. With a step of 0.02 s, "wait 1.5" runs 75
            // frames, and "wait 0.005" gives 0.25, which rounds to none.
            runFrames(session, std::llround(c.x / dt));
            break;
        case Kind::Frames:
            runFrames(session, c.count);
            break;
        case Kind::WaitScene: {
            // Frames until the scene is the active one (the start scene's flow, a control's load).
            const std::int64_t limit = std::llround(kSceneWaitSeconds / dt);
            // Counts frames against the limit, which is 3000 with a step of 0.02 s. If the scene
            // is already active, no frame runs.
            std::int64_t ran = 0;
            while (session.engine().activeScene().buildIndex != c.count && ran < limit &&
                   !session.quitting()) {
                session.step();
                ++ran;
            }
            // The loop can end for three reasons, so the scene is compared again: one that became
            // active on the very last frame is a success, and quitting is not a timeout.
            if (session.engine().activeScene().buildIndex != c.count && !session.quitting())
                error = fmt::format("wait-scene: scene {} did not load within {} s", c.count,
                                    static_cast<int>(kSceneWaitSeconds));
            break;
        }
        case Kind::TouchDown:
            input.touchDown({static_cast<float>(c.x), static_cast<float>(c.y)});
            break;
        case Kind::TouchMove:
            input.touchMove({static_cast<float>(c.x), static_cast<float>(c.y)});
            break;
        case Kind::TouchUp:
            input.touchUp();
            break;
        case Kind::KeyDown:
            input.keyDown(c.key);
            break;
        case Kind::KeyUp:
            input.keyUp(c.key);
            break;
        case Kind::PadConnect:
            input.padConnect();
            break;
        case Kind::PadDisconnect:
            // Whether a pad is connected depends on the commands run before, so it can be checked
            // only now. The feed is touched only while error is still empty; the stick and button
            // commands follow the same pattern.
            if (!input.padConnected()) error = "pad disconnect: no pad is connected";
            if (error.empty()) input.padDisconnect();
            break;
        case Kind::PadStick:
            if (!input.padConnected()) error = "pad stick: no pad is connected (pad connect first)";
            if (error.empty()) input.padStick({static_cast<float>(c.x), static_cast<float>(c.y)});
            break;
        case Kind::PadButton:
            if (!input.padConnected()) error = "pad button: no pad is connected (pad connect first)";
            if (error.empty()) input.padButton(c.button, c.x != 0);
            break;
        case Kind::Press:
            error = press(session, c.name);
            // Recorded only after success, so the recording holds no press that failed. Call does
            // the same.
            if (error.empty()) input.recordCommand("press " + c.name);
            break;
        case Kind::Call:
            error = call(session, c);
            if (error.empty())
                input.recordCommand("call " + c.name + (c.argument.empty() ? "" : " " + c.argument));
            break;
        case Kind::DriveTo: {
            DriveResult result;
            // The second component of the target is the world Z that parsing stored in y.
            lv::Vec2 target(static_cast<float>(c.x), static_cast<float>(c.y));
            // Running out of time is not an error: it is noted on stderr and the script goes on.
            // Only text that driveTo leaves in error ends the script, at the check after the
            // switch.
            if (driveTo(session, target, kDriveLimitSeconds, result, error) && !result.arrived &&
                !session.quitting())
                std::fprintf(stderr, "script:%d: drive-to stopped after %g s, %.2f from the point\n", c.line,
                             kDriveLimitSeconds, static_cast<double>(result.distance));
            break;
        }
        case Kind::Dump:
            answer("dump", dumpScene(session.engine()));
            break;
        case Kind::Object:
            // The query commands do not set error, so an answer, whatever it says, does not end
            // the script.
            answer("object", describeObject(session.engine(), c.name));
            break;
        case Kind::Tagged:
            answer("tagged", describeTagged(session.engine(), c.name));
            break;
        case Kind::View:
            answer("view", viewObject(session.engine(), c.name));
            break;
        case Kind::ViewPoint:
            answer("view",
                   viewPoint(session.engine(), lv::Vec3(static_cast<float>(c.x), static_cast<float>(c.y),
                                                        static_cast<float>(c.z))));
            break;
        case Kind::Background:
            // Nothing is recorded here because the Session does so itself, and only when the state
            // changes; a second "background on" adds nothing. The same goes for pause.
            session.setBackground(c.x != 0);
            break;
        case Kind::Pause:
            session.setPaused(c.x != 0);
            break;
        case Kind::Screenshot:
            error = session.screenshot ? session.screenshot(c.name) : "no picture can be drawn in this run";
            break;
        case Kind::Service: // recorded by the services' command recorder
            // parseCommand has already passed this text through checkCommand; an error here comes
            // from carrying it out.
            error = lv::sdk::runCommand(c.name);
            break;
        }
        // The first failing command ends the script, and its line number is added here, so the
        // cases above give only the bare message.
        if (!error.empty()) return lineError(c.line, error);
    }
    return "";
}

} // namespace app
