/*
 * These cases follow the share of mowed grass from the mask through the coverage kernel's array of
 * floats to its mean, which fills the bar and, when high enough, loads the next scene. A case
 * either writes the mask or swaps in a kernel with chosen values, steps once to measure, and steps
 * again where a scene change should show. Where rounding matters, floats are compared by their
 * bits.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "coverage/PercentageChecker.h"
#include "platform/paint/paint.h"
#include "tests/coverage/backends.h"
#include "tests/coverage/patch_rig.h"

using namespace game;
using covtest::bits;
using covtest::PatchRig;
using covtest::RigOptions;

namespace {

// A coverage kernel that writes first into element 0 and 0 everywhere else.
std::shared_ptr<lv::gpu::ComputeShader> writingFirst(float first) {
    // Adding zeros changes nothing, so the mean is first divided by the number of elements. That
    // lets a case set the share to an exact float.
    return covtest::cpuKernel([first](const lv::gpu::KernelContext& k, int gx, int gy) {
        const int resolution = static_cast<int>(k.getFloat("resolution"));
        std::uint8_t* out = k.buffer("diffSum");
        for (int ty = 0; ty < 8; ++ty)
            for (int tx = 0; tx < 8; ++tx) {
                const int i = (gy * 8 + ty) * resolution + gx * 8 + tx;
                const float v = i == 0 ? first : 0.0f;
                std::memcpy(out + 4 * i, &v, 4);
            }
    });
}

// The reference sum: one float accumulator, rounded after each addition in index order. Reordering
// it or widening it to double would change the bits it stands for. The list must not be empty, or
// the mean is 0 / 0.
float serialMean(const std::vector<float>& values) {
    float sum = 0;
    for (float v : values)
        sum += v;
    return sum / static_cast<float>(values.size());
}

TEST(Coverage, BackendsGiveEqualReadBacksAndSums) {
    covtest::FrameOutputs cpu, gl;
    if (!covtest::runOnBoth(cpu, gl)) return;
    ASSERT_EQ(cpu.coverage.size(), gl.coverage.size());
    for (size_t i = 0; i < cpu.coverage.size(); ++i)
        ASSERT_EQ(bits(cpu.coverage[i]), bits(gl.coverage[i])) << "element " << i;
    EXPECT_EQ(bits(cpu.percentage), bits(gl.percentage));
    // The share must lie well between the ends, since an untouched or fully mowed field would hide
    // differences between the backends.
    EXPECT_GT(cpu.percentage, 0.2f);
    EXPECT_LT(cpu.percentage, 0.8f);
}

// A pixel counts as mowed when its red byte is 128 or more; the bar shows the mean.
TEST(Coverage, APixelIsMowedFromHalfItsRedChannel) {
    struct Case {
        const char* what;
        std::uint8_t (*red)(int x, int y);
        float share;
    };
    // The shares are 0, 1, 1/2 and 1/64, which floats hold exactly, so they are compared without a
    // tolerance. One row is 64 of 4096 pixels.
    const Case cases[] = {
        {"untouched", [](int, int) -> std::uint8_t { return 0; }, 0},
        {"just under half", [](int, int) -> std::uint8_t { return 127; }, 0},
        {"half", [](int, int) -> std::uint8_t { return 128; }, 1},
        {"left half painted", [](int x, int) -> std::uint8_t { return x < 32 ? 255 : 0; }, 0.5f},
        {"one row of 64", [](int, int y) -> std::uint8_t { return y == 63 ? 200 : 0; }, 1.0f / 64},
    };
    PatchRig rig;
    for (const Case& c : cases) {
        rig.writeMask(c.red);
        rig.engine.step();
        EXPECT_EQ(rig.checker().percentage, c.share) << c.what;
        EXPECT_EQ(rig.bar().fillAmount(), c.share) << c.what;
    }
}

// The checker sums wide; its result must have the bits of the sum in index order.
TEST(Coverage, TheSumHasTheBitsOfTheIndexOrderSum) {
    // A million zeros and ones add up to a whole number below 2^24, which a float holds exactly in
    // any order. This half checks the sum at size; the values further down check its order.
    RigOptions big;
    big.maskWidth = big.maskHeight = 1024;
    PatchRig rig(big);
    std::mt19937 random(7);
    rig.writeMask([&](int, int) -> std::uint8_t { return random() % 5 == 0 ? 255 : 0; });
    rig.engine.step();
    const PercentageChecker& checker = rig.checker();
    EXPECT_EQ(bits(checker.percentage), bits(serialMean(checker.results)));
    EXPECT_NEAR(checker.percentage, 0.2f, 0.01f);

    // Values whose sum depends on the order: 2^24 first swallows every 1 after it.
    PatchRig small;
    small.checker()._cs = covtest::cpuKernel([](const lv::gpu::KernelContext& k, int gx, int gy) {
        const int resolution = static_cast<int>(k.getFloat("resolution"));
        for (int ty = 0; ty < 8; ++ty)
            for (int tx = 0; tx < 8; ++tx) {
                const int i = (gy * 8 + ty) * resolution + gx * 8 + tx;
                // 2^24 + 1 has no float of its own and rounds back to 2^24, so the 4095 ones
                // vanish in index order and the mean is 4096. Adding the ones up separately first
                // would give a larger sum.
                const float v = i == 0 ? 16777216.0f : 1.0f;
                std::memcpy(k.buffer("diffSum") + 4 * i, &v, 4);
            }
    });
    small.engine.step();
    EXPECT_EQ(bits(small.checker().percentage), bits(16777216.0f / 4096));
    EXPECT_EQ(bits(small.checker().percentage), bits(serialMean(small.checker().results)));
}

// The share is widened to double before the comparison: 0.95f is below 0.95, the next float above.
TEST(Coverage, OnlyAShareAboveNinetyFivePercentLoadsTheNextScene) {
    struct Case {
        float share;
        int sceneAfter;
    };
    for (const Case c : {Case{0.95f, 0}, Case{std::nextafter(0.95f, 1.0f), 1}}) {
        RigOptions o;
        o.scenes = 3;
        PatchRig rig(o);
        // 4096 is a power of two, so multiplying by it and dividing again loses no bits.
        rig.checker()._cs = writingFirst(c.share * 4096); // 64 x 64 elements: the mean is c.share exactly
        rig.engine.step();
        EXPECT_EQ(bits(rig.checker().percentage), bits(c.share));
        // The first step measures the share and the second lets a requested scene change take
        // effect, so the share has to be read between them.
        rig.engine.step();
        EXPECT_EQ(rig.engine.activeScene().buildIndex, c.sceneAfter) << c.share;
    }
}

TEST(Coverage, AMowedFieldLoadsTheNextIndexAndTheLastWrapsToOne) {
    struct Case {
        int from, to;
    };
    // With three scenes, index 2 is the last, and the next one is 1, not 0.
    for (const Case c : {Case{0, 1}, Case{1, 2}, Case{2, 1}}) {
        RigOptions o;
        o.scenes = 3;
        PatchRig rig(o, c.from);
        ASSERT_EQ(rig.engine.activeScene().buildIndex, c.from);
        rig.writeMask([](int, int) -> std::uint8_t { return 255; });
        rig.engine.step();
        rig.engine.step();
        EXPECT_EQ(rig.engine.activeScene().buildIndex, c.to) << "from " << c.from;
        EXPECT_EQ(rig.checker().percentage, 0) << "a fresh field";
    }
}

TEST(Coverage, ACanvasResetBringsTheGrassBackAndTheBarDrops) {
    PatchRig rig;
    // 48 of 64 columns make 0.75, below the share that loads the next scene, so the field stays
    // for the reset.
    rig.writeMask([](int x, int) -> std::uint8_t { return x < 48 ? 255 : 0; });
    rig.engine.step();
    ASSERT_EQ(rig.checker().percentage, 0.75f);
    const auto painted = rig.removal().renderTexture(0);

    lv::PaintCanvas::resetAll();
    // The checker picks up the fresh mask and measures it within this one step.
    rig.engine.step();
    EXPECT_NE(rig.removal().renderTexture(0), painted) << "a fresh mask";
    EXPECT_EQ(rig.checker()._texture, rig.removal().renderTexture(0)) << "followed by the checker";
    EXPECT_EQ(rig.checker().percentage, 0);
    EXPECT_EQ(rig.bar().fillAmount(), 0);
}

TEST(Coverage, AnOutOfRangeMaterialIndexFailsTheStartUp) {
    RigOptions o;
    // Index 1 is past the end of the field renderer's materials.
    o.checkerMaterialIndex = 1;
    PatchRig rig(o);
    // A fully painted mask would read as 1 if it were measured, so a share of 0 shows that the
    // checker never got that far.
    rig.writeMask([](int, int) -> std::uint8_t { return 255; });
    // Several frames show that the failure is logged once, at the start, and not repeated.
    rig.engine.run(3);
    EXPECT_EQ(rig.log.count(lv::LogLevel::Error), 1);
    EXPECT_TRUE(rig.log.contains("out of range", lv::LogLevel::Error));
    EXPECT_TRUE(rig.checker().results.empty());
    EXPECT_EQ(rig.checker().percentage, 0);
}

} // namespace
