// The window with a player under Xvfb (no window manager): the start screen waits for Play, and F11
// keeps the picture fitted to the window the display server really has.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/stb_image.h"

#include "tests/support/json_lines.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

namespace {

using Json = nlohmann::json;

bool logged(const std::vector<Json>& events, const std::string& text) {
    for (const Json& e : events)
        if (e.value("kind", "") == "log" && e.value("text", "") == text) return true;
    return false;
}

// Four seconds of the window: with a player nothing leaves the start screen; a script's run keeps
// the timer that starts it 2 s after launch.
TEST(WindowPlayer, WithAPlayerTheStartScreenWaitsForPlay) {
    ASSERT_TRUE(lvtest::haveXvfb()) << "xvfb-run is missing: install xvfb (scripts/setup.sh does)";
    lvtest::TempDir dir;
    lvtest::writeText(dir / "script.txt", "frames 1\n");
    struct Case {
        const char* name;
        std::vector<std::string> flags;
        bool started;
    };
    const Case cases[] = {{"player", {}, false},
                          {"script", {"--script", (dir / "script.txt").string()}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path events = dir / (std::string(c.name) + ".jsonl");
        std::vector<std::string> args = {
            "--frames", "240", "--mute", "--data-dir", (dir / c.name).string(), "--events", events.string()};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        const lvtest::ProcessResult r = lvtest::runInXvfb(args);
        ASSERT_EQ(r.status, 0) << r.output;
        const std::vector<Json> played = lvtest::readJsonLines(events);
        ASSERT_TRUE(logged(played, "Ran 240 frames, 4.000000 s of game time")) << r.output;
        EXPECT_EQ(logged(played, "Requesting Splash ad."), c.started);
    }
}

// F11 with no window manager to carry it out: the window keeps its 540 x 960, and so does the picture,
// after one press and after a second.
TEST(WindowPlayer, FullScreenWithoutAWindowManagerKeepsThePictureInTheWindow) {
    ASSERT_TRUE(lvtest::haveXvfb()) << "xvfb-run is missing: install xvfb (scripts/setup.sh does)";
    ASSERT_EQ(std::system("command -v xdotool >/dev/null 2>&1"), 0)
        << "xdotool is missing: install it (scripts/setup.sh does) to press keys in the window";
    lvtest::TempDir dir;
    for (const std::string keys : {"F11", "F11 F11"}) {
        SCOPED_TRACE(keys);
        const std::filesystem::path shot = dir / "shot.png";
        const std::vector<std::string> args = {
            "--frames",     "240",        "--mute", "--data-dir", (dir / "data").string(),
            "--screenshot", shot.string()};
        std::string game = lvtest::shellQuote(LV_GAME_BINARY);
        for (const std::string& a : args)
            game += " " + lvtest::shellQuote(a);
        // The keys go to the window as soon as it is there; the run goes on for the rest of its frames.
        const std::string session = game +
                                    " & game=$!; window=$(xdotool search --sync --name '^Lawnvale$' | "
                                    "head -n 1); xdotool key --window \"$window\" " +
                                    keys + "; wait $game";
        const lvtest::ProcessResult r = lvtest::runCommand("xvfb-run -a -s '-screen 0 1280x1024x24' sh -c " +
                                                           lvtest::shellQuote(session) + " 2>&1");
        ASSERT_EQ(r.status, 0) << r.output;
        int width = 0, height = 0, channels = 0;
        unsigned char* pixels = stbi_load(shot.c_str(), &width, &height, &channels, 3);
        ASSERT_NE(pixels, nullptr) << r.output;
        long lit = 0;
        for (long i = 0; i < static_cast<long>(width) * height; ++i)
            if (pixels[i * 3] + pixels[i * 3 + 1] + pixels[i * 3 + 2] > 60) ++lit;
        stbi_image_free(pixels);
        EXPECT_EQ(width, 540);
        EXPECT_EQ(height, 960);
        EXPECT_GT(lit, static_cast<long>(width) * height * 9 / 10) << "the start screen fills the picture";
    }
}

} // namespace
