// The browser host: the page's canvas with a WebGL2 context, the renderer, the mixer, the mouse and
// touches as the player's finger, the keys, and the fixed step run from the browser's animation loop
// (emscripten_set_main_loop: the page's thread never blocks while a player plays).
//
// Pacing: each animation frame runs the steps that are due since the loop started, at most MaxSteps
// of them (a page far behind starts its clock again), then draws once. A scripted run (the page's
// ?script=) runs whole at once as the headless host does, and draws its last frame.
//
// Input (only when no script or autopilot plays): the left button and the first touch are the
// finger, in the engine's screen pixels (app/pointer.h); a press on a button clicks it and does not
// reach the joystick. The first press also starts the sound, as browsers want. The page hidden sends
// the app to the background ("background on"), shown it comes back. The page losing the focus (the
// window's blur) pauses the game ("pause on") under the "Paused" overlay, as the desktop window's
// focus loss does; a press (or Enter or Space) resumes it ("pause off") and goes no further.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstring>
#include <string>

#include <fmt/format.h>

#include "app/headless.h"
#include "app/pointer.h"
#include "app/presenter.h"
#include "platform/audio/mixer.h"
#include "platform/core/log.h"
#include "platform/render/gl/context.h"
#include "platform/render/gl/gl_api.h"
#include "platform/render/gl/view.h"

namespace app {

namespace {

constexpr const char* Canvas = "#canvas";
constexpr int MaxSteps = 4;        // steps at most in one animation frame
constexpr double FarBehind = 0.25; // seconds

double seconds() {
    return emscripten_get_now() / 1000.0;
}

std::optional<lv::Key> keyOf(const char* key) {
    const std::string k = key;
    if (k.size() == 1) {
        const char c = k[0];
        if (c >= 'a' && c <= 'z') return static_cast<lv::Key>(static_cast<int>(lv::Key::A) + (c - 'a'));
        if (c >= 'A' && c <= 'Z') return static_cast<lv::Key>(static_cast<int>(lv::Key::A) + (c - 'A'));
        if (c >= '0' && c <= '9') return static_cast<lv::Key>(static_cast<int>(lv::Key::Num0) + (c - '0'));
        if (c == ' ') return lv::Key::Space;
    }
    if (k == "Escape") return lv::Key::Escape;
    if (k == "Enter") return lv::Key::Enter;
    if (k == "Backspace") return lv::Key::Backspace;
    if (k == "Tab") return lv::Key::Tab;
    if (k == "ArrowUp") return lv::Key::Up;
    if (k == "ArrowDown") return lv::Key::Down;
    if (k == "ArrowLeft") return lv::Key::Left;
    if (k == "ArrowRight") return lv::Key::Right;
    return std::nullopt;
}

class Page;
Page* thePage = nullptr; // the one page of the process, for the browser's callbacks

class Page final : public Presenter {
public:
    explicit Page(const Options& options)
        : interactive_(options.scriptPath.empty() && !options.autoplay), muted_(options.mute),
          dt_(options.dt) {}

    // The page lives as long as its process: its context keeps the last picture shown.
    ~Page() override {
        if (thePage == this) thePage = nullptr;
        mixer_.close();
    }

    bool open(const Options& options, std::string& error) {
        EmscriptenWebGLContextAttributes attributes;
        emscripten_webgl_init_context_attributes(&attributes);
        attributes.majorVersion = 2;
        attributes.minorVersion = 0;
        attributes.alpha = EM_FALSE;
        attributes.depth = EM_TRUE;
        attributes.stencil = EM_TRUE;
        attributes.antialias = EM_FALSE;
        attributes.preserveDrawingBuffer = EM_TRUE; // the last picture stays for a screenshot
        context_ = emscripten_webgl_create_context(Canvas, &attributes);
        if (context_ <= 0) {
            error = "cannot make a WebGL2 context on the page's canvas";
            return false;
        }
        emscripten_webgl_make_context_current(context_);
        int width = 0, height = 0;
        emscripten_get_canvas_element_size(Canvas, &width, &height);
        lv::Log::info(fmt::format("Page: canvas {}x{}, {}", width, height, lv::gl::contextDescription()));
        view_ = startView(options, stats_, error);
        if (!view_) return false;
        thePage = this;
        if (interactive_) listen();
        return true;
    }

    void attach(Session& session) override {
        session_ = &session;
        session.afterStep = [this] { afterStep(); };
        stats_.stepStarted();
    }

    // A scripted run shows its last frame.
    void detach(Session& session) override {
        if (!interactive_) draw();
        Presenter::detach(session);
    }

    bool playsUntilClosed() const override { return interactive_; }
    const FrameStats& stats() const override { return stats_; }

    // One animation frame: the steps due, then the picture.
    void frame() {
        const double now = seconds();
        if (base_ < 0 || now > base_ + static_cast<double>(steps_) * dt_ + FarBehind) {
            base_ = now - dt_;
            steps_ = 0;
        }
        int ran = 0;
        while (base_ + static_cast<double>(steps_ + 1) * dt_ <= now && ran < MaxSteps &&
               !session_->quitting()) {
            session_->step();
            ++steps_;
            ++ran;
        }
        if (session_->quitting()) {
            emscripten_cancel_main_loop();
            return;
        }
        stats_.drawStarted();
        draw();
        stats_.drawFinished();
        ++framesDrawn_;
    }

    enum class Suspension { Background, Pause };
    void suspend(Suspension kind, bool on) {
        if (!session_ || !interactive_) return;
        if (kind == Suspension::Background)
            session_->setBackground(on);
        else
            session_->setPaused(on);
        // The engine has lifted the finger: the button or touch still held is no longer it.
        if (session_->engine().suspended()) {
            touching_ = false;
            touchId_ = -1;
        }
        if (mixer_.isOpen()) mixer_.setPaused(muted_ || session_->engine().suspended());
    }

    long framesDrawn() const { return framesDrawn_; }

private:
    void afterStep() {
        stats_.stepFinished();
        if (mixer_.isOpen()) {
            mixer_.update();
            mixer_.setPaused(muted_ || session_->engine().suspended());
        }
        stats_.stepStarted();
    }

    void draw() {
        int width = 1, height = 1;
        emscripten_get_canvas_element_size(Canvas, &width, &height);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        view_->draw(session_->engine(), std::max(1, width), std::max(1, height));
    }

    // A point of the canvas (CSS pixels, origin top left) in the engine's screen pixels.
    lv::Vec2 toScreen(double x, double y) {
        double cssWidth = 1, cssHeight = 1;
        emscripten_get_element_css_size(Canvas, &cssWidth, &cssHeight);
        int width = 1, height = 1;
        emscripten_get_canvas_element_size(Canvas, &width, &height);
        const lv::Engine& engine = session_->engine();
        return windowToScreen(
            {static_cast<float>(x), static_cast<float>(y)},
            {static_cast<float>(std::max(1.0, cssWidth)), static_cast<float>(std::max(1.0, cssHeight))},
            {static_cast<float>(std::max(1, width)), static_cast<float>(std::max(1, height))},
            engine.screenWidth(), engine.screenHeight());
    }

    void openSound() {
        std::string why;
        if (!mixer_.open(why))
            lv::Log::warning("Sound: no audio device, playing without sound (" + why + ")");
    }

    // Ends a pause, with the sound of a click.
    void resume() {
        if (!session_->engine().paused()) return;
        suspend(Suspension::Pause, false);
        if (mixer_.isOpen() && !muted_) mixer_.play("click");
    }

    void press(lv::Vec2 p) {
        // Browsers start sound only from a player's gesture: the first press.
        if (!muted_ && !mixer_.isOpen()) openSound();
        if (!session_) return;
        // A suspended game takes no press: a press on the "Paused" overlay resumes it, and only that.
        if (session_->engine().suspended()) {
            resume();
            return;
        }
        if (pressAt(*session_, p) != Press::Touch) {
            if (mixer_.isOpen() && !muted_) mixer_.play("click");
            return;
        }
        touching_ = true;
        lastTouch_ = p;
    }

    void move(lv::Vec2 p) {
        if (!touching_) return;
        if (p != lastTouch_) session_->input().touchMove(p);
        lastTouch_ = p;
    }

    void release(lv::Vec2 p) {
        if (!touching_) return;
        move(p);
        session_->input().touchUp();
        touching_ = false;
    }

    void key(const EmscriptenKeyboardEvent& e, bool down) {
        if (!session_) return;
        if (down && !e.repeat && std::strcmp(e.key, "m") == 0) {
            muted_ = !muted_;
            if (!muted_ && !mixer_.isOpen()) openSound();
            lv::Log::info(muted_ ? "Sound off" : "Sound on");
            return;
        }
        if (e.repeat) return;
        std::optional<lv::Key> k = keyOf(e.key);
        if (!k) return;
        const size_t i = static_cast<size_t>(*k);
        // Enter or Space resumes a paused game, as a press does, and goes no further.
        if (down && (*k == lv::Key::Enter || *k == lv::Key::Space) && session_->engine().paused() &&
            !keysDown_[i]) {
            resume();
            return;
        }
        if (down && !keysDown_[i] && !session_->engine().suspended()) {
            keysDown_[i] = true;
            session_->input().keyDown(*k);
        } else if (!down && keysDown_[i]) {
            keysDown_[i] = false;
            session_->input().keyUp(*k);
        }
    }

    // The browser's events, on the page's thread between animation frames.
    void listen() {
        const auto mouse = [](int type, const EmscriptenMouseEvent* e, void*) -> EM_BOOL {
            Page* page = thePage;
            if (!page || !page->session_) return EM_FALSE;
            const lv::Vec2 p = page->toScreen(e->targetX, e->targetY);
            if (type == EMSCRIPTEN_EVENT_MOUSEDOWN && e->button == 0 && !page->touching_) page->press(p);
            if (type == EMSCRIPTEN_EVENT_MOUSEMOVE) page->move(p);
            if (type == EMSCRIPTEN_EVENT_MOUSEUP && e->button == 0) page->release(p);
            return EM_TRUE;
        };
        emscripten_set_mousedown_callback(Canvas, nullptr, EM_TRUE, mouse);
        emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, mouse);
        emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, mouse);
        // The first touch is the finger, as the mouse is; the others are ignored.
        const auto touch = [](int type, const EmscriptenTouchEvent* e, void*) -> EM_BOOL {
            Page* page = thePage;
            if (!page || !page->session_) return EM_FALSE;
            for (int i = 0; i < e->numTouches; ++i) {
                const EmscriptenTouchPoint& t = e->touches[i];
                if (!t.isChanged) continue;
                const lv::Vec2 p = page->toScreen(t.targetX, t.targetY);
                if (type == EMSCRIPTEN_EVENT_TOUCHSTART && !page->touching_ && page->touchId_ < 0) {
                    page->touchId_ = t.identifier;
                    page->press(p);
                } else if (t.identifier == page->touchId_) {
                    if (type == EMSCRIPTEN_EVENT_TOUCHMOVE)
                        page->move(p);
                    else if (type == EMSCRIPTEN_EVENT_TOUCHEND || type == EMSCRIPTEN_EVENT_TOUCHCANCEL) {
                        page->release(p);
                        page->touchId_ = -1;
                    }
                }
            }
            return EM_TRUE; // no scrolling, no mouse events made from the touch
        };
        emscripten_set_touchstart_callback(Canvas, nullptr, EM_TRUE, touch);
        emscripten_set_touchmove_callback(Canvas, nullptr, EM_TRUE, touch);
        emscripten_set_touchend_callback(Canvas, nullptr, EM_TRUE, touch);
        emscripten_set_touchcancel_callback(Canvas, nullptr, EM_TRUE, touch);
        const auto keys = [](int type, const EmscriptenKeyboardEvent* e, void*) -> EM_BOOL {
            if (!thePage || !keyOf(e->key)) return EM_FALSE;
            thePage->key(*e, type == EMSCRIPTEN_EVENT_KEYDOWN);
            return EM_TRUE;
        };
        emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, keys);
        emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, keys);
        // The page's own focus, not its elements': no capture, and a blur does not bubble.
        const auto blur = [](int, const EmscriptenFocusEvent*, void*) -> EM_BOOL {
            if (thePage) thePage->suspend(Suspension::Pause, true);
            return EM_FALSE;
        };
        emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, blur);
    }

    const bool interactive_;
    bool muted_;
    const double dt_;
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context_ = 0;
    std::unique_ptr<lv::gl::View> view_;
    lv::audio::Mixer mixer_;
    Session* session_ = nullptr;
    FrameStats stats_;
    double base_ = -1;
    std::int64_t steps_ = 0;
    long framesDrawn_ = 0;
    bool touching_ = false;
    int touchId_ = -1;
    lv::Vec2 lastTouch_{0};
    bool keysDown_[static_cast<size_t>(lv::Key::Count)] = {};
};

} // namespace

std::unique_ptr<Presenter> openWindow(const Options& options, std::string& error) {
    auto page = std::make_unique<Page>(options);
    if (!page->open(options, error)) return nullptr;
    return page;
}

std::unique_ptr<Presenter> openOffscreen(const Options&, std::string& error) {
    error = "no offscreen picture in the browser: the page's screenshot is the browser's";
    return nullptr;
}

void playInBrowser(Session&) {
    // The run's objects stay where they are: the loop takes over from here and this never returns.
    emscripten_set_main_loop(
        [] {
            if (thePage) thePage->frame();
        },
        0, 1);
    __builtin_unreachable();
}

} // namespace app

// The page hidden (1) or shown (0): the app goes to the background or comes back.
extern "C" EMSCRIPTEN_KEEPALIVE void lv_web_background(int on) {
    if (app::thePage) app::thePage->suspend(app::Page::Suspension::Background, on != 0);
}

// The frames the page has drawn, for its frame rate.
extern "C" EMSCRIPTEN_KEEPALIVE long lv_web_frames_drawn() {
    return app::thePage ? app::thePage->framesDrawn() : 0;
}
