// The level's panels are modal: a press on the Reset control's spot under the win panel does not reach
// Reset, by the pointer or by name, and the panel is drawn over it (suite LevelModal).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/pointer.h"
#include "app/script.h"
#include "app/session.h"
#include "gameplay/GameManager.h"
#include "platform/core/actions.h"
#include "platform/render/gl/ui_renderer.h"
#include "platform/ui/immediate.h"
#include "platform/ui/ui.h"
#include "scenes/kit.h"
#include "tests/support/scene_fixture.h"
#include "tests/support/small_field.h"

using namespace game;

namespace {} // namespace

TEST(LevelModal, ResetUnderTheWinPanelTakesNoPressAndIsDrawnUnderIt) {
    lvtest::SceneFixture f;
    f.boot(lvtest::smallField(40, 10));
    app::Session session(f.engine);
    session.step();
    lv::Vec2 reset{-1, -1}, resetMin{0, 0}, resetMax{0, 0};
    // These bounds are read while no panel is shown, and the same point is pressed again once the
    // panel covers it. The start value of -1 in reset tells a missing control apart from one that
    // was found.
    for (const lv::immediate::Control& c : lv::immediate::controls())
        if (c.label == "Reset") {
            reset = c.position + c.size * 0.5f;
            resetMin = c.position;
            resetMax = c.position + c.size;
        }
    ASSERT_GE(reset.x, 0) << "the level lays out Reset";
    // This is the baseline: with no panel the point does reach the control, so a different answer
    // later comes from the panel.
    EXPECT_EQ(app::pressAt(session, reset), app::Press::Control) << "with no panel shown";
    session.step();

    // Paying the whole threshold in one sum is enough to win. The steps that follow give the panel
    // time to show before it is checked.
    lv::ActionArg earned{lv::ActionArg::Kind::Number, GameManager::WinThreshold, "", nullptr};
    ASSERT_EQ(lv::Actions::run("GameManager.PayCash", earned), "");
    for (int i = 0; i < 30; ++i)
        session.step();
    ASSERT_TRUE(f.named("WinPanel")->activeInHierarchy());
    EXPECT_EQ(lv::ui::hitAt(reset).kind, lv::ui::Hit::Kind::Modal);
    EXPECT_EQ(app::pressAt(session, reset), app::Press::Button) << "taken by the panel, not a touch";
    EXPECT_FALSE(f.engine.input().anyPending()) << "no touch went down";
    EXPECT_EQ(app::press(session, "Reset"), "control \"Reset\" is under the panel \"WinPanel\"");
    EXPECT_EQ(app::press(session, "Next"), "") << "the panel's own control";

    // Drawn: Reset's quads first, the panel's dim (the screen's size) over them later.
    lv::gl::UiRenderer r;
    r.layout(f.engine);
    const auto& v = r.vertices();
    int lastReset = -1, dim = -1;
    const lv::Vec2 screen(static_cast<float>(f.engine.screenWidth()),
                          static_cast<float>(f.engine.screenHeight()));
    for (size_t i = 0; i < v.size(); ++i) {
        // The dim is the first translucent quad, glyphs left out, whose size in shape.y and
        // shape.z equals the screen's.
        if (v[i].shape.x != static_cast<float>(lv::gl::UiRenderer::Shape::Glyph) &&
            v[i].shape.y == screen.x && v[i].shape.z == screen.y && v[i].color.w < 1 && dim < 0)
            dim = static_cast<int>(i);
        // Only vertices that come before the dim are taken. If Reset were drawn after it,
        // lastReset would stay at -1 and the check against 0 would fail. The lower bound leaves 4
        // units of slack in y.
        if (glm::all(glm::greaterThanEqual(v[i].position, resetMin - lv::Vec2(0, 4))) &&
            glm::all(glm::lessThanEqual(v[i].position, resetMax)) && dim < 0)
            lastReset = static_cast<int>(i);
    }
    ASSERT_GE(dim, 0) << "the panel's dim";
    EXPECT_GE(lastReset, 0);
    EXPECT_LT(lastReset, dim);
}
