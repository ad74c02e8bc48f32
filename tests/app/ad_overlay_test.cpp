// UI layers and the ads' top layer: drawing order, hit-testing, and the overlay taking the window's
// presses while a full-screen ad shows (suite UiLayers).
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/pointer.h"
#include "app/session.h"
#include "platform/core/core.h"
#include "platform/sdk/ads/ads.h"
#include "platform/sdk/ads/overlay.h"
#include "platform/sdk/sdk.h"
#include "platform/ui/immediate.h"
#include "platform/ui/top_layer.h"
#include "platform/ui/ui.h"
#include "tests/support/ad_rig.h"
#include "tests/support/json_lines.h"
#include "tests/support/run_process.h"
#include "tests/support/stb_image.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_file.h"

namespace {

namespace ads = lv::sdk::ads;

// Two full-screen roots, each with a button over the same spot; the first made has the higher layer.
struct Layers {
    explicit Layers(int firstLayer, int secondLayer) {
        engine.sceneList().add("Test", [&, firstLayer, secondLayer](lv::Scene&) {
            add("Upper", firstLayer);
            add("Lower", secondLayer);
        });
        engine.loadScene(0);
        engine.step();
    }
    // The button is 200 by 80 about (270, 480), so it spans x 170 to 370 and y 440 to 520 in both
    // roots, and one press at the centre tests which root wins.
    void add(const char* name, int layer) {
        lv::GameObject& root =
            lv::ui::createElement(std::string(name) + "Canvas", nullptr, {270, 480}, {540, 960});
        // Layer 0 leaves the Canvas out altogether, so the cases with a 0 also check that a root
        // without one sorts as layer 0.
        if (layer != 0) root.addComponent<lv::Canvas>().sortOrder = layer;
        lv::GameObject& o = lv::ui::createElement(name, &root.transform(), {270, 480}, {200, 80});
        // The listener keeps the bare pointer, so name must outlive the scene; the string literals
        // passed in do.
        o.addComponent<lv::Button>().onClick.addListener([this, name] { clicked.push_back(name); });
    }
    // Declared before the engine and so destroyed after it: the listeners in the engine's scene
    // write here through this.
    std::vector<std::string> clicked;
    lv::Engine engine;
};

TEST(UiLayers, RootsDrawByLayerAndTheHighestIsHitFirst) {
    struct Case {
        int first, second;
        const char* drawnLast;
    };
    // Equal layers fall back to the order of making, so at 0 and 0 the second root is drawn last.
    // In the last case TopLayer + 9 is held below TopLayer and ties with TopLayer - 1, so the
    // second root wins again; without that limit UpperCanvas would be last.
    const Case cases[] = {{0, 0, "LowerCanvas"},
                          {5, 0, "UpperCanvas"},
                          {0, -3, "UpperCanvas"},
                          {lv::Canvas::TopLayer + 9, lv::Canvas::TopLayer - 1, "LowerCanvas"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} / {}", c.first, c.second));
        Layers l(c.first, c.second);
        // The roots come back in drawing order, so back() is the one on top.
        const std::vector<lv::GameObject*> roots = lv::ui::roots(l.engine);
        ASSERT_EQ(roots.size(), 2u);
        EXPECT_EQ(roots.back()->name, c.drawnLast);
        lv::Button* hit = lv::ui::buttonAt({270, 480});
        ASSERT_NE(hit, nullptr);
        EXPECT_EQ(hit->gameObject().name + "Canvas", c.drawnLast) << "what is drawn on top is hit";
        // In the last case the front root is UpperCanvas, the one that asked for TopLayer + 9, so
        // this checks the limit itself.
        EXPECT_LT(lv::ui::layerOf(*roots.front()), lv::Canvas::TopLayer) << "the game stays under the ads";
    }
}

TEST(UiLayers, AShownAdTakesEveryPressAndItsCloseControlClosesIt) {
    lvtest::TempDir dir;
    lv::Engine engine;
    int clicks = 0;
    engine.sceneList().add("Test", [&](lv::Scene&) {
        lv::GameObject& canvas = lv::ui::createElement("Canvas", nullptr, {270, 480}, {540, 960});
        // A high layer of the game's own and a button over the whole screen: a press that slips
        // past the ad anywhere shows up in clicks.
        canvas.addComponent<lv::Canvas>().sortOrder = 1000;
        lv::GameObject& o = lv::ui::createElement("Everywhere", &canvas.transform(), {270, 480}, {540, 960});
        o.addComponent<lv::Button>().onClick.addListener([&] { ++clicks; });
    });
    // An empty string means the services opened. With ads.wait on, the ad stays until one of its
    // controls is used, which leaves time to press around it.
    ASSERT_EQ(lv::sdk::open(engine, {dir.path(), {{"ads.latency", "0"}, {"ads.wait", "on"}}, 0}), "");
    app::Session session(engine);
    std::string error;
    ASSERT_TRUE(session.input().startRecording(dir / "run.txt", "test", error)) << error;
    // Passes the commands the services run on to the session's recording. The lambda refers to the
    // local session, so it has to be taken out again before the session goes.
    lv::sdk::setCommandRecorder([&](const std::string& line) { session.input().recordCommand(line); });
    engine.loadScene(0);
    std::shared_ptr<ads::InterstitialAd> ad;
    // A failed ASSERT inside a helper only leaves the helper; this wrapper makes it end the test
    // as well.
    ASSERT_NO_FATAL_FAILURE(lvtest::showInterstitial(session, ad));

    // Anywhere on the ad: taken by it, not the game's button under it.
    EXPECT_EQ(app::pressAt(session, {270, 480}), app::Press::Button);
    // pressAt reports Button for the ad too, so only the click count tells which of the two took
    // the press.
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(ads::showing());
    // Its close control, as the overlay draws it.
    lv::Vec2 close{-1, -1};
    // The control is found from the drawn pieces, so the press lands where a player would see the
    // X. The start value of -1 stays if there is no such piece.
    for (const auto& piece : ads::overlay::layout(540, 960))
        if (piece.kind == ads::overlay::Piece::Kind::Text && piece.text == "X")
            close = piece.min + piece.size * 0.5f;
    ASSERT_GE(close.x, 0) << "no close control is drawn";
    EXPECT_EQ(ads::overlay::commandAt(close, 540, 960), std::optional<std::string>("ad close"));
    EXPECT_EQ(app::pressAt(session, close), app::Press::Button);
    EXPECT_FALSE(ads::showing());
    // The press that closed the ad must not also fall through to the button under it.
    EXPECT_EQ(clicks, 0);
    session.step();
    // With no ad shown the game's button takes the press again.
    EXPECT_EQ(app::pressAt(session, {270, 480}), app::Press::Button);
    // Exactly 1 also shows that neither press on the ad was kept back and delivered after it
    // closed.
    EXPECT_EQ(clicks, 1);

    // The recording is finished before it is read back below.
    session.input().finishRecording();
    lv::sdk::setCommandRecorder(nullptr);
    lv::sdk::close();
    const std::string text = lvtest::readText(dir / "run.txt");
    EXPECT_NE(text.find("ad close\n"), std::string::npos) << text;
    // The last press does reach the button and is recorded after the close, so the search is for a
    // press directly before "ad close", not for any press at all.
    EXPECT_EQ(text.find("press Everywhere\nad close"), std::string::npos) << text;
}

// The centre of the overlay's control with this label, or (-1, -1).
lv::Vec2 controlAt(const char* label) {
    for (const auto& piece : ads::overlay::layout(540, 960))
        if (piece.kind == ads::overlay::Piece::Kind::Text && piece.text == label)
            return piece.min + piece.size * 0.5f;
    return {-1, -1};
}

TEST(UiLayers, OnceTheCountdownHasRunOutXAndContinueBothEndARewardedAdAsWatched) {
    struct Case {
        const char* control;
        double seconds; // of the ad before the press
        int rewards;
    };
    // The countdown ends somewhere between 0.5 and 1.5 seconds: X before it closes the ad without
    // a reward, while X and Continue after it each give exactly one.
    const Case cases[] = {{"X", 0.5, 0}, {"X", 1.5, 1}, {"Continue", 1.5, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} after {:f}", c.control, c.seconds));
        lvtest::TempDir dir;
        lv::Engine engine;
        // The scene is empty, so a press reported as Button can only have been taken by the ad.
        engine.sceneList().add("Test", [](lv::Scene&) {});
        ASSERT_EQ(lv::sdk::open(engine, lvtest::waitingAds(dir.path())), "");
        app::Session session(engine);
        engine.loadScene(0);
        lvtest::RewardedShow shown;
        ASSERT_NO_FATAL_FAILURE(shown.play(session, c.seconds));
        // This holds at 1.5 seconds too: the end of the countdown does not close the ad by itself.
        ASSERT_TRUE(ads::showing()) << "it waits for the player";
        const lv::Vec2 at = controlAt(c.control);
        ASSERT_GE(at.x, 0) << c.control << " is not drawn";
        EXPECT_EQ(app::pressAt(session, at), app::Press::Button);
        EXPECT_FALSE(ads::showing());
        session.step();
        EXPECT_EQ(shown.rewards, c.rewards);
        // Closed within the loop, since the next case opens the services again with a new engine
        // and folder.
        lv::sdk::close();
    }
}

// Whether the UI's top layer shows a text piece with these words, and where in the pieces.
std::optional<size_t> topText(const std::string& words) {
    // The ad's pieces and the pause overlay's share this one list in drawing order, so a larger
    // index means drawn later and on top.
    const std::vector<lv::ui::TopPiece> pieces = lv::ui::topLayer::pieces(540, 960);
    for (size_t i = 0; i < pieces.size(); ++i)
        if (pieces[i].kind == lv::ui::TopPiece::Kind::Text && pieces[i].text == words) return i;
    return std::nullopt;
}

// Paused while a full-screen ad shows: the "Paused" overlay lies over the ad and takes the press on
// the ad's X; resumed, the X closes the ad. A session that goes while paused takes its overlay along.
TEST(UiLayers, ThePausedOverlayLiesOverAFullScreenAdAndTakesItsPresses) {
    lvtest::TempDir dir;
    lv::Engine engine;
    engine.sceneList().add("Test", [](lv::Scene&) {});
    ASSERT_EQ(lv::sdk::open(engine, {dir.path(), {{"ads.latency", "0"}, {"ads.wait", "on"}}, 0}), "");
    {
        // The inner block ends the session while the engine and the services still live, so the
        // top layer can be asked afterwards what is left on it.
        app::Session session(engine);
        engine.loadScene(0);
        std::shared_ptr<ads::InterstitialAd> ad;
        ASSERT_NO_FATAL_FAILURE(lvtest::showInterstitial(session, ad));
        const lv::Vec2 close = controlAt("X");
        ASSERT_GE(close.x, 0);

        session.setPaused(true);
        const std::optional<size_t> paused = topText("Paused"), title = topText(ads::OverlayTitle);
        ASSERT_TRUE(paused && title);
        EXPECT_GT(*paused, *title) << "drawn after the ad, so over it";
        EXPECT_EQ(app::pressAt(session, close), app::Press::Button);
        // Both the overlay and the ad make pressAt report Button, so the ad still showing is what
        // proves the overlay took the press.
        EXPECT_TRUE(ads::showing()) << "the press went through the overlay to the ad";

        session.setPaused(false);
        EXPECT_FALSE(topText("Paused"));
        EXPECT_EQ(app::pressAt(session, close), app::Press::Button);
        EXPECT_FALSE(ads::showing());
        // Paused once more so that the session has an overlay up when it is destroyed at the end
        // of the block.
        session.setPaused(true);
    }
    EXPECT_FALSE(topText("Paused")) << "the overlay outlived its session";
    EXPECT_EQ(lv::ui::topLayer::covering(), "");
    lv::sdk::close();
}

// The picture of a game paused over the splash ad: the overlay's card where the ad's dark screen was.
TEST(UiLayers, APausedGameShowsPausedOverTheSplashAd) {
    lvtest::TempDir dir;
    // Both pictures come from one run, the first before the pause and the second after it, so the
    // pause is what changes between them.
    lvtest::writeText(dir / "script.txt", "wait 3\nscreenshot " + (dir / "ad.png").string() +
                                              "\npause on\nscreenshot " + (dir / "paused.png").string() +
                                              "\n");
    const lvtest::ProcessResult r =
        lvtest::runGame({"--headless", "--sdk", "ads.wait=on", "--data-dir", (dir / "data").string(),
                         "--script", (dir / "script.txt").string()});
    ASSERT_EQ(r.status, 0) << r.output;
    // Inside the card, beside its words.
    const auto brightness = [&](const char* file) {
        int width = 0, height = 0, channels = 0;
        // The last argument asks for three bytes a pixel whatever the file holds, which the index
        // below relies on.
        unsigned char* pixels = stbi_load((dir / file).c_str(), &width, &height, &channels, 3);
        if (!pixels) return -1;
        // Column 110 of the middle row: in a picture of 540 by 960 that is (480 * 540 + 110) * 3 =
        // byte 777930.
        const size_t at = (static_cast<size_t>(height / 2) * static_cast<size_t>(width) + 110) * 3;
        const int sum = pixels[at] + pixels[at + 1] + pixels[at + 2];
        stbi_image_free(pixels);
        return sum;
    };
    // The sum of three channels runs from 0 to 765, so the limits of 120 and 600 mean an average
    // below 40 and above 200 a channel.
    EXPECT_LT(brightness("ad.png"), 120) << "the splash ad's dark screen";
    EXPECT_GT(brightness("paused.png"), 600) << "the overlay's white card";
}

// Two immediate-mode controls, the second laid over the first's right half; each counts its clicks.
class OverlappingControls : public lv::Behaviour<OverlappingControls> {
public:
    void onGUI() override {
        // Under covers x 0 to 200 and Over 100 to 300, so they share 100 to 200. The later call
        // lies on top, although Under is asked first in each pass.
        if (lv::immediate::button({0, 300}, {200, 100}, "Under")) ++under;
        if (lv::immediate::button({100, 300}, {200, 100}, "Over")) ++over;
    }
    int under = 0, over = 0;
};

TEST(UiLayers, APressClicksTheTopmostImmediateModeControlThereAndRecordsItsLabel) {
    lvtest::TempDir dir;
    lv::Engine engine;
    // Immediate-mode state is not tied to this engine, so it is cleared before and after to keep
    // tests apart.
    lv::immediate::reset();
    OverlappingControls* controls = nullptr;
    engine.sceneList().add("Test", [&](lv::Scene& scene) {
        controls = &scene.create("Gui").addComponent<OverlappingControls>();
    });
    app::Session session(engine);
    std::string error;
    ASSERT_TRUE(session.input().startRecording(dir / "run.txt", "test", error)) << error;
    engine.loadScene(0);
    session.step();
    session.step();
    EXPECT_EQ(app::pressAt(session, {150, 350}), app::Press::Control);
    // A control's call returns true in a later onGUI pass, not inside pressAt, so the counts are
    // read after a step.
    session.step();
    EXPECT_EQ(controls->over, 1);
    EXPECT_EQ(controls->under, 0);
    EXPECT_EQ(app::pressAt(session, {50, 350}), app::Press::Control);
    session.step();
    EXPECT_EQ(controls->under, 1);
    session.input().finishRecording();
    const std::string text = lvtest::readText(dir / "run.txt");
    EXPECT_NE(text.find("press Over\n"), std::string::npos) << text;
    lv::immediate::reset();
}

// An empty scene with ads that load at once and a bottom banner, not loaded yet; closes the services.
struct BannerRig {
    BannerRig() {
        // The error is stored because gtest's ASSERT macros cannot be used in a constructor; each
        // test asserts that it is empty first.
        opened = lv::sdk::open(engine, {dir.path(), {{"ads.latency", "0"}}, 0});
        engine.sceneList().add("Test", [](lv::Scene&) {});
        engine.loadScene(0);
        // An optional, so that the banner can be made here, after the services have opened, and
        // not with the other members.
        banner.emplace(ads::unitId("banner"), ads::AdSize::banner(), ads::AdPosition::Bottom);
    }
    // The body runs before the members are destroyed, so the services close while the engine and
    // the folder still exist.
    ~BannerRig() { lv::sdk::close(); }
    // A copy would close the services a second time.
    BannerRig(const BannerRig&) = delete;
    BannerRig& operator=(const BannerRig&) = delete;

    lvtest::TempDir dir;
    lv::Engine engine;
    std::string opened; // the services' error, empty when they opened
    std::optional<ads::BannerView> banner;
};

TEST(UiLayers, ALoadedBannerIsAStripThatTakesItsPresses) {
    BannerRig rig;
    ASSERT_EQ(rig.opened, "");
    lv::Engine& engine = rig.engine;
    ads::BannerView& banner = *rig.banner;
    EXPECT_FALSE(ads::overlay::commandAt({270, 20}, 540, 960)) << "not before it has loaded";
    banner.loadAd({});
    // With a latency of 0 the load is done by the next frame, but not inside loadAd.
    engine.step();
    // An empty command means the press is taken and does nothing; no value at all means it is left
    // to the game. Height counts from the bottom, so 20 lies in the strip.
    EXPECT_EQ(ads::overlay::commandAt({270, 20}, 540, 960), std::optional<std::string>(""));
    EXPECT_FALSE(ads::overlay::commandAt({270, 480}, 540, 960)) << "above the strip the game plays";
    EXPECT_EQ(ads::overlay::layout(540, 960).size(), 2u) << "the strip and its label";
    banner.destroy();
    EXPECT_TRUE(ads::overlay::layout(540, 960).empty());
}

// A banner keeps a phone banner's proportions and its share of the screen's height, centred at the
// bottom, in portrait and in landscape: never a quarter of a landscape screen.
TEST(UiLayers, ABannerKeepsAPhoneBannersProportionsInEitherOrientation) {
    BannerRig rig;
    ASSERT_EQ(rig.opened, "");
    lv::Engine& engine = rig.engine;
    ads::BannerView& banner = *rig.banner;
    banner.loadAd({});
    engine.step();
    struct Case {
        int w, h, width, height;
    };
    // Both sides follow the screen's height: the width is half of it and the height 75/960 of it,
    // with the fraction dropped. At 960 by 540 that gives 270 and 42.19, so 42, close to the 6.4
    // to 1 of 480 by 75.
    for (const Case& c : {Case{540, 960, 480, 75}, Case{1080, 1920, 960, 150}, Case{960, 540, 270, 42},
                          Case{1920, 1080, 540, 84}}) {
        SCOPED_TRACE(fmt::format("{}x{}", c.w, c.h));
        // The placement follows the new size at once, with no step or reload between.
        engine.setScreenSize(c.w, c.h);
        ASSERT_EQ(ads::banners().size(), 1u);
        const ads::BannerPlacement p = ads::banners()[0];
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
        // The margins are equal: (540 - 480) / 2 = 30 in the first case and (960 - 270) / 2 = 345
        // in the third.
        EXPECT_EQ(p.x, (c.w - c.width) / 2);
        EXPECT_EQ(p.y, 0);
        EXPECT_LT(p.height, c.h / 10);
    }
    banner.destroy();
}

} // namespace
