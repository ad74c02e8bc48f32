// The one way the hosts hand touches, keys and the gamepad to the engine. Every event goes to the engine's
// input queue; while a recording is open it is also written as a script line, after a "frames N" line for the
// frames that ran since the previous event, so that the file replays the same input frame by frame.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/input.h"
#include "platform/math/math.h"

namespace app {

class InputFeed {
public:
    explicit InputFeed(lv::InputState& input) : input_(input) {}
    ~InputFeed() { finishRecording(); }
    InputFeed(const InputFeed&) = delete;
    InputFeed& operator=(const InputFeed&) = delete;

    // Starts writing to file, beginning with the comment lines of header. False with the reason when
    // the file cannot be written.
    bool startRecording(const std::filesystem::path& file, const std::string& header, std::string& error);
    // Writes the frames run since the last event and closes the file.
    void finishRecording();
    bool recording() const { return out_.is_open(); }

    void touchDown(lv::Vec2 position);
    void touchMove(lv::Vec2 position);
    void touchUp();
    void keyDown(lv::Key key);
    void keyUp(lv::Key key);
    // The pad that plays: its stick (each axis -1..1, y up) and buttons count while it is connected.
    void padConnect();
    void padDisconnect();
    void padStick(lv::Vec2 stick);
    void padButton(lv::PadButton button, bool down);
    // As of the events fed so far (the engine latches them with the next frame).
    bool padConnected() const { return padConnected_; }

    // A script command that acts on the scene outside the input queue ("press", "call"), written at
    // its place among the input so that a replay does the same.
    void recordCommand(const std::string& line) { note(line); }

    // Called after each frame: the frame has latched what was queued before it.
    void frameStepped() { ++framesSince_; }

    // A position as the script reads it back to the same float.
    static std::string formatNumber(float value);

private:
    void note(const std::string& line);

    lv::InputState& input_;
    std::ofstream out_;
    std::filesystem::path file_;
    std::int64_t framesSince_ = 0;
    bool failed_ = false;
    bool padConnected_ = false;
};

} // namespace app
