// Scripts: one command a line, "#" starts a comment, blank lines are skipped.
//
//   wait S                 run frames for S seconds at the fixed step
//   frames N               run N frames
//   touch down X Y         screen pixels, origin bottom left
//   touch move X Y
//   touch up
//   key down NAME          Escape, P, R, W A S D, Up Down Left Right, Tab, Enter, Space, Shift,
//   key up NAME            A..Z, 0..9 ...
//   pad connect            the gamepad that plays is connected, or disconnected (its stick and
//   pad disconnect         buttons let go)
//   pad stick X Y          its left stick, each axis -1..1, y up
//   pad button NAME down|up   A, B, Start, Up, Down, Left, Right
//   press NAME             click the active, interactable button on the object named NAME, else
//                          the immediate-mode control labelled NAME (in the next frame); not one
//                          under a modal panel or a full-screen ad, which a player cannot reach
//   call Class.operation [ARG]   a named operation; ARG a number, a text or the name of an object
//   drive-to X Z           steer the joystick until the mower is within 0.5 of (X, Z), at most 30 s
//   dump                   event "dump": scene, saved progress, labels, sliders, images, panels
//   object NAME            event "object": exists, active, position, tag
//   tagged TAG             event "tagged": name and position of every active object with the tag
//   background on|off      the app goes to the background or comes back (as the window's minimise
//                          does); the game is suspended there and a wait passes device-clock time only
//   pause on|off           the game pauses or resumes (as the window's focus loss and a click do)
//   press, call, drive-to and wait-scene while the game is suspended are errors
//   screenshot FILE        the current frame as a PNG
//   network off|on, ad finish|close|click, ad banner open|close, sdk NAME VALUE,
//   device-clock set|advance S   the outside services' commands (platform/sdk/sdk.h); recorded
//
// Input commands are queued for the next frame. The whole script is read before any frame runs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/session.h"
#include "platform/core/input.h"

namespace app {

struct ScriptCommand {
    enum class Kind {
        Wait,
        Frames,
        TouchDown,
        TouchMove,
        TouchUp,
        KeyDown,
        KeyUp,
        PadConnect,
        PadDisconnect,
        PadStick,
        PadButton,
        Press,
        Call,
        DriveTo,
        Dump,
        Object,
        Tagged,
        Background,
        Pause,
        Screenshot,
        Service,
        WaitScene,
        View,
        ViewPoint
    };
    Kind kind = Kind::Wait;
    int line = 0;
    double x = 0, y = 0;    // seconds of wait; position of a touch or of drive-to (x, z)
    double z = 0;           // of a view point (x, y, z)
    std::int64_t count = 0; // frames; the build index of wait-scene
    lv::Key key = lv::Key::Escape;
    lv::PadButton button = lv::PadButton::A; // of pad button; x is 1 for down, 0 for up
    std::string name;     // button, action, object, tag or file; the whole line of a service command
    std::string argument; // of call, as written (quotes removed); empty for none
};

struct ScriptParse {
    std::vector<ScriptCommand> commands;
    std::string error; // "script:<line>: <message>", empty when the script is good
};

// Limits of a script: a line of at most MaxScriptLine bytes, a script of at most MaxScriptBytes.
inline constexpr std::size_t MaxScriptLine = 4096;
inline constexpr std::size_t MaxScriptBytes = 32 << 20;

// Reads a script file, or stdin for "-", within the limits; empty on success, else the error, which
// names the file and the cause ("script:<line>: ..." for a line too long).
std::string readScript(const std::string& path, std::string& text);
ScriptParse parseScript(std::string_view text);
bool hasScreenshot(const std::vector<ScriptCommand>& commands);

inline constexpr double kDriveLimitSeconds = 30;
inline constexpr double kSceneWaitSeconds = 60; // wait-scene's limit, in game time

// Clicks the active, interactable button named name, else queues a click on the immediate-mode
// control labelled name for the next frame; empty, or why it could not (a shown modal panel or
// full-screen ad over it takes a player's press there: ui::coveredBy).
std::string press(Session& session, const std::string& name);

// Runs the commands in order; stops early if the game quits. Returns an empty text, or the error of
// the command that could not run, as "script:<line>: <message>".
std::string runScript(Session& session, const std::vector<ScriptCommand>& commands);

} // namespace app
