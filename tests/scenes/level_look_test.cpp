// Each level takes the next land's palette: the grass, the sand, the water and the sky of level 2
// are not level 1's.
#include <gtest/gtest.h>

#include "gameplay/SavedProgress.h"
#include "platform/render/render.h"
#include "scenes/level_look.h"
#include "tests/support/scene_fixture.h"

using namespace game;

namespace {

// Colours copied out of a running level, so that levels can be compared after their fixtures are
// gone.
struct Look {
    lv::Vec4 grass, field, sand, water, deep, sky;
};

Look lookOfLevel(int level) {
    // The preparing lambda captures nothing, so the level number reaches it through this static.
    // It must be assigned before the fixture is constructed, and is assigned anew on each call.
    static int stored;
    stored = level;
    lvtest::SceneFixture f([](lv::PrefsStore& p) { p.setInt("LevelNo", stored); });
    scenes::LevelSettings small;
    small.grassRows = 8;
    small.grassColumns = 6;
    f.boot(small);
    auto rendererOf = [&](const char* name) { return f.engine.find(name)->getComponent<lv::Renderer>(); };
    Look look;
    look.grass = f.named("Tuft")->getComponent<lv::Renderer>()->sharedMaterial()->color();
    // The grass colour lives in two materials, the tuft's main colour and this named one on the
    // field; the test checks that they agree.
    look.field = rendererOf("GrassField")->sharedMaterial()->color("_GrassColor");
    look.sand = f.named("Beach")->getComponent<lv::Renderer>()->sharedMaterial()->color();
    const lv::Material& water = *rendererOf("Water")->sharedMaterial();
    look.water = water.color();
    look.deep = water.color("_DeepColor");
    look.sky = lv::Camera::main()->background;
    return look;
}

// Levels count from 1 and palettes from 0, so with three palettes level 4 lands on (4 - 1) % 3 =
// 0, the first.
TEST(LevelLook, LevelTwoTakesItsOwnPaletteAndLevelFourTheFirstAgain) {
    const Look one = lookOfLevel(1), two = lookOfLevel(2), four = lookOfLevel(4);
    const scenes::look::Palette& first = scenes::look::palettes[0];
    EXPECT_EQ(one.grass, first.grass);
    EXPECT_EQ(one.field, first.grass);
    EXPECT_EQ(two.field, two.grass);
    EXPECT_EQ(one.sand, first.sand);
    EXPECT_EQ(one.water, first.shallow);
    EXPECT_EQ(one.deep, first.deep);
    EXPECT_EQ(one.sky, first.sky);
    EXPECT_NE(one.grass, two.grass);
    EXPECT_NE(one.sand, two.sand);
    EXPECT_NE(one.water, two.water);
    EXPECT_NE(one.sky, two.sky);
    EXPECT_EQ(four.grass, one.grass); // three lands round
    // Level 0 lies one before the first palette and must wrap round to the last, not index below
    // the start.
    EXPECT_EQ(scenes::look::paletteOf(0).name, scenes::look::palettes.back().name);
}

} // namespace
