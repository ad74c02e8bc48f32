// UI layers and the ads' top layer: drawing order, hit-testing, and the overlay taking the window's
// presses while a full-screen ad shows (suite UiLayers).
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/pointer.h"
#include "app/session.h"
#include "platform/core/core.h"
#include "platform/sdk/ads/ads.h"
#include "platform/sdk/ads/overlay.h"
#include "platform/sdk/sdk.h"
#include "platform/ui/immediate.h"
#include "platform/ui/ui.h"
#include "tests/support/temp_dir.h"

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
    void add(const char* name, int layer) {
        lv::GameObject& root =
            lv::ui::createElement(std::string(name) + "Canvas", nullptr, {270, 480}, {540, 960});
        if (layer != 0) root.addComponent<lv::Canvas>().sortOrder = layer;
        lv::GameObject& o = lv::ui::createElement(name, &root.transform(), {270, 480}, {200, 80});
        o.addComponent<lv::Button>().onClick.addListener([this, name] { clicked.push_back(name); });
    }
    std::vector<std::string> clicked;
    lv::Engine engine;
};

TEST(UiLayers, RootsDrawByLayerAndTheHighestIsHitFirst) {
    struct Case {
        int first, second;
        const char* drawnLast;
    };
    const Case cases[] = {{0, 0, "LowerCanvas"},
                          {5, 0, "UpperCanvas"},
                          {0, -3, "UpperCanvas"},
                          {lv::Canvas::TopLayer + 9, lv::Canvas::TopLayer - 1, "LowerCanvas"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} / {}", c.first, c.second));
        Layers l(c.first, c.second);
        const std::vector<lv::GameObject*> roots = lv::ui::roots(l.engine);
        ASSERT_EQ(roots.size(), 2u);
        EXPECT_EQ(roots.back()->name, c.drawnLast);
        lv::Button* hit = lv::ui::buttonAt({270, 480});
        ASSERT_NE(hit, nullptr);
        EXPECT_EQ(hit->gameObject().name + "Canvas", c.drawnLast) << "what is drawn on top is hit";
        EXPECT_LT(lv::ui::layerOf(*roots.front()), lv::Canvas::TopLayer) << "the game stays under the ads";
    }
}

TEST(UiLayers, AShownAdTakesEveryPressAndItsCloseControlClosesIt) {
    lvtest::TempDir dir;
    lv::Engine engine;
    int clicks = 0;
    engine.sceneList().add("Test", [&](lv::Scene&) {
        lv::GameObject& canvas = lv::ui::createElement("Canvas", nullptr, {270, 480}, {540, 960});
        canvas.addComponent<lv::Canvas>().sortOrder = 1000;
        lv::GameObject& o = lv::ui::createElement("Everywhere", &canvas.transform(), {270, 480}, {540, 960});
        o.addComponent<lv::Button>().onClick.addListener([&] { ++clicks; });
    });
    ASSERT_EQ(lv::sdk::open(engine, {dir.path(), {{"ads.latency", "0"}, {"ads.wait", "on"}}, 0}), "");
    app::Session session(engine);
    std::string error;
    ASSERT_TRUE(session.input().startRecording(dir / "run.txt", "test", error)) << error;
    lv::sdk::setCommandRecorder([&](const std::string& line) { session.input().recordCommand(line); });
    engine.loadScene(0);
    std::shared_ptr<ads::InterstitialAd> ad;
    ads::InterstitialAd::load(ads::unitId("interstitial"), {},
                              [&](auto loaded, const auto&) { ad = loaded; });
    session.step();
    session.step();
    ASSERT_TRUE(ad);
    ad->show();
    ASSERT_TRUE(ads::showing());

    // Anywhere on the ad: taken by it, not the game's button under it.
    EXPECT_EQ(app::pressAt(session, {270, 480}), app::Press::Button);
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(ads::showing());
    // Its close control, as the overlay draws it.
    lv::Vec2 close{-1, -1};
    for (const auto& piece : ads::overlay::layout(540, 960))
        if (piece.kind == ads::overlay::Piece::Kind::Text && piece.text == "X")
            close = piece.min + piece.size * 0.5f;
    ASSERT_GE(close.x, 0) << "no close control is drawn";
    EXPECT_EQ(ads::overlay::commandAt(close, 540, 960), std::optional<std::string>("ad close"));
    EXPECT_EQ(app::pressAt(session, close), app::Press::Button);
    EXPECT_FALSE(ads::showing());
    EXPECT_EQ(clicks, 0);
    session.step();
    // With no ad shown the game's button takes the press again.
    EXPECT_EQ(app::pressAt(session, {270, 480}), app::Press::Button);
    EXPECT_EQ(clicks, 1);

    session.input().finishRecording();
    lv::sdk::setCommandRecorder(nullptr);
    lv::sdk::close();
    std::ifstream in(dir / "run.txt");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("ad close\n"), std::string::npos) << text;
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
    const Case cases[] = {{"X", 0.5, 0}, {"X", 1.5, 1}, {"Continue", 1.5, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} after {:f}", c.control, c.seconds));
        lvtest::TempDir dir;
        lv::Engine engine;
        engine.sceneList().add("Test", [](lv::Scene&) {});
        ASSERT_EQ(
            lv::sdk::open(engine,
                          {dir.path(), {{"ads.latency", "0"}, {"ads.wait", "on"}, {"ads.duration", "1"}}, 0}),
            "");
        app::Session session(engine);
        engine.loadScene(0);
        std::shared_ptr<ads::RewardedAd> ad;
        ads::RewardedAd::load(ads::unitId("rewarded"), {}, [&](auto loaded, const auto&) { ad = loaded; });
        session.step();
        session.step();
        ASSERT_TRUE(ad);
        int rewards = 0;
        ad->show([&](const ads::Reward&) { ++rewards; });
        for (int i = 0; i < static_cast<int>(c.seconds * 60); ++i)
            session.step();
        ASSERT_TRUE(ads::showing()) << "it waits for the player";
        const lv::Vec2 at = controlAt(c.control);
        ASSERT_GE(at.x, 0) << c.control << " is not drawn";
        EXPECT_EQ(app::pressAt(session, at), app::Press::Button);
        EXPECT_FALSE(ads::showing());
        session.step();
        EXPECT_EQ(rewards, c.rewards);
        lv::sdk::close();
    }
}

// Two immediate-mode controls, the second laid over the first's right half; each counts its clicks.
class OverlappingControls : public lv::Behaviour<OverlappingControls> {
public:
    void onGUI() override {
        if (lv::immediate::button({0, 300}, {200, 100}, "Under")) ++under;
        if (lv::immediate::button({100, 300}, {200, 100}, "Over")) ++over;
    }
    int under = 0, over = 0;
};

TEST(UiLayers, APressClicksTheTopmostImmediateModeControlThereAndRecordsItsLabel) {
    lvtest::TempDir dir;
    lv::Engine engine;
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
    session.step();
    EXPECT_EQ(controls->over, 1);
    EXPECT_EQ(controls->under, 0);
    EXPECT_EQ(app::pressAt(session, {50, 350}), app::Press::Control);
    session.step();
    EXPECT_EQ(controls->under, 1);
    session.input().finishRecording();
    std::ifstream in(dir / "run.txt");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("press Over\n"), std::string::npos) << text;
    lv::immediate::reset();
}

TEST(UiLayers, ALoadedBannerIsAStripThatTakesItsPresses) {
    lvtest::TempDir dir;
    lv::Engine engine;
    ASSERT_EQ(lv::sdk::open(engine, {dir.path(), {{"ads.latency", "0"}}, 0}), "");
    engine.sceneList().add("Test", [](lv::Scene&) {});
    engine.loadScene(0);
    ads::BannerView banner(ads::unitId("banner"), ads::AdSize::banner(), ads::AdPosition::Bottom);
    EXPECT_FALSE(ads::overlay::commandAt({270, 20}, 540, 960)) << "not before it has loaded";
    banner.loadAd({});
    engine.step();
    EXPECT_EQ(ads::overlay::commandAt({270, 20}, 540, 960), std::optional<std::string>(""));
    EXPECT_FALSE(ads::overlay::commandAt({270, 480}, 540, 960)) << "above the strip the game plays";
    EXPECT_EQ(ads::overlay::layout(540, 960).size(), 2u) << "the strip and its label";
    banner.destroy();
    EXPECT_TRUE(ads::overlay::layout(540, 960).empty());
    lv::sdk::close();
}

// A banner keeps a phone banner's proportions and its share of the screen's height, centred at the
// bottom, in portrait and in landscape: never a quarter of a landscape screen.
TEST(UiLayers, ABannerKeepsAPhoneBannersProportionsInEitherOrientation) {
    lvtest::TempDir dir;
    lv::Engine engine;
    ASSERT_EQ(lv::sdk::open(engine, {dir.path(), {{"ads.latency", "0"}}, 0}), "");
    engine.sceneList().add("Test", [](lv::Scene&) {});
    engine.loadScene(0);
    ads::BannerView banner(ads::unitId("banner"), ads::AdSize::banner(), ads::AdPosition::Bottom);
    banner.loadAd({});
    engine.step();
    struct Case {
        int w, h, width, height;
    };
    for (const Case& c : {Case{540, 960, 480, 75}, Case{1080, 1920, 960, 150}, Case{960, 540, 270, 42},
                          Case{1920, 1080, 540, 84}}) {
        SCOPED_TRACE(fmt::format("{}x{}", c.w, c.h));
        engine.setScreenSize(c.w, c.h);
        ASSERT_EQ(ads::banners().size(), 1u);
        const ads::BannerPlacement p = ads::banners()[0];
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
        EXPECT_EQ(p.x, (c.w - c.width) / 2);
        EXPECT_EQ(p.y, 0);
        EXPECT_LT(p.height, c.h / 10);
    }
    banner.destroy();
    lv::sdk::close();
}

} // namespace
