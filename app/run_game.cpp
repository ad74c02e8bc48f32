#include "app/run_game.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <vector>

#include <fmt/format.h>

#include "app/autopilot/autopilot.h"
#include "app/event_output.h"
#include "app/headless.h"
#include "app/presenter.h"
#include "app/script.h"
#include "app/session.h"
#include "platform/core/engine.h"
#include "platform/core/events.h"
#include "platform/core/log.h"
#include "platform/prefs/prefs.h"
#include "platform/prefs/sync_system.h"
#include "platform/render/gl/gpu_bridge.h"
#include "platform/sdk/sdk.h"
#include "scenes/scene_list.h"
#include "scenes/service_settings.h"
#include "scenes/start_scene.h"

namespace app {

namespace {

constexpr double DefaultSeconds = 10;

// A step as --dt reads it back to the same double.
std::string formatSeconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", seconds);
    return text;
}

// The folder of the saved progress, the analytics files and the log.
std::filesystem::path dataFolder(const Options& options) {
    return options.dataDir.empty() ? lv::defaultDataDirectory("lawnvale")
                                   : std::filesystem::path(options.dataDir);
}

int fail(const std::string& message) {
    std::fprintf(stderr, "lawnvale: %s\n", message.c_str());
    return 2;
}

// The log sinks and the event stream of one run, taken down when it ends.
class Outputs {
public:
    ~Outputs() {
        for (auto& sink : logSinks_)
            lv::Log::removeSink(sink);
        if (eventSink_) lv::Events::removeSink(eventSink_);
        if (file_) std::fclose(file_);
    }
    bool open(const Options& options, std::string& error) {
        const bool eventsOnStdout = options.eventsPath == "-";
        if (!options.eventsPath.empty()) {
            std::FILE* out = stdout;
            if (!eventsOnStdout) {
                file_ = std::fopen(options.eventsPath.c_str(), "w");
                if (!file_) {
                    error = "cannot write the events file " + options.eventsPath;
                    return false;
                }
                out = file_;
            }
            eventSink_ = std::make_shared<lv::JsonLinesEventSink>(out);
            lv::Events::addSink(eventSink_);
            addLogSink(std::make_shared<EventLogSink>());
        }
        // The window is a desktop app: its terminal shows warnings and errors unless --verbose. The
        // headless host is a tool whose output is read, so it shows everything.
        const bool quiet = !options.headless && !options.verbose;
        if (eventsOnStdout)
            addLogSink(std::make_shared<StderrLogSink>());
        else
            addLogSink(
                std::make_shared<lv::TerminalLogSink>(quiet ? lv::LogLevel::Warning : lv::LogLevel::Info));
        messages_ = eventsOnStdout ? stderr : stdout;
        // The whole log also goes to a file in the data folder, keeping the last few runs.
        const std::filesystem::path folder = dataFolder(options);
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        std::string why;
        if (auto file = lv::FileLogSink::open((folder / "lawnvale.log").string(), why))
            addLogSink(std::move(file));
        else
            lv::Log::warning("Log: " + why);
        return true;
    }
    std::FILE* messages() const { return messages_; } // for lines that are not log lines

private:
    void addLogSink(std::shared_ptr<lv::LogSink> sink) {
        lv::Log::addSink(sink);
        logSinks_.push_back(std::move(sink));
    }
    std::FILE* file_ = nullptr;
    std::FILE* messages_ = stdout;
    std::shared_ptr<lv::EventSink> eventSink_;
    std::vector<std::shared_ptr<lv::LogSink>> logSinks_;
};

// The saved progress for the run, in the data folder (a folder that cannot be used gives a store in
// memory).
class Progress {
public:
    explicit Progress(const Options& options) {
        dir_ = dataFolder(options);
        store_ = lv::PrefsStore::open(dir_);
        lv::Prefs::setCurrent(store_.get());
    }
    ~Progress() { lv::Prefs::setCurrent(nullptr); }
    const std::filesystem::path& dir() const { return dir_; }

private:
    std::filesystem::path dir_;
    std::unique_ptr<lv::PrefsStore> store_;
};

// The outside services for the run, their files beside the saved progress; commands that change
// them are written into the recording.
class Services {
public:
    Services(lv::Engine& engine, InputFeed& input, const lv::sdk::OpenSettings& settings,
             std::string& error) {
        error = lv::sdk::open(engine, settings);
        lv::sdk::setCommandRecorder([&input](const std::string& line) { input.recordCommand(line); });
    }
    ~Services() {
        lv::sdk::setCommandRecorder(nullptr);
        lv::sdk::close();
    }
};

// Whether the file can be written, before a run that ends by writing it.
bool writable(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return false;
    const bool existed = std::filesystem::exists(path, ec);
    std::FILE* f = std::fopen(path.c_str(), "ab");
    if (!f) return false;
    std::fclose(f);
    if (!existed) std::filesystem::remove(path, ec);
    return true;
}

// The GPU backend for the run, chosen once: on the presenter's GL context when there is one, else on
// a context of its own. Ended before the presenter's context goes.
class GpuBackend {
public:
    GpuBackend(const Options& options, bool onPresenterContext) {
        lv::gl::selectGpuBackend(onPresenterContext, options.gpu);
    }
    ~GpuBackend() { lv::gl::shutdownGpuBackend(); }
    GpuBackend(const GpuBackend&) = delete;
    GpuBackend& operator=(const GpuBackend&) = delete;
};

// What a run is to do, read from the options before anything opens.
struct Plan {
    Options options;
    std::vector<ScriptCommand> commands;
    bool scripted = false;
};

// Options and sinks: the seed, the script, the files the run writes. An exit status when the run
// cannot start.
std::optional<int> readPlan(const Options& given, Plan& plan) {
    plan.options = given;
    Options& options = plan.options;
    // A player's window draws a fresh look at each launch; scripts and headless runs keep their seed
    // so that they replay. The seed is logged and written into a recording's header.
    if (!options.headless && !options.seedGiven && options.scriptPath.empty())
        options.seed = (static_cast<std::uint64_t>(std::random_device{}()) << 32) ^ std::random_device{}();
    plan.scripted = !options.scriptPath.empty();
    if (plan.scripted) {
        std::string text;
        if (std::string readError = readScript(options.scriptPath, text); !readError.empty()) {
            if (!readError.starts_with("script:")) return fail(readError);
            std::fprintf(stderr, "%s\n", readError.c_str());
            return 2;
        }
        ScriptParse parsed = parseScript(text);
        if (!parsed.error.empty()) {
            std::fprintf(stderr, "%s\n", parsed.error.c_str());
            return 2;
        }
        plan.commands = std::move(parsed.commands);
    }
    if (!options.screenshotPath.empty() && !writable(options.screenshotPath))
        return fail("cannot write the screenshot " + options.screenshotPath);
    return std::nullopt;
}

// What shows the run: the window, an offscreen picture for screenshots, or nothing. Its GL context,
// if any, is current on return.
std::optional<int> openPresenter(const Plan& plan, std::unique_ptr<Presenter>& presenter) {
    const Options& options = plan.options;
    std::string error;
    if (!options.headless) {
        presenter = openWindow(options, error);
        if (!presenter) {
            std::fprintf(stderr, "lawnvale: %s (--headless runs without a window)\n", error.c_str());
            return 1;
        }
    } else if (!options.screenshotPath.empty() || hasScreenshot(plan.commands)) {
        presenter = openOffscreen(options, error);
        if (!presenter) {
            std::fprintf(stderr, "lawnvale: %s\n", error.c_str());
            return 1;
        }
    }
    return std::nullopt;
}

// Whether a player plays the run: the window, with neither a script nor the autopilot.
bool withPlayer(const Plan& plan, bool untilClosed) {
    return untilClosed && !plan.scripted && !plan.options.autoplay;
}

// Whether the start screen's timer starts the game: --start-timer, else on without a player.
bool startTimerOn(const Plan& plan, bool untilClosed) {
    return plan.options.startTimer.value_or(!withPlayer(plan, untilClosed));
}

// The start timer as the run has it, set back to its default when the run ends.
class StartTimer {
public:
    explicit StartTimer(bool on) { game::scenes::setStartTimer(on); }
    ~StartTimer() { game::scenes::setStartTimer(true); }
    StartTimer(const StartTimer&) = delete;
    StartTimer& operator=(const StartTimer&) = delete;
};

// The outside services' settings: with a player in the window a shown ad waits for its close; runs
// without one end it when its countdown runs out.
lv::sdk::OpenSettings serviceSettings(const Plan& plan, const Progress& progress, bool untilClosed) {
    const Options& options = plan.options;
    lv::sdk::OpenSettings settings;
    settings.dataDir = progress.dir();
    settings.deviceTime = options.deviceTime;
    settings.defaults = game::scenes::serviceDefaults();
    settings.appName = game::scenes::AppName;
    if (withPlayer(plan, untilClosed)) settings.options.emplace_back("ads.wait", "on");
    for (const auto& option : options.sdkOptions)
        settings.options.push_back(option);
    return settings;
}

// The recording's header: the flags that replay it.
std::string recordingHeader(const Options& options, const lv::sdk::OpenSettings& services, bool startTimer) {
    std::ostringstream header;
    header << "Input recorded by lawnvale --headless --seed " << options.seed << " --dt "
           << formatSeconds(options.dt) << " --screen " << options.screenWidth << "x" << options.screenHeight;
    if (options.scene) header << " --scene " << *options.scene;
    if (options.offline) header << " --network off";
    if (options.deviceTime) header << " --device-time " << *options.deviceTime;
    if (!startTimer) header << " --start-timer off";
    for (const auto& [name, value] : services.options)
        header << " --sdk '" << name << "=" << value << "'";
    header << "\nIt starts at frame 0, on the start scene; replay it with the same flags and --script.";
    return header.str();
}

lv::Engine::Settings engineSettings(const Options& options) {
    lv::Engine::Settings settings;
    settings.fixedDeltaTime = options.dt;
    settings.seed = options.seed;
    settings.screenWidth = options.screenWidth;
    settings.screenHeight = options.screenHeight;
    return settings;
}

// The engine's scene list; an exit status when --scene is not in it.
std::optional<int> listScenes(const Options& options, lv::Engine& engine) {
    game::scenes::registerScenes(engine.sceneList());
    const int sceneCount = engine.sceneList().count();
    if (options.scene && *options.scene >= sceneCount)
        return fail(
            fmt::format("--scene {} is not in the scene list ({} scenes)", *options.scene, sceneCount));
    return std::nullopt;
}

// Loads the start scene. It hands over to a game scene; --scene then asks for another one, once.
// handedOver says when the start scene has handed over.
void loadStartScene(const Options& options, lv::Engine& engine, bool& handedOver) {
    handedOver = engine.sceneList().count() == 1;
    engine.sceneLoaded.add([&engine, &handedOver, scene = options.scene](const lv::SceneInfo& info) {
        lv::Log::info(fmt::format("Scene {} \"{}\" loaded", info.buildIndex, info.name));
        lv::Events::emit("scene", {{"index", info.buildIndex}, {"name", info.name}});
        if (handedOver || info.buildIndex == 0) return;
        handedOver = true;
        if (scene && *scene != info.buildIndex) engine.loadScene(*scene);
    });
    engine.loadScene(0);
}

// The frames the run lasts at least, from frame 0 (0: as long as its mode says).
std::int64_t frameGoal(const Plan& plan, bool untilClosed) {
    const Options& options = plan.options;
    if (options.frames) return *options.frames;
    if (options.seconds) return std::llround(*options.seconds / options.dt);
    if (!plan.scripted && !options.autoplay && !untilClosed) return std::llround(DefaultSeconds / options.dt);
    return 0;
}

// The mode, from frame 0: the script, the autopilot, or the frames (the player's in the window).
int runMode(const Plan& plan, Session& session, const std::function<bool()>& gameReady, std::FILE* messages,
            bool untilClosed) {
    const Options& options = plan.options;
    std::int64_t goal = frameGoal(plan, untilClosed);
    int status = 0;
    if (plan.scripted) {
        if (goal > 0) session.endAtFrame(goal);
        const std::string error = runScript(session, plan.commands);
        if (!error.empty()) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 2;
        }
    } else if (options.autoplay) {
        AutoplaySettings settings;
        settings.progress = messages;
        settings.gameReady = gameReady;
        settings.keys = options.autoplayKeys;
        if (options.frames || options.seconds) settings.limitSeconds = static_cast<double>(goal) * options.dt;
        goal = 0;
        AutoplayReport report;
        std::string error;
        if (!autoplay(session, settings, report, error)) return fail("--autoplay: " + error);
        status = report.outcome == AutoplayReport::Outcome::Won ? 0 : 1;
    }
    playFrames(session, goal, untilClosed && goal == 0);
    return status;
}

// Teardown: the last screenshot, the statistics, and the recording closed.
int finish(const Plan& plan, Session& session, Presenter* presenter, const FrameStats& headlessStats,
           std::FILE* messages, int status) {
    const Options& options = plan.options;
    if (status != 2 && !options.screenshotPath.empty()) {
        const std::string error = session.screenshot(options.screenshotPath);
        if (!error.empty()) status = fail(error);
    }
    if (options.stats)
        (presenter ? presenter->stats() : headlessStats)
            .print(messages, presenter ? (options.headless ? "offscreen" : "window") : "headless");
    if (presenter) presenter->detach(session);
    session.afterStep = nullptr;
    session.input().finishRecording();
    const lv::Engine& engine = session.engine();
    lv::Log::info(
        fmt::format("Ran {} frames, {:f} s of game time", engine.clock().frameCount, engine.clock().time));
    return status;
}

// One run's objects, held together: a host whose loop outlives the call (the browser's, which
// takes over from the frame loop and never returns into it) keeps them where they are.
class GameRun {
public:
    int run(const Options& given) {
        if (std::optional<int> stop = readPlan(given, plan_)) return *stop;
        const Options& options = plan_.options;
        std::string error;
        if (!outputs_.open(options, error)) return fail(error);
        lv::Log::info(fmt::format("Seed {}", options.seed));

        if (std::optional<int> stop = openPresenter(plan_, presenter_)) return *stop;
        gpu_.emplace(options, presenter_ != nullptr);
        const bool untilClosed = presenter_ && presenter_->playsUntilClosed();
        progress_.emplace(options);

        lv::Engine& engine = engine_.emplace(engineSettings(options));
        // Its first system: the store goes to the disk before the services hear of the background.
        (void)engine.system<lv::PrefsSyncSystem>();
        if (std::optional<int> stop = listScenes(options, engine)) return *stop;
        Session& session = session_.emplace(engine);
        sdkSettings_ = serviceSettings(plan_, *progress_, untilClosed);
        services_.emplace(engine, session.input(), sdkSettings_, error);
        if (!error.empty()) return fail("--sdk: " + error);
        if (options.offline) engine.setReachability(lv::NetworkReachability::NotReachable);

        if (presenter_)
            presenter_->attach(session);
        else if (options.stats)
            countSteps(session, headlessStats_);
        // Input is taken and recorded from frame 0, the start scene's first.
        if (!options.recordPath.empty() &&
            !session.input().startRecording(
                options.recordPath, recordingHeader(options, sdkSettings_, startTimerOn(plan_, untilClosed)),
                error))
            return fail(error);

        // With a player the start screen waits for Play; without one its timer starts the game.
        startTimer_.emplace(startTimerOn(plan_, untilClosed));
        loadStartScene(options, engine, handedOver_);
        const auto gameReady = [this] {
            const Options& o = plan_.options;
            return handedOver_ && (!o.scene || engine_->activeScene().buildIndex == *o.scene);
        };
        const int status = runMode(plan_, session, gameReady, outputs_.messages(), untilClosed);
        return finish(plan_, session, presenter_.get(), headlessStats_, outputs_.messages(), status);
    }

private:
    // In the order they are made; they go in the reverse one.
    Plan plan_;
    Outputs outputs_;
    std::unique_ptr<Presenter> presenter_;
    std::optional<GpuBackend> gpu_;
    std::optional<Progress> progress_;
    std::optional<lv::Engine> engine_;
    std::optional<Session> session_;
    lv::sdk::OpenSettings sdkSettings_;
    std::optional<Services> services_;
    FrameStats headlessStats_;
    std::optional<StartTimer> startTimer_;
    bool handedOver_ = false;
};

} // namespace

int runGame(const Options& given) {
    const auto run = std::make_unique<GameRun>();
    return run->run(given);
}

} // namespace app
