// The autopilot from frame 0: it waits on the start scene, presses its Play button, and its press is
// written into the recording so that a replay gets there on the same frame. It wins the level with
// long frames too.
#include "app/autopilot/autopilot.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "app/script.h"
#include "app/session.h"
#include "platform/core/core.h"
#include "platform/ui/immediate.h"
#include "platform/ui/ui.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_file.h"

namespace {

// A start scene whose "Play" button (interactable when playable) loads scene 1 when handsOver;
// scene 1 is a field with no level on it.
struct StartGame {
    explicit StartGame(bool handsOver, bool playable = true) {
        engine.sceneList().add("Start", [this, handsOver, playable](lv::Scene&) {
            lv::GameObject& canvas = lv::ui::createElement("Canvas", nullptr, {270, 480}, {540, 960});
            lv::GameObject& play = lv::ui::createElement("Play", &canvas.transform(), {270, 300}, {200, 80});
            play.addComponent<lv::Image>();
            lv::Button& button = play.addComponent<lv::Button>();
            button.interactable = playable;
            button.onClick.addListener([this, handsOver] {
                ++clicks;
                clickFrames.push_back(engine.clock().frameCount);
                if (handsOver) engine.loadScene(1);
            });
        });
        engine.sceneList().add("Field", [](lv::Scene& scene) { scene.create("Ground"); });
        engine.sceneLoaded.add([this](const lv::SceneInfo& info) {
            if (info.buildIndex == 1) fieldFrame = engine.clock().frameCount;
        });
        engine.loadScene(0);
    }

    app::AutoplaySettings settings() {
        app::AutoplaySettings s;
        s.progress = progress;
        s.gameReady = [this] { return engine.activeScene().buildIndex == 1; };
        return s;
    }

    lv::LogCapture log;
    lv::Engine engine;
    app::Session session{engine};
    std::FILE* progress = std::tmpfile();
    int clicks = 0;
    std::vector<std::int64_t> clickFrames;
    std::int64_t fieldFrame = -1;

    ~StartGame() { std::fclose(progress); }
};

TEST(AutopilotBoot, PressesPlayOnceTheStartSceneShowsItAndTheRecordingReplaysIt) {
    lvtest::TempDir dir;
    std::int64_t fieldFrame = -1;
    {
        StartGame game(true);
        std::string error;
        ASSERT_TRUE(game.session.input().startRecording(dir / "take.txt", "boot", error)) << error;
        app::AutoplayReport report;
        // The field is no level: once there the autopilot says so.
        EXPECT_FALSE(app::autoplay(game.session, game.settings(), report, error));
        EXPECT_NE(error.find("this scene is not a level"), std::string::npos) << error;
        game.session.input().finishRecording();
        EXPECT_EQ(game.clicks, 1);
        ASSERT_EQ(game.clickFrames.size(), 1u);
        EXPECT_EQ(game.clickFrames[0], 1) << "Play is there after the first frame and pressed then";
        fieldFrame = game.fieldFrame;
        ASSERT_GT(fieldFrame, 0);
    }
    const std::string take = lvtest::readText(dir / "take.txt");
    EXPECT_EQ(take.rfind("# boot\nframes 1\npress Play\nframes ", 0), 0u) << take;

    StartGame replay(true);
    app::ScriptParse parsed = app::parseScript(take);
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(app::runScript(replay.session, parsed.commands), "");
    EXPECT_EQ(replay.clicks, 1);
    EXPECT_EQ(replay.fieldFrame, fieldFrame);
}

// A start screen drawn in immediate mode: its "Play" control loads scene 1.
struct ImmediatePlay : lv::Behaviour<ImmediatePlay> {
    int* clicks = nullptr;
    void onGUI() override {
        if (lv::immediate::button({170, 260}, {200, 80}, "Play")) {
            ++*clicks;
            lv::SceneManager::loadScene(1);
        }
    }
};

TEST(AutopilotBoot, PressesAnImmediateModePlayControlToo) {
    lv::Engine engine;
    int clicks = 0;
    engine.sceneList().add("Start", [&](lv::Scene& scene) {
        scene.create("Screen").addComponent<ImmediatePlay>().clicks = &clicks;
    });
    engine.sceneList().add("Field", [](lv::Scene& scene) { scene.create("Ground"); });
    engine.loadScene(0);
    app::Session session(engine);
    app::AutoplaySettings settings;
    std::FILE* progress = std::tmpfile();
    settings.progress = progress;
    settings.gameReady = [&] { return engine.activeScene().buildIndex == 1; };
    app::AutoplayReport report;
    std::string error;
    EXPECT_FALSE(app::autoplay(session, settings, report, error));
    std::fclose(progress);
    EXPECT_NE(error.find("this scene is not a level"), std::string::npos) << error;
    EXPECT_EQ(clicks, 1);
}

TEST(AutopilotBoot, AStartSceneThatNeverHandsOverEndsTheRunAfterTheBootLimit) {
    struct Case {
        bool playable;
        int clicks; // Play pressed once a second while it stays
    };
    for (const Case c : {Case{true, 3}, Case{false, 0}}) {
        StartGame game(false, c.playable);
        app::AutoplaySettings settings = game.settings();
        settings.bootLimitSeconds = 3;
        app::AutoplayReport report;
        std::string error;
        EXPECT_TRUE(app::autoplay(game.session, settings, report, error)) << error;
        EXPECT_EQ(report.outcome, app::AutoplayReport::Outcome::NotStarted);
        EXPECT_EQ(game.clicks, c.clicks) << "playable " << c.playable;
        EXPECT_NEAR(report.seconds, 3, 1.0 / 60 + 1e-9);
        EXPECT_TRUE(game.log.contains("The start scene did not hand over to a game scene within 3 s",
                                      lv::LogLevel::Error));
        EXPECT_NE(app::describe(report).find("the start scene did not hand over"), std::string::npos);
    }
}

TEST(AutopilotBoot, AFrameLimitDuringTheStartSceneIsTimeUp) {
    StartGame game(false);
    app::AutoplaySettings settings = game.settings();
    settings.limitSeconds = 0.5;
    app::AutoplayReport report;
    std::string error;
    EXPECT_TRUE(app::autoplay(game.session, settings, report, error)) << error;
    EXPECT_EQ(report.outcome, app::AutoplayReport::Outcome::TimeUp);
    EXPECT_EQ(game.session.frame(), 30);
}

// Frames of a quarter second, as a slow machine gives: the mower drives 0.6 m a frame, and still
// cuts what it drives over, meets the sell zone and wins.
TEST(AutopilotLevel, WinsTheLevelWithQuarterSecondFrames) {
    lvtest::TempDir dir;
    const lvtest::ProcessResult run =
        lvtest::runGame({"--headless", "--autoplay", "--dt", "0.25", "--data-dir", (dir / "data").string()});
    const size_t tail = run.output.size() > 600 ? run.output.size() - 600 : 0;
    EXPECT_EQ(run.status, 0) << run.output.substr(tail);
    EXPECT_NE(run.output.find("autoplay: won after"), std::string::npos);
}

// Frames of a whole second: the mower drives 2.5 m a frame, past any near corner, yet neither the
// finger nor the keys drive it into the water, and it wins.
TEST(AutopilotLevel, SensesTheShoreWithOneSecondFrames) {
    for (const char* flag : {"--autoplay", "--autoplay-keys"}) {
        SCOPED_TRACE(flag);
        lvtest::TempDir dir;
        const lvtest::ProcessResult run =
            lvtest::runGame({"--headless", flag, "--dt", "1", "--data-dir", (dir / "data").string()});
        const size_t tail = run.output.size() > 600 ? run.output.size() - 600 : 0;
        EXPECT_EQ(run.output.find("] Failed\n"), std::string::npos) << run.output.substr(tail);
        EXPECT_EQ(run.status, 0) << run.output.substr(tail);
        EXPECT_NE(run.output.find("autoplay: won after"), std::string::npos);
    }
}

} // namespace
