/*
 * Scales the engine's screen by a single factor to fit the target, paints the target black if bars
 * will show, then passes the picture's rectangle first to the scene and then to the UI, timing the
 * two passes as one frame.
 */
#include "platform/render/gl/view.h"

#include <algorithm>
#include <cmath>

#include "platform/render/gl/gl_api.h"

namespace lv::gl {

Viewport fitScreen(int screenWidth, int screenHeight, int width, int height) {
    Viewport v;
    // The smaller scale wins, so neither side overflows: a 320 x 200 screen in a 1000 x 500 target
    // has scales 3.125 and 2.5, which gives 800 x 500 at x = 100, y = 0.
    const double sx = static_cast<double>(width) / std::max(screenWidth, 1);
    const double sy = static_cast<double>(height) / std::max(screenHeight, 1);
    const double scale = std::min(sx, sy);
    v.width = std::max(1, static_cast<int>(std::lround(screenWidth * scale)));
    v.height = std::max(1, static_cast<int>(std::lround(screenHeight * scale)));
    v.x = (width - v.width) / 2;
    v.y = (height - v.height) / 2;
    return v;
}

bool View::init(std::string& error) {
    return scene_.init(error) && ui_.init(error);
}

Viewport View::draw(Engine& engine, int width, int height) {
    const Viewport v = fitScreen(engine.screenWidth(), engine.screenHeight(), width, height);
    timer_.beginFrame();
    // The bars round the picture; the scene clears the picture's own rectangle.
    if (v.x > 0 || v.y > 0 || v.width < width || v.height < height) {
        glViewport(0, 0, width, height);
        // glClear obeys the scissor test, so one left on would keep part of the bars unpainted.
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    scene_.draw(engine, v.x, v.y, v.width, v.height);
    ui_.draw(engine, v.x, v.y, v.width, v.height);
    timer_.endOf(PassTimer::Ui);
    timer_.endFrame();
    return v;
}

} // namespace lv::gl
