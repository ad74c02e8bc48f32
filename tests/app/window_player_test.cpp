// The window with a player under Xvfb (no window manager), played with xdotool: the start screen waits
// for Play, F11 keeps the picture fitted to the window the display server really has, a focus loss
// pauses and a hidden window is the background, and the recording replays.
#include <cstdlib>
#include <fstream>
#include <iterator>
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

bool haveXdotool() {
    return std::system("command -v xdotool >/dev/null 2>&1") == 0;
}

// A shell session under Xvfb without a window manager: the game with args in the background, then the
// xdotool commands given, run on the window ($window) and the root ($root) as soon as the window is
// there; it ends when the game does.
lvtest::ProcessResult playInXvfb(const std::vector<std::string>& args, const std::string& commands) {
    std::string game = lvtest::shellQuote(LV_GAME_BINARY);
    for (const std::string& a : args)
        game += " " + lvtest::shellQuote(a);
    const std::string session =
        game + " & game=$!; window=$(xdotool search --sync --name '^Lawnvale$' | head -n 1); " +
        "root=$(xwininfo -root | sed -n 's/.*Window id: \\(0x[0-9a-f]*\\).*/\\1/p'); " + commands +
        "; wait $game";
    return lvtest::runCommand("xvfb-run -a -s '-screen 0 1280x1024x24' sh -c " + lvtest::shellQuote(session) +
                              " 2>&1");
}

std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int count(const std::vector<Json>& events, const std::string& event, const std::string& format = "") {
    int n = 0;
    for (const Json& e : events)
        if (e.value("kind", "") == "ads" && e.value("event", "") == event &&
            (format.empty() || e.value("format", "") == format))
            ++n;
    return n;
}

// The events the window and a headless replay share: without the window's, the GPU's and the sound's
// own lines.
std::vector<Json> gameEvents(const std::vector<Json>& events) {
    std::vector<Json> out;
    for (const Json& e : events) {
        const std::string text = e.value("text", "");
        if (e.value("kind", "") == "log" &&
            (text.rfind("GPU:", 0) == 0 || text.rfind("Window:", 0) == 0 || text.rfind("Sound:", 0) == 0))
            continue;
        out.push_back(e);
    }
    return out;
}

bool logged(const std::vector<Json>& events, const std::string& text) {
    for (const Json& e : events)
        if (e.value("kind", "") == "log" && e.value("text", "") == text) return true;
    return false;
}

// A take of the window: played with a player for frames frames, recorded into dir/take.txt, its
// events into dir/window.jsonl. The commands may use $take, $events and waitfor PATTERN FILE (waits
// up to 20 s for the pattern in the file).
lvtest::ProcessResult recordInXvfb(const std::filesystem::path& dir, const char* frames,
                                   const std::string& commands) {
    const std::filesystem::path take = dir / "take.txt", events = dir / "window.jsonl";
    return playInXvfb({"--frames", frames, "--mute", "--seed", "1", "--data-dir", (dir / "a").string(),
                       "--events", events.string(), "--record", take.string()},
                      "take=" + lvtest::shellQuote(take.string()) +
                          "; events=" + lvtest::shellQuote(events.string()) +
                          R"(
waitfor() { n=0; until grep -q "$1" "$2"; do sleep 0.05; n=$((n+1)); [ $n -lt 400 ] || return 1; done; }
)" + commands);
}

// The take of recordInXvfb replayed headless gives the window's events, but for the window's own lines.
void expectTheTakeReplays(const std::filesystem::path& dir, const std::string& recorded) {
    const lvtest::ProcessResult replay =
        lvtest::runGame({"--headless", "--seed", "1", "--sdk", "ads.wait=on", "--start-timer", "off",
                         "--data-dir", (dir / "b").string(), "--script", (dir / "take.txt").string(),
                         "--events", (dir / "headless.jsonl").string()});
    ASSERT_EQ(replay.status, 0) << replay.output;
    const std::vector<Json> a = gameEvents(lvtest::readJsonLines(dir / "window.jsonl")),
                            b = gameEvents(lvtest::readJsonLines(dir / "headless.jsonl"));
    ASSERT_EQ(a.size(), b.size()) << recorded;
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(a[i], b[i]) << "event " << i << " of the recording\n" << recorded;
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
    ASSERT_TRUE(haveXdotool()) << "xdotool is missing: install it (scripts/setup.sh does) to play the window";
    lvtest::TempDir dir;
    for (const std::string keys : {"F11", "F11 F11"}) {
        SCOPED_TRACE(keys);
        const std::filesystem::path shot = dir / "shot.png";
        // The keys go to the window as soon as it is there; the run goes on for the rest of its frames.
        const lvtest::ProcessResult r = playInXvfb({"--frames", "240", "--mute", "--data-dir",
                                                    (dir / "data").string(), "--screenshot", shot.string()},
                                                   "xdotool key --window \"$window\" " + keys);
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

// The window losing the focus pauses the game, and the click that resumes it goes no further; the
// window unmapped is the background, and mapped again it comes back with the app-open ad (the start
// screen waited for Play, so no ad of the game's own came before). The recording holds both and
// replays headless to the same events.
TEST(WindowPlayer, AFocusLossPausesAHiddenWindowIsTheBackgroundAndTheRecordingReplays) {
    ASSERT_TRUE(lvtest::haveXvfb()) << "xvfb-run is missing: install xvfb (scripts/setup.sh does)";
    ASSERT_TRUE(haveXdotool()) << "xdotool is missing: install it (scripts/setup.sh does) to play the window";
    lvtest::TempDir dir;
    // The app-open ad loads first; then each step waits for the last to reach the recording. SDL takes a
    // change of focus 0.2 s after it comes, and only the last of those in that time: the focus goes back and
    // forth until it tells.
    const lvtest::ProcessResult r = recordInXvfb(dir.path(), "720", R"(recorded() { waitfor "^$1\$" "$take"; }
waitfor 'App Open ad loaded' "$events"
tries=0
until grep -qx 'pause on' "$take" || [ $tries -ge 20 ]; do
    xdotool windowfocus --sync "$window"; sleep 0.3; xdotool windowfocus --sync "$root"; sleep 0.3
    tries=$((tries+1))
done
xdotool mousemove --window "$window" 270 700 click 1; recorded 'pause off'
xdotool windowunmap --sync "$window"; recorded 'background on'
xdotool windowmap --sync "$window"; recorded 'background off')");
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string recorded = readText(dir / "take.txt");
    EXPECT_NE(recorded.find(" --start-timer off "), std::string::npos) << "the start screen waited for Play";
    const size_t paused = recorded.find("\npause on\n"), resumed = recorded.find("\npause off\n"),
                 away = recorded.find("\nbackground on\n"), back = recorded.find("\nbackground off\n");
    ASSERT_NE(back, std::string::npos) << recorded;
    EXPECT_TRUE(paused < resumed && resumed < away && away < back) << recorded;
    EXPECT_EQ(recorded.find("touch down"), std::string::npos) << "the click that resumed reached the game";
    const std::vector<Json> window = lvtest::readJsonLines(dir / "window.jsonl");
    EXPECT_EQ(count(window, "app-state"), 2) << "the pause is no background";
    EXPECT_EQ(count(window, "show", "app-open"), 1);
    expectTheTakeReplays(dir.path(), recorded);
}

// The keys in the window: Tab shows the focus ring on Play and Enter presses it, so the start screen
// hands over; the take holds the keys and replays headless to the same events.
TEST(WindowPlayer, TabAndEnterPressPlayAndTheTakeReplays) {
    ASSERT_TRUE(lvtest::haveXvfb()) << "xvfb-run is missing: install xvfb (scripts/setup.sh does)";
    ASSERT_TRUE(haveXdotool()) << "xdotool is missing: install it (scripts/setup.sh does) to play the window";
    lvtest::TempDir dir;
    const lvtest::ProcessResult r = recordInXvfb(dir.path(), "600", R"(sleep 0.5
xdotool key --window "$window" Tab; waitfor '^key up Tab$' "$take"
xdotool key --window "$window" Return; waitfor '^key up Enter$' "$take")");
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string recorded = readText(dir / "take.txt");
    EXPECT_NE(recorded.find("\nkey down Tab\n"), std::string::npos) << recorded;
    EXPECT_EQ(recorded.find("press "), std::string::npos) << recorded;
    const std::vector<Json> window = lvtest::readJsonLines(dir / "window.jsonl");
    EXPECT_TRUE(logged(window, "Requesting Splash ad.")) << "Enter pressed Play\n" << recorded;
    expectTheTakeReplays(dir.path(), recorded);
}

} // namespace
