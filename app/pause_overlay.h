// The "Paused" overlay shown while the game is paused (the window's focus lost): pieces on the UI's
// top layer, added as the pause starts so that they lie over everything, a full-screen ad too, with
// a hint that a click resumes. While shown it takes every press; the host resumes on the click.
#pragma once

#include <vector>

#include "platform/ui/top_layer.h"

namespace app {

class PausedOverlay {
public:
    PausedOverlay() = default;
    ~PausedOverlay() { hide(); }
    PausedOverlay(const PausedOverlay&) = delete;
    PausedOverlay& operator=(const PausedOverlay&) = delete;

    // Shows it over what the top layer holds now, when it is not shown.
    void show();
    void hide();
    bool shown() const { return token_ != 0; }

private:
    int token_ = 0;
};

// The overlay's pieces for a screen of width x height pixels: a dimmed screen, a card, "Paused" and
// "Click to resume".
std::vector<lv::ui::TopPiece> pausedPieces(int width, int height);

} // namespace app
