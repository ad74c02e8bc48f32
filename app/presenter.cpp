/*
 * Creates the renderer and, for --stats, links its pass timer to the frame statistics.
 */
#include "app/presenter.h"

#include "platform/render/gl/view.h"

namespace app {

std::unique_ptr<lv::gl::View> startView(const Options& options, FrameStats& stats, std::string& error) {
    auto view = std::make_unique<lv::gl::View>();
    if (!view->init(error)) {
        error = "the renderer cannot start: " + error;
        return nullptr;
    }
    if (options.stats) {
        view->timer().enable();
        // A borrowed pointer into the returned view, valid only while that view lives.
        stats.passes = &view->timer();
    }
    return view;
}

} // namespace app
