// The start screen's own start: without a player its timer leaves for the splash ad 2 s after launch;
// with a player it waits for Play, however long, and Play then leaves at once.
#include <gtest/gtest.h>

#include "platform/ui/ui.h"
#include "scenes/start_scene.h"
#include "tests/support/scene_fixture.h"

using namespace game;

namespace {

// The start timer off for a player, for one case, and on again however the case ends.
struct Player {
    explicit Player(bool present) { scenes::setStartTimer(!present); }
    ~Player() { scenes::setStartTimer(true); }
};

TEST(StartScreen, ItsTimerStartsARunWithoutAPlayerOnlyAndPlayAlwaysDoes) {
    struct Case {
        bool player;
        double wait;       // seconds after launch
        bool leftOnItsOwn; // the title screen gone by then
    };
    const Case cases[] = {{false, 1.9, false}, {false, 2.1, true}, {true, 30, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "player " << c.player << ", " << c.wait << " s");
        lvtest::SceneFixture f;
        const Player player(c.player);
        scenes::LevelSettings small;
        small.grassRows = 2;
        small.grassColumns = 2;
        scenes::registerScenes(f.engine.sceneList(), small);
        f.engine.loadScene(0);
        f.wait(c.wait);
        lv::GameObject* title = f.named("a");
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(!title->activeSelf(), c.leftOnItsOwn);
        EXPECT_EQ(f.named("b")->activeSelf(), c.leftOnItsOwn) << "the loading screen shows on leaving";
        if (!c.leftOnItsOwn) {
            lv::GameObject* play = f.named("Play");
            ASSERT_NE(play, nullptr);
            ASSERT_TRUE(play->getComponent<lv::Button>()->click());
            EXPECT_FALSE(title->activeSelf()) << "Play leaves the title screen";
            EXPECT_TRUE(f.named("b")->activeSelf());
        }
    }
}

} // namespace
