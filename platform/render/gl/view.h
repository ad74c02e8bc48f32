// The game's picture: the scene and its UI drawn into the largest rectangle of the target that has
// the engine screen's shape (bars fill the rest).
#pragma once

#include <string>

#include "platform/core/engine.h"
#include "platform/render/gl/scene_renderer.h"
#include "platform/render/gl/ui_renderer.h"

namespace lv::gl {

struct Viewport {
    int x = 0, y = 0, width = 0, height = 0;
};

// The rectangle of a width x height target that shows a screen of screenWidth x screenHeight.
Viewport fitScreen(int screenWidth, int screenHeight, int width, int height);

class View {
public:
    bool init(std::string& error);
    View() { scene_.setTimer(&timer_); }
    // Draws into the bound framebuffer of width x height; returns where the picture is.
    Viewport draw(Engine& engine, int width, int height);
    // The passes' times, once timing is enabled on it.
    PassTimer& timer() { return timer_; }

private:
    PassTimer timer_;
    SceneRenderer scene_;
    UiRenderer ui_;
};

} // namespace lv::gl
