// Screenshots without a window: a surfaceless EGL context, an offscreen framebuffer of the window's
// size and the same renderer as the window. Nothing is drawn but the screenshots.
#include <cstdio>

#include <epoxy/gl.h>

#include "app/presenter.h"
#include "platform/render/gl/context.h"
#include "platform/render/gl/view.h"

namespace app {

namespace {

// open builds the context, the framebuffer and the view in that order, each needing the one
// before; attach then hooks the session, which calls back for frame times and screenshots.
class Offscreen final : public Presenter {
public:
    ~Offscreen() override {
        // The view goes before the framebuffer, and both while the context still exists, since
        // their GL objects live in it.
        view_.reset();
        target_.reset();
    }

    bool open(const Options& options, std::string& error) {
        context_ = std::make_unique<lv::gl::HeadlessContext>();
        if (!context_->create(error)) {
            context_.reset();
            error = "cannot draw without a window: " + error;
            return false;
        }
        // A window size of 0 counts as not given, and the screen size is used in its place.
        const int width = options.windowWidth ? options.windowWidth : options.screenWidth;
        const int height = options.windowHeight ? options.windowHeight : options.screenHeight;
        target_ = std::make_unique<lv::gl::Framebuffer>();
        if (!target_->create(width, height, error)) return false;
        view_ = startView(options, stats_, error);
        if (!view_) return false;
        return true;
    }

    void attach(Session& session) override {
        session_ = &session;
        // Each call ends one step's time and starts the next one's; the first is started at the
        // end of attach. Both hooks capture this, so the presenter must live as long as the
        // session may call them.
        session.afterStep = [this] {
            stats_.stepFinished();
            stats_.stepStarted();
        };
        session.screenshot = [this](const std::string& file) { return screenshot(file); };
        stats_.stepStarted();
    }

    const FrameStats& stats() const override { return stats_; }

private:
    std::string screenshot(const std::string& file) {
        stats_.drawStarted();
        target_->bind();
        const lv::gl::Viewport v = view_->draw(session_->engine(), target_->width(), target_->height());
        // Reads back only the viewport that draw returned, so the PNG has the picture's size,
        // which can be less than the framebuffer's.
        std::vector<std::uint8_t> pixels = lv::gl::readPixels(v.x, v.y, v.width, v.height);
        stats_.drawFinished();
        std::string error;
        if (!lv::gl::writePng(file, v.width, v.height, pixels, error)) return error;
        return "";
    }

    std::unique_ptr<lv::gl::HeadlessContext> context_;
    std::unique_ptr<lv::gl::Framebuffer> target_;
    std::unique_ptr<lv::gl::View> view_;
    // Null until attach, which sets it before it installs the screenshot hook that uses it.
    Session* session_ = nullptr;
    FrameStats stats_;
};

} // namespace

std::unique_ptr<Presenter> openOffscreen(const Options& options, std::string& error) {
    auto offscreen = std::make_unique<Offscreen>();
    if (!offscreen->open(options, error)) return nullptr;
    return offscreen;
}

} // namespace app
