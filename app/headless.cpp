#include "app/headless.h"

#include "platform/render/gl/gpu_bridge.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>

#include "app/autopilot.h"
#include "app/event_output.h"
#include "app/presenter.h"
#include "app/script.h"
#include "app/session.h"
#include "platform/core/engine.h"
#include "platform/core/events.h"
#include "platform/core/log.h"
#include "platform/prefs/prefs.h"
#include "platform/sdk/sdk.h"
#include "scenes/scene_list.h"

namespace app {

namespace {

constexpr double BootLimitSeconds = 60;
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

} // namespace

int runGame(const Options& given) {
    Options options = given;
    // A player's window draws a fresh look at each launch; scripts and headless runs keep their seed
    // so that they replay. The seed is logged and written into a recording's header.
    if (!options.headless && !options.seedGiven && options.scriptPath.empty())
        options.seed = (static_cast<std::uint64_t>(std::random_device{}()) << 32) ^ std::random_device{}();
    std::vector<ScriptCommand> commands;
    const bool scripted = !options.scriptPath.empty();
    if (scripted) {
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
        commands = std::move(parsed.commands);
    }

    if (!options.screenshotPath.empty() && !writable(options.screenshotPath))
        return fail("cannot write the screenshot " + options.screenshotPath);

    Outputs outputs;
    std::string error;
    if (!outputs.open(options, error)) return fail(error);
    lv::Log::info("Seed " + std::to_string(options.seed));

    // The backend asked for, before anything picks one: the window and offscreen presenters pick it
    // on their own contexts as they open.
    lv::gl::preferGpuBackend(options.gpu.c_str());
    // What shows the run: the window, an offscreen picture for screenshots, or nothing.
    std::unique_ptr<Presenter> presenter;
    if (!options.headless) {
        presenter = openWindow(options, error);
        if (!presenter) {
            std::fprintf(stderr, "lawnvale: %s (--headless runs without a window)\n", error.c_str());
            return 1;
        }
    } else if (!options.screenshotPath.empty() || hasScreenshot(commands)) {
        presenter = openOffscreen(options, error);
        if (!presenter) {
            std::fprintf(stderr, "lawnvale: %s\n", error.c_str());
            return 1;
        }
    }
    // Without a picture the GPU work gets a context of its own.
    if (!presenter) lv::gl::selectGpuBackend(false);
    const bool untilClosed = presenter && presenter->playsUntilClosed();
    Progress progress(options);

    int status = 0;
    {
        lv::Engine::Settings settings;
        settings.fixedDeltaTime = options.dt;
        settings.seed = options.seed;
        settings.screenWidth = options.screenWidth;
        settings.screenHeight = options.screenHeight;
        lv::Engine engine(settings);
        scenes::registerScenes(engine.sceneList());
        const int sceneCount = engine.sceneList().count();
        if (options.scene && *options.scene >= sceneCount)
            return fail("--scene " + std::to_string(*options.scene) + " is not in the scene list (" +
                        std::to_string(sceneCount) + " scenes)");

        Session session(engine);
        // With a player in the window a shown ad waits for its close; runs without one end it when
        // its countdown runs out.
        lv::sdk::OpenSettings sdkSettings;
        sdkSettings.dataDir = progress.dir();
        sdkSettings.deviceTime = options.deviceTime;
        const bool player = untilClosed && !scripted && !options.autoplay;
        if (player) sdkSettings.options.emplace_back("ads.wait", "on");
        for (const auto& option : options.sdkOptions)
            sdkSettings.options.push_back(option);
        Services services(engine, session.input(), sdkSettings, error);
        if (!error.empty()) return fail("--sdk: " + error);
        if (options.offline) engine.setReachability(lv::NetworkReachability::NotReachable);
        FrameStats headlessStats;
        if (presenter) {
            presenter->attach(session);
        } else if (options.stats) {
            headlessStats.stepStarted();
            session.afterStep = [&] {
                headlessStats.stepFinished();
                headlessStats.stepStarted();
            };
        }
        if (!options.recordPath.empty()) {
            std::ostringstream header;
            header << "Input recorded by lawnvale --headless --seed " << options.seed << " --dt "
                   << formatSeconds(options.dt) << " --screen " << options.screenWidth << "x"
                   << options.screenHeight;
            if (options.scene) header << " --scene " << *options.scene;
            if (options.offline) header << " --network off";
            if (options.deviceTime) header << " --device-time " << *options.deviceTime;
            for (const auto& [name, value] : sdkSettings.options)
                header << " --sdk '" << name << "=" << value << "'";
            header << "\nIt starts once the start scene has handed over; replay it with the same flags and "
                      "--script.";
            if (!session.input().startRecording(options.recordPath, header.str(), error)) return fail(error);
        }

        // The start scene hands over to a game scene; --scene then asks for another one, once.
        bool handedOver = sceneCount == 1;
        engine.sceneLoaded.push_back([&](const lv::SceneInfo& info) {
            lv::Log::info("Scene " + std::to_string(info.buildIndex) + " \"" + info.name + "\" loaded");
            lv::Events::emit("scene", {{"index", info.buildIndex}, {"name", info.name}});
            if (handedOver || info.buildIndex == 0) return;
            handedOver = true;
            if (options.scene && *options.scene != info.buildIndex) engine.loadScene(*options.scene);
        });
        engine.loadScene(0);

        const double dt = options.dt;
        std::int64_t frameGoal = 0; // frames the run lasts at least, from its start
        if (options.frames)
            frameGoal = *options.frames;
        else if (options.seconds)
            frameGoal = std::llround(*options.seconds / dt);
        else if (!scripted && !options.autoplay && !untilClosed)
            frameGoal = std::llround(DefaultSeconds / dt);

        // Scripts, the autopilot and the player's input in the window start once the game has handed
        // over, so a recording replays from the same frame.
        if (scripted || options.autoplay || untilClosed) {
            auto ready = [&] {
                return session.frame() > 0 && handedOver &&
                       (!options.scene || engine.activeScene().buildIndex == *options.scene);
            };
            // A window run of a few frames may end before the hand-over.
            const bool bounded = !scripted && !options.autoplay && frameGoal > 0;
            auto over = [&] { return bounded && session.frame() >= frameGoal; };
            while (!ready() && !session.quitting() && session.time() < BootLimitSeconds && !over())
                session.step();
            session.input().startTake();
            if (presenter) presenter->startTake();
            if (!ready() && !session.quitting() && !over()) {
                lv::Log::error("The start scene did not hand over to a game scene within " +
                               std::to_string(static_cast<int>(BootLimitSeconds)) + " s");
                status = 1;
            }
        }

        if (status == 0 && scripted) {
            error = runScript(session, commands);
            if (!error.empty()) {
                std::fprintf(stderr, "%s\n", error.c_str());
                status = 2;
            }
        } else if (status == 0 && options.autoplay) {
            AutoplaySettings autoplaySettings;
            autoplaySettings.progress = outputs.messages();
            if (options.frames || options.seconds)
                autoplaySettings.limitSeconds = static_cast<double>(frameGoal) * dt;
            frameGoal = 0;
            AutoplayReport report;
            if (!autoplay(session, autoplaySettings, report, error))
                status = fail("--autoplay: " + error);
            else
                status = report.outcome == AutoplayReport::Outcome::Won ? 0 : 1;
        }
        const bool playUntilClosed = untilClosed && frameGoal == 0;
        if (status != 2)
            while ((playUntilClosed || session.frame() < frameGoal) && !session.quitting())
                session.step();

        if (status != 2 && !options.screenshotPath.empty()) {
            error = session.screenshot(options.screenshotPath);
            if (!error.empty()) status = fail(error);
        }
        if (options.stats)
            (presenter ? presenter->stats() : headlessStats)
                .print(outputs.messages(),
                       presenter ? (options.headless ? "offscreen" : "window") : "headless");
        if (presenter) presenter->detach(session);
        session.afterStep = nullptr;

        session.input().finishRecording();
        lv::Log::info("Ran " + std::to_string(engine.clock().frameCount) + " frames, " +
                      std::to_string(engine.clock().time) + " s of game time");
    }
    if (!presenter) lv::gl::shutdownGpuBackend();
    return status;
}

} // namespace app
