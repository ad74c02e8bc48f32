// The script's view command, and the framings it measures in the real scenes: the follow camera on
// open field, the upgrade close-up and the shop's turntable, at two screen sizes.
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/script.h"
#include "app/session.h"
#include "garage/RingSelection.h"
#include "platform/core/events.h"
#include "platform/core/log.h"
#include "platform/prefs/prefs.h"
#include "platform/render/render.h"
#include "platform/sdk/sdk.h"
#include "platform/ui/ui.h"
#include "scenes/scene_list.h"

using namespace game;

namespace {

using Json = nlohmann::ordered_json;

class Answers : public lv::EventSink {
public:
    void write(const Json& event) override {
        if (event["kind"] == "view") views.push_back(event);
    }
    std::vector<Json> views;
};

// An engine of the given screen with its events trapped, the outside services open and a store in
// memory.
struct Game {
    explicit Game(int w = 540, int h = 960) : engine(settings(w, h)) {
        lv::Prefs::setCurrent(store.get());
        lv::sdk::open(engine, {});
        lv::Events::addSink(answers);
    }
    ~Game() {
        lv::Events::removeSink(answers);
        lv::sdk::close();
        lv::Prefs::setCurrent(nullptr);
    }
    static lv::Engine::Settings settings(int w, int h) {
        lv::Engine::Settings s;
        s.screenWidth = w;
        s.screenHeight = h;
        return s;
    }
    // Runs a script; the view answers it gave.
    std::vector<Json> run(const std::string& text) {
        answers->views.clear();
        app::ScriptParse parsed = app::parseScript(text);
        EXPECT_EQ(parsed.error, "");
        EXPECT_EQ(app::runScript(session, parsed.commands), "") << text;
        return answers->views;
    }
    Json view(const std::string& what) {
        const std::vector<Json> v = run("view " + what);
        return v.empty() ? Json() : v.front();
    }

    std::unique_ptr<lv::PrefsStore> store = lv::PrefsStore::inMemory();
    std::shared_ptr<Answers> answers = std::make_shared<Answers>();
    lv::LogCapture log;
    lv::Engine engine;
    app::Session session{engine};
};

struct Rect {
    float x0, y0, x1, y1;
    explicit Rect(const Json& r) : x0(r[0]), y0(r[1]), x1(r[2]), y1(r[3]) {}
    float area() const { return (x1 - x0) * (y1 - y0); }
};

// A camera at the origin looking along +z with a 90 degree view, a unit box 4 m ahead, one half
// off to the right, one behind, and a UI element.
void buildViewScene(lv::Scene& scene) {
    lv::GameObject& eye = scene.create("Eye");
    eye.addComponent<lv::Camera>().fieldOfView = 90;
    auto box = [&](const char* name, lv::Vec3 at) {
        lv::GameObject& o = scene.create(name);
        o.transform().setPosition(at);
        o.addComponent<lv::Renderer>().mesh = lv::MeshKind::Box;
        return &o;
    };
    box("Ahead", {0, 0, 4.5f});
    // At 4 m the half screen is 4 * 540 / 960 = 2.25 m across: this one reaches past the edge.
    box("Edge", {2.25f, 0, 4.5f});
    box("Behind", {0, 0, -3});
    lv::GameObject& parent = scene.create("Holder");
    box("Child", {0, 1, 4.5f})->transform().setParent(&parent.transform(), true);
    lv::ui::createElement("Badge", nullptr, {100, 200}, {40, 20});
}

TEST(View, RectInsideAndPointsThroughTheMainCamera) {
    Game g;
    g.engine.sceneList().add("View", buildViewScene);
    g.engine.loadScene(0);
    g.session.step();

    const Json ahead = g.view("Ahead");
    EXPECT_EQ(ahead["exists"], true);
    EXPECT_EQ(ahead["screen"], Json::parse("[540, 960]"));
    // The near face at 4 m: half a metre is 480 / 8 = 60 px up and down from the centre.
    const Rect r(ahead["rect"]);
    EXPECT_NEAR(r.x0, 270 - 60, 0.5);
    EXPECT_NEAR(r.x1, 270 + 60, 0.5);
    EXPECT_NEAR(r.y0, 480 - 60, 0.5);
    EXPECT_NEAR(r.y1, 480 + 60, 0.5);
    EXPECT_EQ(ahead["inside"], 1.0);

    // From its far face's inner edge (x 1.75 at 5 m) to its near face's outer one (x 2.75 at 4 m).
    const Json edge = g.view("Edge");
    const float x0 = 270 + 1.75f / (5 * 0.5625f) * 270, x1 = 270 + 2.75f / (4 * 0.5625f) * 270;
    EXPECT_NEAR(Rect(edge["rect"]).x0, x0, 0.5);
    EXPECT_NEAR(Rect(edge["rect"]).x1, x1, 0.5);
    EXPECT_NEAR(edge["inside"].get<double>(), (540 - x0) / (x1 - x0), 1e-3);
    // A parent without a renderer is seen through its children: the far face's bottom, 0.5 m up at 5 m.
    EXPECT_NEAR(Rect(g.view("Holder")["rect"]).y0, 480 + 0.5f / 5 * 480, 0.5);
    // Behind the camera nothing shows.
    EXPECT_EQ(g.view("Behind")["rect"], Json());
    EXPECT_EQ(g.view("Behind")["inside"], 0);
    EXPECT_EQ(g.view("Nobody")["exists"], false);
    const Rect badge(g.view("Badge")["rect"]);
    EXPECT_EQ(std::vector<float>({badge.x0, badge.y0, badge.x1, badge.y1}),
              std::vector<float>({80, 190, 120, 210}));

    const Json centre = g.view("0 0 10");
    EXPECT_EQ(centre["front"], true);
    EXPECT_NEAR(centre["point"][0].get<double>(), 270, 1e-3);
    EXPECT_NEAR(centre["point"][1].get<double>(), 480, 1e-3);
    const Json up = g.view("0 2 2");
    EXPECT_NEAR(up["point"][1].get<double>(), 960, 1e-3);
    EXPECT_EQ(g.view("0 0 -1")["front"], false);

    EXPECT_EQ(app::parseScript("view").error, "script:1: view takes the name of an object or X Y Z");
    EXPECT_EQ(app::parseScript("view 1 2 1e9").error,
              "script:1: view X Y Z takes world units, each within 1000000");
}

// The level's screen regions: the HUD's bottom (its lowest bar in the top row) and the banner's top.
struct Regions {
    float hudBottom, bannerTop;
};

Regions regions(Game& g) {
    float hud = 1e9f;
    for (const char* name : {"GrassMeter", "GrassMeter1", "CoverageIcon", "LevelText", "MoneyText"}) {
        const Json v = g.view(name);
        if (v["exists"] == true && !v["rect"].is_null()) hud = std::min(hud, Rect(v["rect"]).y0);
    }
    // The banner strip at the bottom: 80 canvas units of the 960 high reference screen.
    return {hud, 80.0f * static_cast<float>(g.engine.screenHeight()) / 960.0f};
}

lv::Vec3 truckAt(Game& g) {
    return g.engine.find("Truck")->transform().position();
}

// At the follow camera on open field: the mower covers at most a tenth of the screen, and the ground
// from 1 m behind it to 5 m ahead shows between the HUD and the banner.
void expectFollowFraming(Game& g, const char* where) {
    SCOPED_TRACE(where);
    const float w = static_cast<float>(g.engine.screenWidth()),
                h = static_cast<float>(g.engine.screenHeight());
    const Json mower = g.view("Truck");
    ASSERT_FALSE(mower["rect"].is_null());
    EXPECT_EQ(mower["inside"], 1.0);
    EXPECT_LE(Rect(mower["rect"]).area() / (w * h), 0.10);
    const Regions r = regions(g);
    const lv::Vec3 t = truckAt(g);
    for (float ahead : {-1.0f, 0.0f, 2.5f, 5.0f}) {
        SCOPED_TRACE(ahead);
        const Json p = g.view(fmt::format("{:f} 0 {:f}", t.x, t.z + ahead));
        EXPECT_EQ(p["front"], true);
        const float x = p["point"][0], y = p["point"][1];
        EXPECT_GT(y, r.bannerTop);
        EXPECT_LT(y, r.hudBottom);
        EXPECT_GT(x, 0);
        EXPECT_LT(x, w);
    }
}

class Framing : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(Framing, FollowCameraAndUpgradeCloseUpShowTheMowerAndTheGroundAhead) {
    Game g(GetParam().first, GetParam().second);
    scenes::registerScenes(g.engine.sceneList());
    g.engine.loadScene(0);
    g.run("wait-scene 1\nwait 1\ndrive-to 6 3\nwait 1.5");
    expectFollowFraming(g, "on the field from the start");
    // Back from the platform the camera is lower over the field.
    g.run("drive-to 6 -5\ndrive-to 6 1\ndrive-to 6 3\nwait 1.5");
    expectFollowFraming(g, "on the field after the platform");

    // On the upgrade pad from four sides: the whole mower above the sheet.
    const char* approaches[] = {"3 -4.8", "5 -6.2", "3 -8.3", "1.2 -6.2"};
    for (const char* from : approaches) {
        SCOPED_TRACE(from);
        g.run(std::string("drive-to 6 -4.5\ndrive-to ") + from + "\ndrive-to 3 -6.2\nwait 2");
        const Json sheet = g.view("UpgradePanel");
        ASSERT_EQ(sheet["exists"], true);
        ASSERT_TRUE(g.engine.find("UpgradePanel")->activeInHierarchy());
        const Json mower = g.view("Truck");
        ASSERT_FALSE(mower["rect"].is_null());
        EXPECT_EQ(mower["inside"], 1.0);
        EXPECT_GE(Rect(mower["rect"]).y0, Rect(sheet["rect"]).y1);
        g.run("drive-to 3 -4.4\nwait 1");
    }
}

TEST_P(Framing, TheShopsTurntableShowsEveryWholeSkinAboveTheTiles) {
    Game g(GetParam().first, GetParam().second);
    scenes::registerScenes(g.engine.sceneList());
    g.engine.loadScene(0);
    g.run("wait-scene 1");
    g.engine.loadScene(2);
    g.run("frames 2");
    RingSelection& shop = *g.engine.findObjectOfType<RingSelection>();
    float tilesTop = 0;
    for (int n = 0; n < 12; ++n)
        tilesTop = std::max(tilesTop, Rect(g.view(fmt::format("Tile{}", n))["rect"]).y1);
    for (size_t n = 0; n < shop.players.size(); ++n) {
        SCOPED_TRACE(n);
        for (auto& p : shop.players)
            p->setActive(false);
        shop.players[n]->setActive(true);
        // A turn of the stand in steps: every side of the skin.
        for (int step = 0; step < 6; ++step) {
            const Json skin = g.view(shop.players[n]->name);
            ASSERT_FALSE(skin["rect"].is_null());
            EXPECT_EQ(skin["inside"], 1.0);
            EXPECT_GE(Rect(skin["rect"]).y0, tilesTop);
            g.run("wait 1.7");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, Framing,
                         ::testing::Values(std::pair<int, int>{540, 960}, std::pair<int, int>{1080, 1920}),
                         [](const auto& info) {
                             return fmt::format("{}x{}", info.param.first, info.param.second);
                         });

} // namespace
