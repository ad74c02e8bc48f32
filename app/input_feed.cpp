/*
 * Passes an input event to the engine's queue first and then to note, which writes it as a script
 * line while a recording is open. frameStepped counts the frames in between, and note turns that
 * count into a line ahead of the next event: three steps and then a touch give "frames 3" and the
 * touch line. Events that arrive between the same two steps get no frames line between them, so a
 * replay feeds them to the same frame.
 */
#include "app/input_feed.h"

#include <cstdio>
#include <sstream>

#include "platform/core/log.h"

namespace app {

std::string InputFeed::formatNumber(float value) {
    char text[32];
    // Nine significant digits are enough for a float to survive the trip to text and back.
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

bool InputFeed::startRecording(const std::filesystem::path& file, const std::string& header,
                               std::string& error) {
    // An earlier recording is ended first, so its trailing frames go to its own file.
    finishRecording();
    out_.open(file, std::ios::out | std::ios::trunc);
    if (!out_) {
        error = "cannot write " + file.string();
        return false;
    }
    file_ = file;
    failed_ = false;
    framesSince_ = 0;
    std::istringstream lines(header);
    for (std::string line; std::getline(lines, line);)
        out_ << "# " << line << "\n";
    return true;
}

void InputFeed::finishRecording() {
    if (!out_.is_open()) return;
    if (framesSince_ > 0) out_ << "frames " << framesSince_ << "\n";
    framesSince_ = 0;
    out_.close();
    // Closing flushes what is still buffered, so a write can fail as late as here; failed_ keeps a
    // failure that note has logged from being logged again.
    if (!out_ && !failed_) lv::Log::error("Recording to " + file_.string() + " failed while writing");
}

void InputFeed::note(const std::string& line) {
    if (!out_.is_open()) return;
    if (framesSince_ > 0) out_ << "frames " << framesSince_ << "\n";
    framesSince_ = 0;
    out_ << line << "\n";
    out_.flush(); // what was played is on disk line by line, should the run be killed
    if (!out_ && !failed_) {
        failed_ = true;
        lv::Log::error("Recording to " + file_.string() + " failed while writing");
    }
}

void InputFeed::touchDown(lv::Vec2 p) {
    input_.pointerDown(p);
    note("touch down " + formatNumber(p.x) + " " + formatNumber(p.y));
}

void InputFeed::touchMove(lv::Vec2 p) {
    input_.pointerMove(p);
    note("touch move " + formatNumber(p.x) + " " + formatNumber(p.y));
}

void InputFeed::touchUp() {
    input_.pointerUp();
    note("touch up");
}

void InputFeed::keyDown(lv::Key key) {
    input_.keyDown(key);
    note("key down " + std::string(lv::keyName(key)));
}

void InputFeed::keyUp(lv::Key key) {
    input_.keyUp(key);
    note("key up " + std::string(lv::keyName(key)));
}

void InputFeed::padConnect() {
    padConnected_ = true;
    input_.padConnect();
    note("pad connect");
}

void InputFeed::padDisconnect() {
    padConnected_ = false;
    input_.padDisconnect();
    note("pad disconnect");
}

void InputFeed::padStick(lv::Vec2 stick) {
    input_.padStick(stick);
    note("pad stick " + formatNumber(stick.x) + " " + formatNumber(stick.y));
}

void InputFeed::padButton(lv::PadButton button, bool down) {
    if (down)
        input_.padButtonDown(button);
    else
        input_.padButtonUp(button);
    note("pad button " + std::string(lv::padButtonName(button)) + (down ? " down" : " up"));
}

} // namespace app
