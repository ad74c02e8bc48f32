// The keys and the pad on the UI: a key taken by the focus does not reach the game, a full-screen ad
// closes and continues by key, and the focus ring shows, hides on a click or a touch, and comes back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/pointer.h"
#include "app/session.h"
#include "platform/core/core.h"
#include "platform/render/gl/ui_renderer.h"
#include "platform/sdk/ads/ads.h"
#include "platform/sdk/sdk.h"
#include "platform/ui/focus.h"
#include "platform/ui/immediate.h"
#include "platform/ui/ui.h"
#include "tests/support/ad_rig.h"
#include "tests/support/temp_dir.h"

namespace {

namespace ads = lv::sdk::ads;
namespace focus = lv::ui::focus;
using lv::Key;
using lv::PadButton;

// What the game reads of the back key, frame by frame.
class BackReader : public lv::Behaviour<BackReader> {
public:
    void update() override {
        if (lv::Input::backHeld()) ++held;
        if (lv::Input::backWentDown()) ++wentDown;
    }
    int held = 0, wentDown = 0;
};

void stroke(app::Session& s, Key key) {
    s.input().keyDown(key);
    s.input().keyUp(key);
    s.step();
}

} // namespace

TEST(FocusKeys, ATakenKeyReadsUpUntilItIsReleasedAndAPadCountsOnlyWhileConnected) {
    lv::InputState in;
    in.keyDown(Key::Escape);
    in.latch();
    ASSERT_TRUE(in.keyWentDown(Key::Escape));
    in.consume(Key::Escape);
    EXPECT_FALSE(in.keyHeld(Key::Escape));
    in.latch();
    EXPECT_FALSE(in.keyHeld(Key::Escape)) << "still held, still taken";
    in.keyUp(Key::Escape);
    in.latch();
    EXPECT_FALSE(in.keyWentUp(Key::Escape)) << "the game never saw it go down";
    in.keyDown(Key::Escape);
    in.latch();
    EXPECT_TRUE(in.keyWentDown(Key::Escape)) << "a new press counts";
    in.keyUp(Key::Escape);

    in.padButtonDown(PadButton::A);
    in.padStick({0.5f, 0.5f});
    in.latch();
    EXPECT_FALSE(in.padButtonHeld(PadButton::A));
    EXPECT_EQ(in.padStick(), lv::Vec2(0));
    in.padConnect();
    in.padButtonDown(PadButton::B);
    in.padStick({3, -0.5f});
    in.latch();
    EXPECT_TRUE(in.padButtonWentDown(PadButton::B));
    EXPECT_TRUE(in.backHeld()) << "B is the back key";
    EXPECT_EQ(in.padStick(), lv::Vec2(1, -0.5f));
    in.padDisconnect();
    in.latch();
    EXPECT_TRUE(in.padButtonWentUp(PadButton::B)) << "unplugged, it lets go";
    EXPECT_FALSE(in.backHeld());
    EXPECT_EQ(in.padStick(), lv::Vec2(0));
    EXPECT_EQ(lv::keyFromName("Return"), Key::Enter);
    EXPECT_EQ(lv::keyName(Key::Shift), "Shift");
}

// Escape or B closes a shown ad early, as its X does; Enter or A ends it as watched once its countdown
// has run out, as Continue does, and not before. The game does not see the key that closed the ad.
TEST(FocusKeys, EscapeOrBClosesAnAdAndEnterOrAContinuesOnceWatched) {
    struct Case {
        const char* name;
        bool pad;
        bool back; // Escape / B, else Enter / A
        double seconds;
        bool closes;
        int rewards;
    };
    const Case cases[] = {
        {"Escape early", false, true, 0.5, true, 0},        {"B early", true, true, 0.5, true, 0},
        {"Escape once watched", false, true, 1.5, true, 1}, {"Enter early", false, false, 0.5, false, 0},
        {"Enter once watched", false, false, 1.5, true, 1}, {"A once watched", true, false, 1.5, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lvtest::TempDir dir;
        lv::Engine engine;
        BackReader* reader = nullptr;
        engine.sceneList().add(
            "Test", [&](lv::Scene& s) { reader = &s.create("Reader").addComponent<BackReader>(); });
        ASSERT_EQ(lv::sdk::open(engine, lvtest::waitingAds(dir.path())), "");
        app::Session session(engine);
        engine.loadScene(0);
        lvtest::RewardedShow shown;
        ASSERT_NO_FATAL_FAILURE(shown.play(session, c.seconds));
        ASSERT_TRUE(ads::showing());
        if (c.pad) {
            session.input().padConnect();
            session.input().padButton(c.back ? PadButton::B : PadButton::A, true);
        } else {
            session.input().keyDown(c.back ? Key::Escape : Key::Enter);
        }
        session.step();
        session.step();
        EXPECT_EQ(ads::showing().has_value(), !c.closes);
        session.step();
        EXPECT_EQ(shown.rewards, c.rewards);
        EXPECT_EQ(reader->held, 0) << "the back key stayed the ad's";
        lv::sdk::close();
    }
}

// The ring shows on the first focus key, round the focused button; a click or a touch hides it, and
// the next key shows it again where it was, without moving or pressing.
TEST(FocusKeys, TheRingShowsOnAKeyHidesOnAClickOrATouchAndComesBackInPlace) {
    lv::Engine engine;
    std::vector<std::string> clicked;
    engine.sceneList().add("Test", [&](lv::Scene&) {
        lv::GameObject& root = lv::ui::createElement("Canvas", nullptr, {270, 480}, {540, 960});
        for (const char* name : {"Left", "Right"}) {
            const float x = std::string(name) == "Left" ? 150.0f : 390.0f;
            lv::GameObject& o = lv::ui::createElement(name, &root.transform(), {x, 480}, {200, 80});
            o.addComponent<lv::Button>().onClick.addListener([&clicked, name] { clicked.push_back(name); });
        }
    });
    app::Session session(engine);
    engine.loadScene(0);
    session.step();
    lv::gl::UiRenderer renderer;
    auto rings = [&] {
        renderer.layout(engine);
        std::vector<lv::gl::UiRenderer::Vertex> out;
        for (const auto& v : renderer.vertices())
            if (static_cast<int>(v.shape.x + 0.5f) == static_cast<int>(lv::gl::UiRenderer::Shape::Ring))
                out.push_back(v);
        return out;
    };
    EXPECT_TRUE(rings().empty()) << "no ring before a key";
    stroke(session, Key::Enter); // shows the ring on the first, presses nothing
    EXPECT_TRUE(clicked.empty());
    ASSERT_FALSE(rings().empty());
    lv::Vec2 lo(1e9f), hi(-1e9f);
    for (const auto& v : rings()) {
        lo = glm::min(lo, v.position);
        hi = glm::max(hi, v.position);
    }
    EXPECT_LT(lo.x, 50) << "round Left, a little outside it";
    EXPECT_GT(hi.x, 250);
    EXPECT_LT(hi.x, 290);
    stroke(session, Key::Tab);
    EXPECT_EQ(focus::current(engine)->name(), "Right");

    app::pressAt(session, {150, 480}); // a click on Left hides the ring
    EXPECT_EQ(clicked, std::vector<std::string>{"Left"});
    EXPECT_TRUE(rings().empty());
    stroke(session, Key::Space); // back on Right, unpressed
    EXPECT_EQ(clicked.size(), 1u);
    EXPECT_EQ(focus::current(engine)->name(), "Right");
    EXPECT_FALSE(rings().empty());
    stroke(session, Key::Space);
    EXPECT_EQ(clicked.back(), "Right");

    app::pressAt(session, {270, 800}); // a touch off the buttons hides it too
    session.step();
    EXPECT_TRUE(rings().empty());
    session.input().touchUp();
    session.input().padConnect();
    session.input().padButton(PadButton::Left, true);
    session.step();
    EXPECT_TRUE(focus::ringShown(engine));
    EXPECT_EQ(focus::current(engine)->name(), "Right") << "the first press only shows it";
    session.input().padButton(PadButton::Left, false);
    session.input().padButton(PadButton::Left, true);
    session.step();
    EXPECT_EQ(focus::current(engine)->name(), "Left");
    lv::immediate::reset();
}
