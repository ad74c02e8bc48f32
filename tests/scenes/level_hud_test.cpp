// The level's screen: the same layout at every screen size, a click where a button shows clicks it,
// the stick under the finger, and what the HUD tells a player (suite LevelHud).
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "gameplay/CanvasUiManager.h"
#include "gameplay/Cutter.h"
#include "gameplay/GameManager.h"
#include "platform/core/actions.h"
#include "platform/ui/immediate.h"
#include "platform/ui/ui.h"
#include "scenes/level_scene.h"
#include "tests/support/scene_fixture.h"
#include "tests/support/small_field.h"

using namespace game;

namespace {

// Seconds in one frame at 60 frames a second. It only turns a time limit into a number of frames:
// 10 / Frame is about 600.
constexpr float Frame = 1.0f / 60;
// Half the width across and a quarter of the height up or down the reference screen. On a larger
// screen multiply it by scale(): at 1080 x 1920 it becomes (540, 480).
constexpr lv::Vec2 StickBase{270, 240}; // on the 540 x 960 screen

struct Level : lvtest::SceneFixture {
    // The screen size is set before boot, so the scene starts on that screen instead of being
    // resized afterwards. The prepare function goes to the fixture's constructor because the
    // stored values must be in place before the level reads them.
    explicit Level(
        int width = 540, int height = 960, void (*prepare)(lv::PrefsStore&) = [](lv::PrefsStore&) {})
        : SceneFixture(prepare) {
        engine.setScreenSize(width, height);
        boot(lvtest::smallField(40, 10));
    }
    // Pixels per unit of the 540-wide reference screen: 1 at 540, 2 at 1080. It looks at the width
    // alone, so it fits both axes only while the screen keeps the 9:16 shape.
    float scale() const { return static_cast<float>(engine.screenWidth()) / 540; }
    // Both lookups are dereferenced unchecked: the name must exist in the scene and carry a Text.
    lv::Text& label(const char* name) const { return *named(name)->getComponent<lv::Text>(); }
    lv::Transform& truck() const { return named("Truck")->transform(); }
};

// Where a UI element shows, as shares of the screen: its centre and its size.
struct Placed {
    std::string name;
    lv::Vec2 centre, size;
    float fontSize; // in shares of the screen's height; 0 without a label
};

// Keeps the order of the engine's object list, which lets two layouts be compared index by index.
// Nothing is filtered by being active, and the results are copies that outlive the level they were
// read from.
std::vector<Placed> layout(const Level& l) {
    const lv::Vec2 screen(static_cast<float>(l.engine.screenWidth()),
                          static_cast<float>(l.engine.screenHeight()));
    std::vector<Placed> placed;
    for (lv::GameObject* o : l.engine.objects()) {
        const auto* rect = o->getComponent<lv::RectTransform>();
        if (!rect) continue;
        // sizeDelta is in canvas units, so the accumulated scale is needed to get pixels before
        // dividing by the screen. A 180-wide element is 180 / 540 on the small screen and 180 * 2
        // / 1080 on the large one, a third both times.
        const lv::Vec3 scale = o->transform().lossyScale();
        const lv::Text* text = o->getComponent<lv::Text>();
        placed.push_back({o->name, lv::Vec2(o->transform().position()) / screen,
                          rect->sizeDelta * lv::Vec2(scale.x, scale.y) / screen,
                          text ? text->fontSize * scale.y / screen.y : 0});
    }
    return placed;
}

} // namespace

TEST(LevelHud, TheLayoutHasTheSameSharesOfTheScreenAt540x960And1080x1920) {
    // The temporary level lives until the end of this statement, so the first game is gone before
    // the second one boots.
    const std::vector<Placed> small = layout(Level(540, 960));
    const std::vector<Placed> large = layout(Level(1080, 1920));
    ASSERT_EQ(small.size(), large.size());
    ASSERT_GT(small.size(), 30u) << "the HUD, the panels and their controls";
    for (size_t i = 0; i < small.size(); ++i) {
        SCOPED_TRACE(small[i].name);
        // A different name at the same index means the lists no longer line up, and comparing the
        // numbers after that would be meaningless; hence ASSERT.
        ASSERT_EQ(small[i].name, large[i].name);
        // The tolerance is a share of the screen: 1e-5 of 1920 pixels is about 0.02 of a pixel.
        EXPECT_NEAR(small[i].centre.x, large[i].centre.x, 1e-5f);
        EXPECT_NEAR(small[i].centre.y, large[i].centre.y, 1e-5f);
        EXPECT_NEAR(small[i].size.x, large[i].size.x, 1e-5f);
        EXPECT_NEAR(small[i].size.y, large[i].size.y, 1e-5f);
        EXPECT_NEAR(small[i].fontSize, large[i].fontSize, 1e-5f);
    }
}

TEST(LevelHud, AClickWhereAButtonShowsOnALargeScreenClicksIt) {
    // Where the win panel's Next control sits on the reference screen.
    lv::Vec2 next;
    {
        // This level ends with the block and only the position is carried out, so two games never
        // run side by side.
        Level l;
        lv::ActionArg earned{lv::ActionArg::Kind::Number, GameManager::WinThreshold, "", nullptr};
        ASSERT_EQ(lv::Actions::run("GameManager.PayCash", earned), "");
        // The panel does not have to appear in the frame of the payment, so some game time passes
        // before its button is looked up.
        l.wait(0.3f);
        next = lv::Vec2(l.named("Next")->transform().position());
    }
    Level l(1080, 1920);
    lv::ActionArg earned{lv::ActionArg::Kind::Number, GameManager::WinThreshold, "", nullptr};
    ASSERT_EQ(lv::Actions::run("GameManager.PayCash", earned), "");
    l.wait(0.3f);
    ASSERT_TRUE(l.named("WinPanel")->activeSelf());
    // Guards against a hit test that ignores the screen's scale: it would find Next at the
    // reference point. No button there, or another one, is equally fine.
    const lv::Button* unscaled = lv::ui::buttonAt(next);
    EXPECT_TRUE(!unscaled || unscaled->gameObject().name != "Next") << "the reference point is elsewhere";
    // Width and height both double from 540 x 960 to 1080 x 1920, so one factor of 2 moves the
    // point on both axes.
    lv::Button* button = lv::ui::buttonAt(next * 2.0f);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->gameObject().name, "Next");
    ASSERT_TRUE(button->click());
    l.frames(2);
    EXPECT_EQ(CanvasUiManager::Instance->thisLevelNo->text, "Level 2");
}

TEST(LevelHud, TheStickShowsUnderTheFingerAndItsTravelGrowsWithTheScreen) {
    for (int width : {540, 1080}) {
        SCOPED_TRACE(width);
        // Multiplying before the integer division keeps the height exact: 540 gives 960 and 1080
        // gives 1920.
        Level l(width, width * 16 / 9);
        const lv::Vec2 down = StickBase * l.scale();
        l.engine.input().pointerDown(down);
        l.frames(1);
        const lv::Transform& base = l.named("JoystickCenter")->transform();
        const lv::Transform& knob = l.named("JoystickKnob")->transform();
        EXPECT_EQ(lv::Vec2(base.position()), down);
        // Far to the right: the knob stops at the ring, 90 canvas units (half the 180 base) out.
        l.engine.input().pointerMove(down + lv::Vec2(400, 0) * l.scale());
        l.frames(1);
        // That is 90 pixels at width 540 and 180 at 1080, although the finger went 400 canvas
        // units.
        EXPECT_NEAR(knob.position().x - base.position().x, 90 * l.scale(), 1e-3f);
        l.engine.input().pointerUp();
        l.frames(1);
    }
}

TEST(LevelHud, TheFirstRunHintShowsUntilTheMowerHasMoved) {
    Level l;
    lv::GameObject& hint = *l.named("HintPanel");
    EXPECT_TRUE(hint.activeSelf());
    EXPECT_EQ(l.label("HintText").text, "Hold and drag to drive");
    // Touching down alone does not move the mower: the hint stays.
    l.engine.input().pointerDown(StickBase);
    l.frames(10);
    EXPECT_TRUE(hint.activeSelf());
    // 60 units from the base is inside the knob's travel of 90, and enough to set the mower
    // moving.
    l.engine.input().pointerMove(StickBase + lv::Vec2(0, 60));
    l.wait(0.5f);
    EXPECT_FALSE(hint.activeSelf());
    l.engine.input().pointerUp();
    // With the finger lifted, this second shows that the hint does not come back once the stick is
    // idle.
    l.wait(1);
    EXPECT_FALSE(hint.activeSelf()) << "gone for the rest of the level";
}

TEST(LevelHud, TheHintIsForTheFirstLevelOnly) {
    Level l(540, 960, [](lv::PrefsStore& s) { s.setInt("LevelNo", 2); });
    // Proves the stored level reached the game, so the hidden hint below is down to the level
    // number.
    EXPECT_EQ(CanvasUiManager::Instance->currentLevelNo, 2);
    EXPECT_FALSE(l.named("HintPanel")->activeSelf());
}

TEST(LevelHud, TheEarningsTowardTheWinAndTheLoadInBoxesFollowTheGame) {
    Level l;
    EXPECT_EQ(l.label("GoalText").text, "0 / 1700");
    EXPECT_EQ(l.label("LoadText").text, "0 / 5");

    // Into the grass until two boxes are stacked.
    l.engine.input().pointerDown(StickBase);
    l.frames(1);
    l.engine.input().pointerMove(StickBase + lv::Vec2(0, 60));
    Cutter& cutter = *Cutter::Instance;
    // Stops at the second box or after about ten seconds of frames, so a mower that gathers
    // nothing fails the check below instead of looping forever.
    for (int frame = 0; frame < static_cast<int>(10 / Frame) && cutter.grassBoxCount < 2; ++frame)
        l.frames(1);
    l.engine.input().pointerUp();
    l.frames(1);
    ASSERT_GE(cutter.grassBoxCount, 2);
    // The expected text is built from the cutter's own count, since more than two boxes may be
    // stacked by the time the label is read.
    EXPECT_EQ(l.label("LoadText").text, fmt::format("{} / 5", cutter.grassBoxCount));

    // Earnings count sales of this level, not the wallet's stored money.
    lv::ActionArg paid{lv::ActionArg::Kind::Number, 240, "", nullptr};
    // 240 stays well short of 1700, so the level is not won and play continues for the spending
    // step.
    ASSERT_EQ(lv::Actions::run("GameManager.PayCash", paid), "");
    l.frames(1);
    EXPECT_EQ(l.label("GoalText").text, "240 / 1700");
    lv::ActionArg spent{lv::ActionArg::Kind::Number, 100, "", nullptr};
    ASSERT_EQ(lv::Actions::run("GameManager.LessCash", spent), "");
    l.frames(1);
    // Spending 100 leaves the earnings at 240, not 140.
    EXPECT_EQ(l.label("GoalText").text, "240 / 1700");
}

// A modal panel draws over the immediate-mode controls (Reset), but its card, title and controls lie
// clear of them, so the control does not seem to be part of the panel.
TEST(LevelHud, NoPanelTitleOrControlLiesUnderAnImmediateModeControl) {
    Level l;
    // The control list is filled by drawing: start a layout, draw the GUI once, then read what was
    // placed.
    lv::immediate::beginLayout();
    l.engine.drawGui();
    const std::vector<lv::immediate::Control> controls = lv::immediate::controls();
    ASSERT_FALSE(controls.empty()) << "the Reset control";
    for (const char* panel : {"WinPanel", "RetryPanel", "ExitPanel"}) {
        lv::GameObject* p = l.named(panel);
        ASSERT_NE(p, nullptr) << panel;
        // Each panel is switched on by hand, without playing up to it, and off again before the
        // next, so they are measured one at a time.
        p->setActive(true);
        // Only direct children are measured, and those without a RectTransform are skipped.
        for (lv::Transform* child : p->transform().children()) {
            const auto* rect = child->gameObject().getComponent<lv::RectTransform>();
            if (!rect) continue;
            const lv::Vec3 scale = child->lossyScale();
            const lv::Vec2 half = rect->sizeDelta * lv::Vec2(scale.x, scale.y) / 2.0f;
            const lv::Vec2 centre(child->position());
            for (const lv::immediate::Control& c : controls) {
                // Two boxes are apart if, on at least one axis, one ends before the other begins;
                // touching edges count as apart. The child is given by its centre and the control
                // by its lower corner values: a child centred at 270 and 200 wide spans 170 to
                // 370, so a control starting at x 370 is clear.
                const bool apart =
                    centre.x + half.x <= c.position.x || c.position.x + c.size.x <= centre.x - half.x ||
                    centre.y + half.y <= c.position.y || c.position.y + c.size.y <= centre.y - half.y;
                EXPECT_TRUE(apart) << panel << " / " << child->gameObject().name << " under \"" << c.label
                                   << "\"";
            }
        }
        p->setActive(false);
    }
}
