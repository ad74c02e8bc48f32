#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "coverage/GrassPatchActivator.h"
#include "coverage/PositionPainter.h"
#include "coverage/WindPositionSetter.h"
#include "platform/paint/paint.h"
#include "platform/ui/immediate.h"
#include "tests/coverage/patch_rig.h"

using namespace game;
using covtest::PatchRig;
using covtest::RigOptions;

namespace {

// The red byte of texel (x, y).
int red(const lv::gpu::RenderTexture& texture, int x, int y) {
    return texture.readPixels()[static_cast<size_t>((y * texture.width() + x) * 4)];
}

TEST(MowingPaint, EntryHandsTheCanvasesOverAndExitStopsPainting) {
    PatchRig rig(RigOptions{.extra = [](lv::Scene& s) {
        lv::GameObject& stone = s.create("Stone");
        stone.transform().setPosition(PatchRig::Outside);
        stone.addComponent<lv::SphereCollider>(0.1f);
        stone.addComponent<lv::Rigidbody>().setKinematic(true);
    }});
    GrassPatchActivator& patch = rig.patch();
    PositionPainter& painter = rig.painter();

    // A body without a painter changes nothing.
    rig.object("Stone").transform().setPosition({0, 0, 0});
    rig.engine.step();
    EXPECT_FALSE(patch._hasBeeIn);

    // In at (1, -1): texture coordinate (0.75, 0.25) of the 4 x 4 field, pixel (48, 16) of the mask.
    rig.moveMower({1, 0, -1});
    EXPECT_TRUE(patch._hasBeeIn);
    EXPECT_TRUE(painter._isPainting);
    EXPECT_EQ(painter._removeCanvas.get(), &rig.removal());
    EXPECT_EQ(painter._bendCanvas.get(), &rig.wind());
    rig.engine.step();
    EXPECT_GT(red(rig.mask(), 48, 16), 200);
    EXPECT_EQ(red(rig.mask(), 16, 48), 0);
    EXPECT_GT(red(*rig.wind().renderTexture(0), 24, 8), 0);

    rig.leave();
    EXPECT_FALSE(patch._hasBeeIn);
    EXPECT_FALSE(patch._hasCopy);
    EXPECT_FALSE(painter._isPainting);
    EXPECT_EQ(painter._removeCanvas.get(), &rig.removal()) << "the canvases stay";
    const std::vector<std::uint8_t> after = rig.mask().readPixels();
    rig.engine.run(3);
    EXPECT_EQ(rig.mask().readPixels(), after) << "nothing painted outside";
}

// A patch whose canvas is missing fails its hand-over with one error line: the painter does not start
// (nor fail at every frame) and keeps the canvases it had.
TEST(MowingPaint, AHandOverWithoutItsCanvasIsLoggedOnceAndPaintsNothing) {
    PatchRig rig;
    GrassPatchActivator& patch = rig.patch();
    PositionPainter& painter = rig.painter();
    patch._windCanvas = nullptr;
    rig.log.clear();
    rig.moveMower({1, 0, -1});
    rig.engine.run(3);
    EXPECT_EQ(rig.log.count("Exception in GrassPatchActivator.onContactStart: the reference is not set"), 1);
    EXPECT_EQ(rig.log.count(lv::LogLevel::Error), 1);
    EXPECT_FALSE(painter._isPainting);
    EXPECT_EQ(painter._removeCanvas.get(), nullptr);
    EXPECT_EQ(red(rig.mask(), 48, 16), 0) << "nothing painted";
}

// The 4 x 4 field's mask is 16 pixels a metre: world (x, z) is pixel (16 (x + 2), 16 (z + 2)). The
// removal stamp's radius is 0.2 m, so its stamps are 0.02 m apart and 128 of them reach 2.56 m.
TEST(MowingPaint, StampsFollowThePathAndAJumpStampsOnlyWhereItLands) {
    PatchRig rig;
    rig.moveMower({-1.5f, 0, -1}); // in
    rig.engine.step();             // the stroke's first stamp
    EXPECT_GT(red(rig.mask(), 8, 16), 200);
    EXPECT_EQ(red(rig.mask(), 16, 16), 0);

    rig.moveMower({-0.5f, 0, -1}); // a metre in one frame: a lane, not two dots
    for (int x = 8; x <= 24; ++x)
        EXPECT_GT(red(rig.mask(), x, 16), 200) << x;
    EXPECT_GT(red(*rig.wind().renderTexture(0), 8, 8), 0) << "the bend canvas gets the lane too";

    const std::vector<std::uint8_t> lane = rig.mask().readPixels();
    rig.engine.run(3);
    EXPECT_EQ(rig.mask().readPixels(), lane) << "standing still paints the path no further";

    rig.moveMower({1.5f, 0, 1.5f}); // 3.2 m in one frame: placed there, not driven
    EXPECT_GT(red(rig.mask(), 56, 56), 200);
    EXPECT_EQ(red(rig.mask(), 40, 36), 0) << "nothing on the way";
    rig.moveMower({-0.5f, 0, 1.5f}); // 2 m: driven
    EXPECT_GT(red(rig.mask(), 40, 56), 200);

    // Up to the field's edge and 0.05 past it in one frame: the stroke stops at the edge.
    rig.moveMower({-0.5f, 0, 1.9f});
    rig.moveMower({-0.5f, 0, 2.05f});
    EXPECT_TRUE(rig.painter()._isPainting);
    EXPECT_GT(red(rig.mask(), 24, 63), 200);
    EXPECT_EQ(rig.log.count(lv::LogLevel::Warning), 0);
    EXPECT_EQ(rig.log.count(lv::LogLevel::Error), 0);
}

// A long frame (a large time step) carries the mower from inside the field far past its edge before
// the patch switches painting off: the stroke is clipped to the canvas, painted up to the edge and
// no further, with no warning; back in from outside it paints from the edge on.
TEST(MowingPaint, AStrokeOutOfTheFieldPaintsUpToTheEdgeAndLogsNothing) {
    PatchRig rig;
    rig.moveMower({0, 0, 0.6f}); // in
    rig.engine.step();           // the stroke's first stamp
    rig.moveMower({0, 0, 2.5f}); // 1.9 m in one frame, 0.5 m of it past the edge; then out
    for (int y = 44; y < 64; ++y)
        EXPECT_GT(red(rig.mask(), 32, y), 200) << "up to the edge, row " << y;
    EXPECT_FALSE(rig.painter()._isPainting);
    EXPECT_EQ(rig.log.count(lv::LogLevel::Warning), 0);

    // Painting left on outside (a trigger wider than its field): nothing is painted out there, and
    // the way back in paints from the edge on.
    rig.painter()._isPainting = true;
    const std::vector<std::uint8_t> edge = rig.mask().readPixels();
    rig.moveMower({1, 0, 2.6f});
    rig.moveMower({1, 0, 2.3f});
    EXPECT_EQ(rig.mask().readPixels(), edge);
    rig.moveMower({1, 0, 1.4f});
    for (int y = 55; y < 64; ++y)
        EXPECT_GT(red(rig.mask(), 48, y), 200) << "back in, row " << y;
    EXPECT_EQ(rig.log.count(lv::LogLevel::Warning), 0);
    EXPECT_EQ(rig.log.count(lv::LogLevel::Error), 0);
}

// Patch A over x -2..2 and patch B over x 1..5 with canvases of their own: entering B while in A
// hands B's canvases over; leaving A stops painting although the mower is still in B.
TEST(MowingPaint, OverlappingPatchesTheLastEntryWinsAndLeavingEitherStops) {
    PatchRig rig(RigOptions{.extra = [](lv::Scene& s) {
        lv::GameObject* clipping = nullptr;
        for (lv::GameObject* o : {&s.create("Field2"), &s.create("Bend2")}) {
            o->transform().setPosition({3, 0, 0});
            o->transform().setLocalScale({4, 1, 4});
            lv::Renderer& r = o->addComponent<lv::Renderer>();
            auto t = std::make_shared<lv::Texture>("Blank", 32, 32);
            t->fill({0, 0, 0, 1});
            r.material().setTexture(o->name == "Field2" ? "_NoGrassTex" : "_MainTex", t);
            r.material().setTexture("_GrassTex", t);
            o->addComponent<lv::PaintCanvas>().paintSets = {
                {0, o->name == "Field2" ? "_NoGrassTex" : "_MainTex"}};
        }
        clipping = &s.createTemplate("Clipping2");
        clipping->addComponent<lv::ParticleSystem>();
        PatchRig::addPatch(s, "PatchB", {3, 0, 0}, {4, 4}, *s.engine().find("Field2"),
                           *s.engine().find("Bend2"), *clipping);
    }});
    PositionPainter& painter = rig.painter();
    GrassPatchActivator& a = *rig.object("Patch").getComponent<GrassPatchActivator>();
    GrassPatchActivator& b = *rig.object("PatchB").getComponent<GrassPatchActivator>();
    lv::PaintCanvas& removalB = *rig.object("Field2").getComponent<lv::PaintCanvas>();

    rig.moveMower({0, 0, 0});
    EXPECT_EQ(painter._removeCanvas.get(), &rig.removal());
    rig.moveMower({1.5f, 0, 0});
    EXPECT_TRUE(a._hasBeeIn);
    EXPECT_TRUE(b._hasBeeIn);
    EXPECT_EQ(painter._removeCanvas.get(), &removalB);
    EXPECT_EQ(painter._bendCanvas.get(), rig.object("Bend2").getComponent<lv::PaintCanvas>());

    rig.moveMower({2.5f, 0, 0}); // out of A, still in B
    EXPECT_FALSE(a._hasBeeIn);
    EXPECT_TRUE(b._hasBeeIn);
    EXPECT_FALSE(painter._isPainting);
    const std::vector<std::uint8_t> before = removalB.renderTexture(0)->readPixels();
    rig.engine.run(3);
    EXPECT_EQ(removalB.renderTexture(0)->readPixels(), before);
}

TEST(MowingPaint, TheBendTextureIsSharedWithTheFieldMaterial) {
    PatchRig rig;
    const lv::Material& field = rig.object("Field").getComponent<lv::Renderer>()->material();
    EXPECT_EQ(field.texture("_WindTex"), rig.wind().renderTexture(0));
    rig.enter();
    rig.engine.step();
    const auto wind = std::dynamic_pointer_cast<lv::gpu::RenderTexture>(field.texture("_WindTex"));
    ASSERT_NE(wind, nullptr);
    EXPECT_GT(red(*wind, 16, 16), 0) << "a bend stroke shows through the field material";
}

// The Reset button gives every canvas fresh textures; the checker follows the new mask, the patch
// keeps the one it took at start.
TEST(MowingPaint, TheResetButtonResetsEveryCanvas) {
    PatchRig rig(
        RigOptions{.extra = [](lv::Scene& s) { s.create("Reset").addComponent<WindPositionSetter>(); }});
    rig.enter();
    rig.engine.run(2);
    const auto mask = rig.removal().renderTexture(0);
    const auto wind = rig.wind().renderTexture(0);
    ASSERT_GT(red(*mask, 32, 32), 200);

    lv::immediate::reset();
    lv::immediate::beginLayout();
    rig.engine.drawGui();
    ASSERT_TRUE(lv::immediate::click("Reset"));
    lv::immediate::beginLayout();
    rig.engine.drawGui();
    lv::immediate::reset();

    EXPECT_TRUE(rig.log.contains("Paint: reset 2 canvases", lv::LogLevel::Info));
    EXPECT_NE(rig.removal().renderTexture(0), mask);
    EXPECT_NE(rig.wind().renderTexture(0), wind);
    EXPECT_EQ(red(*rig.removal().renderTexture(0), 32, 32), 0) << "the grass is back";
    EXPECT_EQ(rig.patch().renderTexture, mask);
}

} // namespace
