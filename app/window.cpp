// The window host: an SDL2 window with an OpenGL core context, the renderer, the mixer, the mouse and
// keys as the player's touch and keys, and the fixed step kept at the pace of the clock.
//
// Pacing: the frames are due one step apart from a starting instant. After each step the picture is
// drawn when the next frame is not yet due (then the host waits for it) and skipped while the run is
// behind, though never for more than MaxSkipped frames in a row; a run far behind starts its clock
// again rather than racing to catch up. Unpaced (--unpaced, for tests and benchmarks) the frames run
// back to back with no wait for the clock, and one in UnpacedSkipped + 1 is drawn.
//
// Input (only when no script or autopilot plays, from the first frame on): the left button and the
// cursor are the first touch, in the engine's screen pixels (app/pointer.h); a press on a button
// clicks it and does not reach the joystick. The window minimised or hidden (or the app told it
// will enter the background) sends the app to the background ("background on"), as a phone app goes;
// restored or shown it comes back. A mere focus loss pauses the game ("pause on") under the "Paused"
// overlay, without the app-state logic; a click (or Enter, Space, the pad's A or Start) resumes it
// ("pause off") and goes no further.
// Either way the game is suspended and the finger lifted. Game controllers: app/gamepads.h.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include <SDL.h>
#include <epoxy/gl.h>
#include <fmt/format.h>

#include "app/drawable_size.h"
#include "app/gamepads.h"
#include "app/pointer.h"
#include "app/presenter.h"
#include "platform/audio/mixer.h"
#include "platform/core/log.h"
#include "platform/render/gl/context.h"
#include "platform/render/gl/view.h"

namespace app {

namespace {

constexpr int MaxSkipped = 4;
constexpr int UnpacedSkipped = 29; // unpaced, one frame in 30 is drawn: at 1/60 s, two a second of game time
constexpr int SizeChecks = 30;     // readings of the server's size that agree with SDL's before it is trusted
constexpr double FarBehind = 0.25; // seconds

std::optional<lv::Key> keyOf(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z) return static_cast<lv::Key>(static_cast<int>(lv::Key::A) + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9)
        return static_cast<lv::Key>(static_cast<int>(lv::Key::Num0) + (k - SDLK_0));
    switch (k) {
    case SDLK_ESCAPE:
    case SDLK_AC_BACK:
        return lv::Key::Escape;
    case SDLK_SPACE:
        return lv::Key::Space;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return lv::Key::Enter;
    case SDLK_BACKSPACE:
        return lv::Key::Backspace;
    case SDLK_TAB:
        return lv::Key::Tab;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return lv::Key::Shift;
    case SDLK_UP:
        return lv::Key::Up;
    case SDLK_DOWN:
        return lv::Key::Down;
    case SDLK_LEFT:
        return lv::Key::Left;
    case SDLK_RIGHT:
        return lv::Key::Right;
    default:
        return std::nullopt;
    }
}

double seconds() {
    return static_cast<double>(SDL_GetPerformanceCounter()) /
           static_cast<double>(SDL_GetPerformanceFrequency());
}

class Window final : public Presenter {
public:
    explicit Window(const Options& options)
        : interactive_(options.scriptPath.empty() && !options.autoplay), muted_(options.mute),
          unpaced_(options.unpaced), dt_(options.dt) {}

    ~Window() override {
        mixer_.close();
        view_.reset();
        if (context_) SDL_GL_DeleteContext(context_);
        if (window_) SDL_DestroyWindow(window_);
        // SDL's video stays initialised until the process ends: quitting it unloads the GL driver and
        // closes its D-Bus connection, stranding their allocations, which leak checkers then report.
        (void)video_;
    }

    bool open(const Options& options, std::string& error) {
        SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error = std::string("cannot open a window: ") + SDL_GetError();
            return false;
        }
        video_ = true;
        // Without a display SDL falls back to a driver that shows nothing; only a driver asked for by
        // name (SDL_VIDEODRIVER) may be one of those.
        const char* asked = SDL_getenv("SDL_VIDEODRIVER");
        const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
        if ((!asked || !*asked) && (driver == "offscreen" || driver == "dummy")) {
            error = "cannot open a window: no display (neither DISPLAY nor WAYLAND_DISPLAY names one)";
            return false;
        }
        const int width = options.windowWidth ? options.windowWidth : options.screenWidth;
        const int height = options.windowHeight ? options.windowHeight : options.screenHeight;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        window_ = SDL_CreateWindow("Lawnvale", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                                       (options.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
        if (!window_) {
            error = std::string("cannot open a window: ") + SDL_GetError();
            return false;
        }
        // 4.3 lets the GPU module compute on this context; 3.3 is enough to draw.
        struct Version {
            int major, minor;
        };
        for (Version v : {Version{4, 3}, Version{3, 3}}) {
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, v.major);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, v.minor);
            context_ = SDL_GL_CreateContext(window_);
            if (context_) break;
        }
        if (!context_) {
            error = std::string("cannot make an OpenGL 3.3 core context: ") + SDL_GetError();
            return false;
        }
        SDL_GL_MakeCurrent(window_, context_);
        if (SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
        lv::Log::info(fmt::format("Window: {}x{}, {}", width, height, lv::gl::contextDescription()));

        view_ = startView(options, stats_, error);
        if (!view_) return false;
        if (!muted_) openSound();
        if (std::string why; !pads_.open(why)) lv::Log::warning("Window: no game controllers: " + why);
        return true;
    }

    void attach(Session& session) override {
        session_ = &session;
        session.afterStep = [this] { afterStep(); };
        session.screenshot = [this](const std::string& file) { return screenshot(file); };
        base_ = seconds();
        stats_.stepStarted();
    }

    bool playsUntilClosed() const override { return interactive_; }
    const FrameStats& stats() const override { return stats_; }

private:
    void openSound() {
        std::string why;
        if (!mixer_.open(why))
            lv::Log::warning("Sound: no audio device, playing without sound (" + why + ")");
    }

    // M: sound off and on (the device is opened the first time it is wanted).
    void toggleSound() {
        muted_ = !muted_;
        if (!muted_ && !mixer_.isOpen()) openSound();
        lv::Log::info(muted_ ? "Sound off" : "Sound on");
    }

    // F11: the window fills the screen, or goes back to its size. SDL takes the change as made at
    // once; with no window manager to make it, the window keeps its size, so the size is read from
    // the display server until the two agree (sizes()), and SDL is given the windowed size back.
    void toggleFullscreen() {
        const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
        if (!full) SDL_GetWindowSize(window_, &windowedWidth_, &windowedHeight_);
        if (SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
            lv::Log::warning(std::string("Window: cannot change the full screen: ") + SDL_GetError());
        else if (full && windowedWidth_ > 0)
            SDL_SetWindowSize(window_, windowedWidth_, windowedHeight_);
        sizeAgreed_ = 0;
    }

    // The window's size (the mouse's units) and its drawable's (the picture's pixels). SDL's own
    // readings, checked against the display server's after each change of the window until they
    // have agreed for a while.
    struct Sizes {
        int windowWidth = 1, windowHeight = 1, drawableWidth = 1, drawableHeight = 1;
    };
    Sizes sizes() {
        Sizes z;
        SDL_GetWindowSize(window_, &z.windowWidth, &z.windowHeight);
        SDL_GL_GetDrawableSize(window_, &z.drawableWidth, &z.drawableHeight);
        if (sizeAgreed_ >= SizeChecks) return z;
        int w = z.drawableWidth, h = z.drawableHeight;
        if (!serverDrawableSize(window_, w, h) || (w == z.drawableWidth && h == z.drawableHeight)) {
            ++sizeAgreed_;
            return z;
        }
        sizeAgreed_ = 0;
        // The window's units keep SDL's ratio to the drawable's pixels (1 but on high-density screens).
        z.windowWidth = std::max(1, z.windowWidth * w / std::max(1, z.drawableWidth));
        z.windowHeight = std::max(1, z.windowHeight * h / std::max(1, z.drawableHeight));
        z.drawableWidth = w;
        z.drawableHeight = h;
        return z;
    }

    void afterStep() {
        stats_.stepFinished();
        pumpEvents();
        if (mixer_.isOpen()) {
            mixer_.update();
            mixer_.setPaused(muted_ || session_->engine().suspended());
        }
        ++stepsSinceBase_;
        const double due = base_ + static_cast<double>(stepsSinceBase_) * dt_;
        double now = seconds();
        if ((now <= due && !unpaced_) || skipped_ >= (unpaced_ ? UnpacedSkipped : MaxSkipped)) {
            skipped_ = 0;
            stats_.drawStarted();
            draw();
            SDL_GL_SwapWindow(window_);
            stats_.drawFinished();
            now = seconds();
            if (unpaced_) {
                // the next frame at once
            } else if (now < due) {
                const double wait = due - now;
                if (wait > 0.002) SDL_Delay(static_cast<Uint32>((wait - 0.001) * 1000));
                while (seconds() < due)
                    SDL_Delay(0);
            } else if (now > due + FarBehind) {
                base_ = now;
                stepsSinceBase_ = 0;
            }
        } else {
            ++skipped_;
        }
        stats_.stepStarted();
    }

    lv::gl::Viewport draw() {
        const Sizes z = sizes();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return view_->draw(session_->engine(), z.drawableWidth, z.drawableHeight);
    }

    std::string screenshot(const std::string& file) {
        const lv::gl::Viewport v = draw();
        glFinish();
        std::vector<std::uint8_t> pixels = lv::gl::readPixels(v.x, v.y, v.width, v.height);
        std::string error;
        if (!lv::gl::writePng(file, v.width, v.height, pixels, error)) return error;
        return "";
    }

    // A window point (SDL's, origin top left) in the engine's screen pixels.
    lv::Vec2 toScreen(int x, int y) {
        const Sizes z = sizes();
        const lv::Engine& engine = session_->engine();
        return windowToScreen({static_cast<float>(x), static_cast<float>(y)},
                              {static_cast<float>(z.windowWidth), static_cast<float>(z.windowHeight)},
                              {static_cast<float>(z.drawableWidth), static_cast<float>(z.drawableHeight)},
                              engine.screenWidth(), engine.screenHeight());
    }

    void pumpEvents() {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT) {
                session_->engine().quit();
                continue;
            }
            // The window's own keys, whoever plays: they change how the run is shown, not the game.
            if (e.type == SDL_KEYDOWN && !e.key.repeat && e.key.keysym.sym == SDLK_F11) {
                toggleFullscreen();
                continue;
            }
            if (e.type == SDL_KEYDOWN && !e.key.repeat && e.key.keysym.sym == SDLK_m) {
                toggleSound();
                continue;
            }
            if (e.type == SDL_KEYUP && (e.key.keysym.sym == SDLK_F11 || e.key.keysym.sym == SDLK_m)) continue;
            if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) sizeAgreed_ = 0;
            if (!interactive_) continue;
            if (const Gamepads::Event pad =
                    pads_.handle(e, session_->input(), session_->engine().suspended());
                pad != Gamepads::Event::Other) {
                if (pad == Gamepads::Event::Resume) resume();
                continue;
            }
            switch (e.type) {
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button == SDL_BUTTON_LEFT && !touching_) press(toScreen(e.button.x, e.button.y));
                break;
            case SDL_MOUSEMOTION:
                if (touching_) {
                    const lv::Vec2 p = toScreen(e.motion.x, e.motion.y);
                    if (p != lastTouch_) session_->input().touchMove(p);
                    lastTouch_ = p;
                }
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button == SDL_BUTTON_LEFT && touching_) {
                    const lv::Vec2 p = toScreen(e.button.x, e.button.y);
                    if (p != lastTouch_) session_->input().touchMove(p);
                    session_->input().touchUp();
                    touching_ = false;
                    SDL_CaptureMouse(SDL_FALSE);
                }
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                if (e.key.repeat) break;
                if (std::optional<lv::Key> key = keyOf(e.key.keysym.sym)) {
                    const size_t k = static_cast<size_t>(*key);
                    // Enter or Space resumes a paused game, as a click does, and goes no further.
                    if (e.type == SDL_KEYDOWN && (*key == lv::Key::Enter || *key == lv::Key::Space) &&
                        session_->engine().paused() && !keysDown_[k]) {
                        resume();
                        break;
                    }
                    if (e.type == SDL_KEYDOWN && !keysDown_[k] && !session_->engine().suspended()) {
                        keysDown_[k] = true;
                        session_->input().keyDown(*key);
                    } else if (e.type == SDL_KEYUP && keysDown_[k]) {
                        keysDown_[k] = false;
                        session_->input().keyUp(*key);
                    }
                }
                break;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                case SDL_WINDOWEVENT_MINIMIZED:
                case SDL_WINDOWEVENT_HIDDEN:
                    suspend(Suspension::Background, true);
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                case SDL_WINDOWEVENT_SHOWN:
                    suspend(Suspension::Background, false);
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    suspend(Suspension::Pause, true);
                    break;
                default:
                    break;
                }
                break;
            case SDL_APP_WILLENTERBACKGROUND:
                suspend(Suspension::Background, true);
                break;
            case SDL_APP_DIDENTERFOREGROUND:
                suspend(Suspension::Background, false);
                break;
            default:
                break;
            }
        }
        if (interactive_) pads_.flush(session_->input());
    }

    void press(lv::Vec2 p) {
        // A suspended game takes no press: a click on the "Paused" overlay resumes it, and only that.
        if (session_->engine().suspended()) {
            resume();
            return;
        }
        // Buttons click through their own audio source; the immediate-mode controls through the host.
        if (const Press pressed = pressAt(*session_, p); pressed != Press::Touch) {
            if (pressed == Press::Control && mixer_.isOpen() && !muted_) mixer_.play("click");
            return;
        }
        touching_ = true;
        lastTouch_ = p;
        SDL_CaptureMouse(SDL_TRUE);
    }

    // Ends a pause, with the sound of a click.
    void resume() {
        if (!session_->engine().paused()) return;
        suspend(Suspension::Pause, false);
        if (mixer_.isOpen() && !muted_) mixer_.play("click");
    }

    enum class Suspension { Background, Pause };
    void suspend(Suspension kind, bool on) {
        if (kind == Suspension::Background)
            session_->setBackground(on);
        else
            session_->setPaused(on);
        // The engine has lifted the finger: the button still held is no longer the touch.
        if (session_->engine().suspended() && touching_) {
            touching_ = false;
            SDL_CaptureMouse(SDL_FALSE);
        }
    }

    const bool interactive_;
    bool muted_;
    const bool unpaced_;
    const double dt_;
    bool video_ = false;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    std::unique_ptr<lv::gl::View> view_;
    lv::audio::Mixer mixer_;
    Session* session_ = nullptr;
    FrameStats stats_;
    double base_ = 0;
    std::int64_t stepsSinceBase_ = 0;
    int skipped_ = 0;
    int windowedWidth_ = 0, windowedHeight_ = 0; // before the full screen
    int sizeAgreed_ = 0;
    bool touching_ = false;
    lv::Vec2 lastTouch_{0};
    bool keysDown_[static_cast<size_t>(lv::Key::Count)] = {};
    Gamepads pads_;
};

} // namespace

std::unique_ptr<Presenter> openWindow(const Options& options, std::string& error) {
    auto window = std::make_unique<Window>(options);
    if (!window->open(options, error)) return nullptr;
    return window;
}

} // namespace app
