// The window host and its renderer: a scripted drive shown in a window under Xvfb (unpaced: the
// frames back to back, with the same events) and drawn headless through EGL, the pictures' field and mowed
// path, the same events with and without a window, the field shader's mask, greyed buttons, the mixer, and
// the flags.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "tests/support/stb_image.h"

#include "app/options.h"
#include "app/pointer.h"
#include "app/session.h"
#include "coverage/Materials.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/mixer.h"
#include "platform/core/core.h"
#include "platform/render/gl/context.h"
#include "platform/render/gl/view.h"
#include "platform/ui/ui.h"
#include "scenes/sounds.h"
#include "tests/support/json_lines.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_file.h"
#include "tests/support/xvfb.h"

using namespace game;

namespace {

using lvtest::haveXvfb;
using lvtest::runInXvfb;

// A drive up the field and along it: the mower cuts a lane that turns left. Scripts run from frame 0:
// the start scene hands over to the level in the second frame.
constexpr const char* DriveScript = "wait-scene 1\ndrive-to 6 5\ndrive-to 3 5\nwait 0.5\n";

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb; // top row first

    bool load(const std::filesystem::path& file) {
        int channels = 0;
        unsigned char* data = stbi_load(file.c_str(), &width, &height, &channels, 3);
        if (!data) return false;
        rgb.assign(data, data + static_cast<size_t>(width) * height * 3);
        stbi_image_free(data);
        return true;
    }
    // The share of pixels in rows [top, bottom) for which test(r, g, b) holds.
    template <class F> double share(int top, int bottom, F&& test) const {
        long hits = 0, all = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < width; ++x, ++all) {
                const unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
                if (test(p[0], p[1], p[2])) ++hits;
            }
        return all ? static_cast<double>(hits) / static_cast<double>(all) : 0;
    }
};

bool green(int r, int g, int b) {
    return g > r + 10 && g > b + 10;
}
// Mowed grass: short and light, a yellower green than the blades' (red at least 0.62 of green).
bool mowed(int r, int g, int b) {
    return g > 140 && r * 100 >= g * 62 && r * 100 <= g * 85 && b * 100 <= g * 62;
}
// Water: blue over green and red.
bool water(int r, int g, int b) {
    return b > g && b > r + 30;
}

// Events as the comparison reads them: the GPU module's own line may name its device differently, and
// the window's own lines (its size, the sound device) have no headless counterpart.
std::vector<nlohmann::json> gameEvents(const std::filesystem::path& file) {
    std::vector<nlohmann::json> out;
    for (nlohmann::json& e : lvtest::readJsonLines(file)) {
        const std::string text = e.value("text", "");
        if (e.value("kind", "") == "log" &&
            (text.rfind("GPU:", 0) == 0 || text.rfind("Window:", 0) == 0 || text.rfind("Sound:", 0) == 0))
            continue;
        out.push_back(std::move(e));
    }
    return out;
}

TEST(Window, ScriptedDriveShowsTheFieldAndTheMowedPath) {
    ASSERT_TRUE(haveXvfb()) << "xvfb-run is missing: install xvfb (scripts/setup.sh does) to test the window";
    lvtest::TempDir dir;
    lvtest::writeText(dir / "drive.txt", DriveScript);
    const lvtest::ProcessResult r =
        runInXvfb({"--mute", "--unpaced", "--stats", "--data-dir", (dir / "data").string(), "--script",
                   (dir / "drive.txt").string(), "--screenshot", (dir / "window.png").string()});
    ASSERT_EQ(r.status, 0) << r.output;
    long simulated = 0, drawn = 0;
    const size_t stats = r.output.find("stats: window: ");
    ASSERT_NE(stats, std::string::npos) << r.output;
    ASSERT_EQ(std::sscanf(r.output.c_str() + stats, "stats: window: %ld frames simulated, %ld drawn",
                          &simulated, &drawn),
              2);
    EXPECT_GT(simulated, 300);
    EXPECT_EQ(drawn, simulated / 30) << "unpaced, one frame in 30 is drawn, however fast the machine";
    Picture shot;
    ASSERT_TRUE(shot.load(dir / "window.png")) << r.output;
    EXPECT_EQ(shot.width, 540);
    EXPECT_EQ(shot.height, 960);
    EXPECT_GT(shot.share(shot.height / 2, shot.height, green), 0.5) << "the lower half is not mostly field";
    EXPECT_GT(shot.share(0, shot.height, mowed), 0.03) << "no mowed path shows";
}

TEST(Window, BeforeDrivingNoMowedGroundShows) {
    lvtest::TempDir dir;
    const lvtest::ProcessResult r =
        lvtest::runGame({"--headless", "--frames", "600", "--data-dir", (dir / "data").string(),
                         "--screenshot", (dir / "start.png").string()}); // the level's first seconds
    ASSERT_EQ(r.status, 0) << r.output;
    Picture shot;
    ASSERT_TRUE(shot.load(dir / "start.png")) << r.output;
    // Under the HUD the field ahead; above it, the far shore's water, seen well before it comes.
    EXPECT_GT(shot.share(shot.height * 15 / 100, shot.height / 2, green), 0.6)
        << "the field ahead of the mower is not in view";
    EXPECT_GT(shot.share(0, shot.height * 12 / 100, water), 0.3) << "the far shore is not in view";
    EXPECT_LT(shot.share(0, shot.height, mowed), 0.01);
}

TEST(Window, HeadlessScreenshotsDrawWhatTheWindowDraws) {
    ASSERT_TRUE(haveXvfb()) << "xvfb-run is missing: install xvfb (scripts/setup.sh does) to test the window";
    lvtest::TempDir dir;
    lvtest::writeText(dir / "drive.txt",
                      std::string(DriveScript) + "screenshot " + (dir / "mid.png").string() + "\n");
    const lvtest::ProcessResult windowed =
        runInXvfb({"--mute", "--unpaced", "--data-dir", (dir / "a").string(), "--script",
                   (dir / "drive.txt").string(), "--screenshot", (dir / "window.png").string()});
    ASSERT_EQ(windowed.status, 0) << windowed.output;
    const lvtest::ProcessResult headless =
        lvtest::runGame({"--headless", "--data-dir", (dir / "b").string(), "--script",
                         (dir / "drive.txt").string(), "--screenshot", (dir / "headless.png").string()});
    ASSERT_EQ(headless.status, 0) << headless.output;
    Picture a, b, mid;
    ASSERT_TRUE(a.load(dir / "window.png"));
    ASSERT_TRUE(b.load(dir / "headless.png"));
    ASSERT_TRUE(mid.load(dir / "mid.png")) << "the script's screenshot command wrote nothing";
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    double difference = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i)
        difference += std::abs(static_cast<int>(a.rgb[i]) - static_cast<int>(b.rgb[i]));
    EXPECT_LT(difference / static_cast<double>(a.rgb.size()), 4.0) << "mean difference per channel";
}

// --stats ends with the drawing's split by pass, every pass named, when a picture is drawn.
TEST(Window, StatsSplitTheDrawingByPass) {
    lvtest::TempDir dir;
    lvtest::writeText(dir / "shots.txt", "frames 5\nscreenshot " + (dir / "a.png").string() + "\nframes 5\n");
    const lvtest::ProcessResult r =
        lvtest::runGame({"--headless", "--stats", "--data-dir", (dir / "data").string(), "--script",
                         (dir / "shots.txt").string(), "--screenshot", (dir / "b.png").string()});
    ASSERT_EQ(r.status, 0) << r.output;
    const size_t at = r.output.find("stats: offscreen: draw passes (1 frames sampled):");
    ASSERT_NE(at, std::string::npos) << r.output;
    const std::string line = r.output.substr(at, r.output.find('\n', at) - at);
    for (const char* pass : {"clears", "collecting and culling", "shadows", "opaque lit objects",
                             "grass shells", "particles", "transparent", "UI", "swap and the rest"})
        EXPECT_NE(line.find(pass), std::string::npos) << pass << " in: " << line;
}

// The same scripted drive drawn with each GPU backend, and on a GL context without compute shaders
// (the fall-back to the CPU backend): one picture, and the backend each run names is the one asked.
TEST(Window, EveryBackendDrawsTheSamePicture) {
    struct Case {
        const char* name;
        const char* gpu;
        const char* glVersion; // MESA_GL_VERSION_OVERRIDE, or null
        const char* line;      // the GPU module's line
    };
    const Case cases[] = {{"gl", "gl", nullptr, "GPU: OpenGL"},
                          {"cpu", "cpu", nullptr, "GPU: CPU reference backend"},
                          {"fallback", "auto", "3.3", "GPU: CPU reference backend"}};
    lvtest::TempDir dir;
    lvtest::writeText(dir / "drive.txt", DriveScript);
    std::vector<Picture> shots;
    for (const Case& c : cases) {
        if (c.glVersion) setenv("MESA_GL_VERSION_OVERRIDE", c.glVersion, 1);
        const lvtest::ProcessResult r = lvtest::runGame(
            {"--headless", "--gpu", c.gpu, "--data-dir", (dir / c.name).string(), "--script",
             (dir / "drive.txt").string(), "--screenshot", (dir / (std::string(c.name) + ".png")).string()});
        if (c.glVersion) unsetenv("MESA_GL_VERSION_OVERRIDE");
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.output;
        EXPECT_NE(r.output.find(c.line), std::string::npos) << c.name << ": " << r.output;
        Picture& shot = shots.emplace_back();
        ASSERT_TRUE(shot.load(dir / (std::string(c.name) + ".png"))) << c.name;
        EXPECT_GT(shot.share(shot.height / 2, shot.height, green), 0.5)
            << c.name << ": the field is not grass";
        EXPECT_GT(shot.share(0, shot.height, mowed), 0.03) << c.name << ": no mowed path shows";
    }
    for (size_t k = 1; k < shots.size(); ++k) {
        ASSERT_EQ(shots[k].rgb.size(), shots[0].rgb.size());
        double difference = 0;
        for (size_t i = 0; i < shots[0].rgb.size(); ++i)
            difference += std::abs(static_cast<int>(shots[k].rgb[i]) - static_cast<int>(shots[0].rgb[i]));
        EXPECT_LT(difference / static_cast<double>(shots[0].rgb.size()), 1.0)
            << cases[k].name << " against gl: mean difference per channel";
    }
}

TEST(Window, SameScriptGivesTheSameEventsWithAndWithoutTheWindow) {
    ASSERT_TRUE(haveXvfb()) << "xvfb-run is missing: install xvfb (scripts/setup.sh does) to test the window";
    lvtest::TempDir dir;
    lvtest::writeText(dir / "run.txt",
                      std::string(DriveScript) +
                          "drive-to 6 0\ndrive-to 6 -4\ndrive-to 8 -6.2\nwait 3\ndump\n"
                          "background on\nwait 0.2\n"
                          "background off\nkey down R\nframes 2\nkey up R\nwait 0.5\ndump\n");
    const lvtest::ProcessResult windowed =
        runInXvfb({"--unpaced", "--data-dir", (dir / "a").string(), "--script", (dir / "run.txt").string(),
                   "--events", (dir / "window.jsonl").string()});
    ASSERT_EQ(windowed.status, 0) << windowed.output;
    const lvtest::ProcessResult headless =
        lvtest::runGame({"--headless", "--data-dir", (dir / "b").string(), "--script",
                         (dir / "run.txt").string(), "--events", (dir / "headless.jsonl").string()});
    ASSERT_EQ(headless.status, 0) << headless.output;
    const std::vector<nlohmann::json> a = gameEvents(dir / "window.jsonl"),
                                      b = gameEvents(dir / "headless.jsonl");
    ASSERT_GT(a.size(), 20u);
    EXPECT_TRUE(std::any_of(a.begin(), a.end(), [](const nlohmann::json& e) {
        return e["kind"] == "vibrate";
    })) << "the drive sold nothing";
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(a[i], b[i]) << "event " << i;
}

TEST(Window, FlagsAreCheckedBeforeAnythingOpens) {
    const std::vector<std::vector<std::string>> bad = {
        {"--window"},     {"--window", "0x960"}, {"--window", "540"},  {"--window", "axb"},
        {"--screenshot"}, {"--screenshot", ""},  {"--screenshot", "-"}};
    for (const auto& args : bad) {
        const app::ParseResult parsed = app::parseOptions(args);
        EXPECT_NE(parsed.error.find(args[0]), std::string::npos) << args[0] << ": " << parsed.error;
    }
    const app::ParseResult good =
        app::parseOptions({"--window", "270x480", "--mute", "--screenshot", "a.png", "--stats", "--unpaced"});
    ASSERT_EQ(good.error, "");
    EXPECT_TRUE(good.options.unpaced);
    EXPECT_FALSE(app::parseOptions({"--window", "270x480"}).options.unpaced) << "paced unless asked";
    EXPECT_EQ(good.options.windowWidth, 270);
    EXPECT_EQ(good.options.windowHeight, 480);
    EXPECT_TRUE(good.options.mute);
    EXPECT_EQ(good.options.screenshotPath, "a.png");
    EXPECT_TRUE(good.options.stats);

    lvtest::TempDir dir;
    const lvtest::ProcessResult usage =
        lvtest::runGame({"--window", "12x12", "--data-dir", (dir / "data").string()});
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.output.find("usage:"), std::string::npos) << usage.output;
    const lvtest::ProcessResult unwritable =
        lvtest::runGame({"--headless", "--frames", "1", "--data-dir", (dir / "data").string(), "--screenshot",
                         (dir / "no-such-folder" / "shot.png").string()});
    EXPECT_EQ(unwritable.status, 2);
    EXPECT_NE(unwritable.output.find("cannot write the screenshot"), std::string::npos) << unwritable.output;
}

// ---------------------------------------------------------------- the renderer in this process

// A surfaceless context with a 64 x 64 framebuffer and an engine with a screen of the same size.
class WindowOffscreen : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(context_.create(error)) << error;
        ASSERT_TRUE(target_.create(Size, Size, error)) << error;
        ASSERT_TRUE(view_.init(error)) << error;
        lv::Engine::Settings settings;
        settings.screenWidth = Size;
        settings.screenHeight = Size;
        engine_ = std::make_unique<lv::Engine>(settings);
    }
    // A fresh engine, for a second picture in one test.
    void resetEngine() {
        lv::Engine::Settings settings;
        settings.screenWidth = Size;
        settings.screenHeight = Size;
        engine_.reset();
        engine_ = std::make_unique<lv::Engine>(settings);
    }
    // The picture after one frame of the scene that build made.
    Picture draw(const std::function<void(lv::Scene&)>& build) {
        engine_->sceneList().add("Test", build);
        engine_->loadScene(0);
        engine_->step();
        target_.bind();
        view_.draw(*engine_, Size, Size);
        Picture p;
        p.width = p.height = Size;
        const std::vector<std::uint8_t> rgba = lv::gl::readPixels(0, 0, Size, Size);
        for (size_t i = 0; i < rgba.size(); i += 4)
            p.rgb.insert(p.rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
        return p;
    }
    static void topDownCamera(lv::Scene& scene, float height) {
        lv::GameObject& eye = scene.create("Camera");
        eye.addComponent<lv::Camera>().background = {0, 0, 0, 1};
        eye.transform().setPosition({0, height, 0});
        eye.transform().setRotation(lv::math::euler(90, 0, 0)); // looking down, +z up the picture
    }
    static constexpr int Size = 64;
    lv::gl::HeadlessContext context_;
    lv::gl::Framebuffer target_;
    lv::gl::View view_;
    std::unique_ptr<lv::Engine> engine_;
};

TEST_F(WindowOffscreen, FieldShowsMowedGrassWherePaintedAndBladesElsewhere) {
    registerFieldShader(); // the game's, as the scenes register it
    const Picture p = draw([](lv::Scene& scene) {
        topDownCamera(scene, 1.2f);
        lv::GameObject& field = scene.create("Field");
        field.transform().setLocalScale({2, 1, 2});
        auto m = std::make_shared<lv::Material>("Field", "Field");
        m->setColor({0.37f, 0.66f, 0.24f, 1}); // the meadow's green
        // The mask: the left half of the texture (u < 0.5, world x < 0) is mowed.
        auto mask = std::make_shared<lv::Texture>("Mask", 8, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                std::uint8_t* px = &mask->pixels()[static_cast<size_t>((y * 8 + x) * 4)];
                px[0] = px[1] = px[2] = x < 4 ? 255 : 0;
            }
        mask->linearFiltering = false;
        m->setTexture("_NoGrassTex", mask);
        lv::Renderer& r = field.addComponent<lv::Renderer>();
        r.mesh = lv::MeshKind::Plane;
        r.setSharedMaterial(m);
    });
    const auto leftMowed = [&](int r, int g, int b) { return mowed(r, g, b); };
    // Columns 0..27 show x < 0, columns 36..63 x > 0 (the camera's right is +x).
    Picture left = p, right = p;
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x)
            for (int c = 0; c < 3; ++c) {
                unsigned char& l = left.rgb[(static_cast<size_t>(y) * Size + x) * 3 + c];
                unsigned char& rr = right.rgb[(static_cast<size_t>(y) * Size + x) * 3 + c];
                if (x >= 28) l = 0;
                if (x < 36) rr = 0;
            }
    EXPECT_GT(left.share(0, Size, leftMowed), 0.35) << "the painted half shows no mowed grass";
    // Columns 0..27 are 28 / 64 of the picture: no blade stands in the painted half.
    const auto blade = [](int r, int g, int b) { return (r > 0 || g > 0 || b > 0) && !mowed(r, g, b); };
    EXPECT_LT(left.share(0, Size, blade), 0.004) << "blades grow where the grass is mowed";
    EXPECT_GT(right.share(0, Size, green), 0.35) << "the unpainted half shows no grass";
    EXPECT_LT(right.share(0, Size, mowed), 0.05) << "the unpainted half looks mowed";
}

// The vertex shader's sway turns the mesh as swayRotation says, between the transform's rotation and
// its scale: a swaying stretched box draws as the same box turned by that rotation.
TEST_F(WindowOffscreen, SwayDrawsTheRotationSwayRotationGives) {
    const lv::Renderer::Sway sway{40, 60, 3000}; // large, so one frame turns it far
    enum class Pose { Swaying, Turned, Still };
    const auto scene = [&](Pose pose) {
        return [&, pose](lv::Scene& s) {
            topDownCamera(s, 3);
            lv::GameObject& box = s.create("Box");
            box.transform().setLocalScale({0.25f, 1.0f, 1.6f});
            lv::Renderer& r = box.addComponent<lv::Renderer>();
            r.mesh = lv::MeshKind::Box;
            r.castShadows = false;
            auto m = std::make_shared<lv::Material>("Box", "Unlit");
            m->setColor({1, 1, 1, 1});
            r.setSharedMaterial(m);
            if (pose == Pose::Swaying) r.sway = sway;
            if (pose == Pose::Turned) // as the sway stands when the frame is drawn: after one step
                box.transform().setLocalRotation(lv::swayRotation(sway, 1.0f / 60.0f));
        };
    };
    const Picture swaying = draw(scene(Pose::Swaying));
    resetEngine();
    const Picture turned = draw(scene(Pose::Turned));
    resetEngine();
    const Picture still = draw(scene(Pose::Still));
    const auto white = [](const Picture& p, size_t i) {
        return p.rgb[i] > 200 && p.rgb[i + 1] > 200 && p.rgb[i + 2] > 200;
    };
    long lit = 0, fromTurned = 0, fromStill = 0;
    for (size_t i = 0; i < swaying.rgb.size(); i += 3) {
        lit += white(swaying, i);
        fromTurned += white(swaying, i) != white(turned, i);
        fromStill += white(swaying, i) != white(still, i);
    }
    ASSERT_GT(lit, 100) << "the box is not in the picture";
    EXPECT_LT(fromTurned, lit / 50) << "pixels where the swaying box and the turned box differ";
    EXPECT_GT(fromStill, lit / 5) << "the sway did not turn the box";
}

// Ground seen from above: a floating box shades it, and past the sun's map, which covers only the
// ground round the view's centre, the ground is as lit as in the sun inside it. The ground a lit box's
// top, and the field's plane, mowed all over (its stubble one colour but for its grain).
TEST_F(WindowOffscreen, ABoxShadesTheGroundAndPastTheSunsMapTheGroundIsLit) {
    registerFieldShader();
    for (const bool field : {false, true}) {
        SCOPED_TRACE(field ? "the field" : "a lit box");
        resetEngine();
        const Picture p = draw([field](lv::Scene& scene) {
            topDownCamera(scene, 14);
            const auto box = [&](lv::Vec3 at, lv::Vec3 size, lv::Vec4 colour) {
                lv::GameObject& o = scene.create("Box");
                o.transform().setPosition(at);
                o.transform().setLocalScale(size);
                lv::Renderer& r = o.addComponent<lv::Renderer>();
                r.mesh = lv::MeshKind::Box;
                r.setSharedMaterial(std::make_shared<lv::Material>("Box", "Standard"));
                r.sharedMaterial()->setColor(colour);
                return &r;
            };
            if (field) {
                lv::GameObject& plane = scene.create("Field");
                plane.transform().setLocalScale({40, 1, 40});
                auto m = std::make_shared<lv::Material>("Field", "Field");
                m->setColor({0.6f, 0.6f, 0.6f, 1});
                auto mask = std::make_shared<lv::Texture>("Mask", 4, 4);
                mask->fill({1, 0, 0, 1}); // mowed all over
                m->setTexture("_NoGrassTex", mask);
                lv::Renderer& r = plane.addComponent<lv::Renderer>();
                r.mesh = lv::MeshKind::Plane;
                r.setSharedMaterial(m);
            } else {
                box({0, -0.5f, 0}, {40, 1, 40}, {0.6f, 0.6f, 0.6f, 1}); // the ground, its top at 0
            }
            box({0, 1.5f, 0}, {1, 1, 1}, {0.9f, 0.1f, 0.1f, 1}); // a red box over it
        });
        // The ground: grey (or green) in the sun, darker in the sky's light alone; not the red box.
        const auto ground = [](const unsigned char* c) { return c[0] < c[1] + 30 && c[1] > 20; };
        std::vector<int> greens;
        for (size_t i = 0; i < p.rgb.size(); i += 3)
            if (ground(&p.rgb[i])) greens.push_back(p.rgb[i + 1]);
        ASSERT_GT(greens.size(), static_cast<size_t>(Size * Size / 2)) << "the ground is not in the picture";
        std::sort(greens.begin(), greens.end());
        const int sunny = greens[greens.size() * 3 / 4];
        EXPECT_LT(greens.front(), sunny * 0.8) << "no shadow on the ground";
        // The corners lie some 8 to 14 units from where the map's centre falls on the ground: past its
        // 4.5-unit reach on every side.
        for (const auto& [x, y] : {std::pair{1, 1}, {Size - 2, 1}, {1, Size - 2}, {Size - 2, Size - 2}}) {
            const unsigned char* c = &p.rgb[(static_cast<size_t>(y) * Size + x) * 3];
            EXPECT_TRUE(ground(c)) << "corner " << x << ", " << y;
            EXPECT_GT(c[1], sunny * 0.85) << "corner " << x << ", " << y << " is in shadow";
        }
    }
}

TEST_F(WindowOffscreen, ButtonThatCannotBeClickedIsGreyed) {
    const Picture p = draw([](lv::Scene& scene) {
        lv::GameObject& canvas = lv::ui::createElement("Canvas", nullptr, {32, 32}, {64, 64});
        for (float x : {16.0f, 48.0f}) {
            lv::GameObject& o = lv::ui::createElement("Button", &canvas.transform(), {x, 32}, {28, 60});
            lv::Image& image = o.addComponent<lv::Image>();
            image.color = {0.95f, 0.3f, 0.1f, 1};
            image.sprite = "button";
            o.addComponent<lv::Button>().interactable = x < 32;
        }
        (void)scene;
    });
    const auto orange = [](int r, int g, int b) { return r > 150 && r > g + 80 && r > b + 80; };
    const auto greyish = [](int r, int g, int b) {
        return r > 40 && std::abs(r - g) < 40 && std::abs(r - b) < 40;
    };
    Picture left = p, right = p;
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x)
            for (int c = 0; c < 3; ++c) {
                if (x >= 32) left.rgb[(static_cast<size_t>(y) * Size + x) * 3 + c] = 0;
                if (x < 32) right.rgb[(static_cast<size_t>(y) * Size + x) * 3 + c] = 0;
            }
    EXPECT_GT(left.share(0, Size, orange), 0.25);
    EXPECT_GT(right.share(0, Size, greyish), 0.25);
    EXPECT_LT(right.share(0, Size, orange), 0.01);
}

// ---------------------------------------------------------------- the mouse as the finger

TEST(Window, WindowPointsLandOnTheScreenThroughThePicture) {
    // A window half the screen's size: pixel centres scale by two, y turns to count from the bottom.
    EXPECT_EQ(app::windowToScreen({135, 360}, {270, 480}, {270, 480}, 540, 960), lv::Vec2(271, 239));
    // A square window shows the portrait picture between bars: its left edge is 118 pixels in.
    const lv::Vec2 corner = app::windowToScreen({118, 0}, {540, 540}, {540, 540}, 540, 960);
    EXPECT_NEAR(corner.x, 0.9, 0.1);
    EXPECT_NEAR(corner.y, 959.1, 0.1);
    EXPECT_EQ(app::windowToScreen({0, 270}, {540, 540}, {540, 540}, 540, 960).x, 0.0f) << "a bar clamps";
    // A high-density drawable of twice the window's pixels lands on the same screen point.
    EXPECT_EQ(app::windowToScreen({135, 360}, {270, 480}, {540, 960}, 540, 960),
              app::windowToScreen({135, 360}, {270, 480}, {270, 480}, 540, 960));
}

TEST(Window, PressOnAButtonClicksItAndDoesNotTouch) {
    lvtest::TempDir dir;
    int clicks = 0;
    lv::Engine engine;
    engine.sceneList().add("Test", [&](lv::Scene&) {
        lv::GameObject& canvas = lv::ui::createElement("Canvas", nullptr, {270, 480}, {540, 960});
        lv::GameObject& o = lv::ui::createElement("Next", &canvas.transform(), {270, 300}, {200, 80});
        o.addComponent<lv::Image>();
        o.addComponent<lv::Button>().onClick.addListener([&] { ++clicks; });
    });
    engine.loadScene(0);
    app::Session session(engine);
    std::string error;
    ASSERT_TRUE(session.input().startRecording(dir / "run.txt", "test", error)) << error;
    session.step();

    EXPECT_EQ(app::pressAt(session, {300, 320}), app::Press::Button);
    EXPECT_EQ(clicks, 1);
    session.step();
    EXPECT_FALSE(engine.input().pointerWentDown()) << "the press reached the joystick";

    EXPECT_EQ(app::pressAt(session, {300, 700}), app::Press::Touch);
    session.step();
    EXPECT_TRUE(engine.input().pointerWentDown());
    EXPECT_EQ(clicks, 1);
    session.input().finishRecording();
    const std::string text = lvtest::readText(dir / "run.txt");
    EXPECT_NE(text.find("frames 1\npress Next\nframes 1\ntouch down 300 700\n"), std::string::npos) << text;
}

// ---------------------------------------------------------------- sound

float loudness(lv::audio::Mixer& mixer, int frames) {
    std::vector<float> out(static_cast<size_t>(frames));
    mixer.mix(out.data(), frames);
    float peak = 0;
    for (float v : out)
        peak = std::max(peak, std::abs(v));
    return peak;
}

TEST(Window, MixerPlaysTheScenesSoundsUntilTheyStop) {
    lv::Engine engine;
    engine.sceneList().add("Test", [](lv::Scene& scene) {
        lv::AudioSource& hum = scene.create("Engine").addComponent<lv::AudioSource>();
        hum.clip = {"mower_engine", 1.0f};
        hum.loop = true;
    });
    engine.loadScene(0);
    engine.step();
    scenes::sounds::registerSounds(); // the game hands its sounds down at start
    lv::audio::Mixer mixer;
    lv::Audio::setListening(true);
    lv::AudioSource* hum = engine.findObjectOfType<lv::AudioSource>();
    ASSERT_NE(hum, nullptr);
    hum->play();
    mixer.update();
    // A loop keeps sounding past its own length.
    EXPECT_GT(loudness(mixer, lv::audio::SampleRate * 3), 0.05f);
    EXPECT_GT(loudness(mixer, 2048), 0.05f);
    hum->stop();
    mixer.update();
    loudness(mixer, 1024); // its fade out
    EXPECT_LT(loudness(mixer, 2048), 0.002f);
    // A one-shot ends by itself.
    mixer.play("coin_clink");
    EXPECT_GT(loudness(mixer, 1024), 0.05f);
    loudness(mixer, lv::audio::SampleRate);
    EXPECT_EQ(mixer.voiceCount(), 0);
    lv::Audio::setListening(false);
}

TEST(Window, EngineLoopHasNoSeam) {
    const std::vector<float> loop = scenes::sounds::synthesise("mower_engine");
    ASSERT_GT(loop.size(), 1000u);
    float largestStep = 0;
    for (size_t i = 1; i < loop.size(); ++i)
        largestStep = std::max(largestStep, std::abs(loop[i] - loop[i - 1]));
    // Wrapping round is no bigger a jump than the sound makes anywhere else.
    EXPECT_LE(std::abs(loop.front() - loop.back()), largestStep * 1.5f);
}

TEST(Window, WithoutADisplayTheWindowSaysSoAndExitsWithOne) {
    lvtest::TempDir dir;
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " +
                                lvtest::shellQuote(LV_GAME_BINARY) + " --frames 5 --mute --data-dir " +
                                lvtest::shellQuote((dir / "data").string()) + " 2>&1";
    const lvtest::ProcessResult r = lvtest::runCommand(command);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("no display"), std::string::npos) << r.output;
}

TEST(Window, ALaunchDrawsAFreshSeedThatItsRecordingReplays) {
    ASSERT_TRUE(haveXvfb()) << "xvfb-run is missing: install xvfb (scripts/setup.sh does) to test the window";
    lvtest::TempDir dir;
    const lvtest::ProcessResult played =
        runInXvfb({"--mute", "--unpaced", "--autoplay", "--seconds", "4", "--data-dir", (dir / "a").string(),
                   "--record", (dir / "run.txt").string(), "--events", (dir / "window.jsonl").string()});
    ASSERT_EQ(played.status, 1) << "not won in 4 s: " << played.output;
    std::ifstream recording(dir / "run.txt");
    std::string header;
    std::getline(recording, header);
    const size_t at = header.find("--seed ");
    ASSERT_NE(at, std::string::npos) << header;
    const std::string seed = header.substr(at + 7, header.find(' ', at + 7) - at - 7);
    EXPECT_NE(seed, "1") << "a window launched without --seed draws a seed of its own";
    bool logged = false;
    for (const nlohmann::json& e : lvtest::readJsonLines(dir / "window.jsonl"))
        logged = logged || e.value("text", "") == "Seed " + seed;
    EXPECT_TRUE(logged) << "the window logs its seed " << seed;

    const lvtest::ProcessResult replayed =
        lvtest::runGame({"--headless", "--seed", seed, "--data-dir", (dir / "b").string(), "--script",
                         (dir / "run.txt").string(), "--events", (dir / "replay.jsonl").string()});
    ASSERT_EQ(replayed.status, 0) << replayed.output;
    const std::vector<nlohmann::json> a = gameEvents(dir / "window.jsonl"),
                                      b = gameEvents(dir / "replay.jsonl");
    ASSERT_GT(a.size(), 10u);
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i)
        ASSERT_EQ(a[i], b[i]) << "event " << i;
}

} // namespace
