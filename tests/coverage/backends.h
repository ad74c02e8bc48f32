// One mowing frame run on a chosen GPU backend, for the tests that require both backends to agree.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "coverage/PixelChange.h"
#include "platform/paint/paint.h"
#include "platform/render/gpu/gpu.h"
#include "tests/coverage/patch_rig.h"

namespace covtest {

struct FrameOutputs {
    lv::gpu::Backend backend;
    std::vector<float> coverage;
    float percentage;
    std::vector<game::PixelChange> changes;
};

// Red bytes that cross the kernels' edges (127 and 128, 0 and 255) and random ones, the same every run.
inline std::vector<std::uint8_t> redPattern(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    const std::uint8_t edges[] = {0, 127, 128, 255};
    std::vector<std::uint8_t> red(static_cast<size_t>(width * height));
    for (size_t i = 0; i < red.size(); ++i)
        red[i] = i % 3 == 0 ? edges[random() % 4] : static_cast<std::uint8_t>(random() % 256);
    return red;
}

// On a mask that is not square and a grass texture whose size divides neither side: the mower enters,
// the first copy is taken, the mask changes, and the next frame is measured and compared.
inline FrameOutputs runFrame(lv::gpu::Preference preference) {
    const lv::gpu::Selection selection = lv::gpu::select(preference);
    FrameOutputs out{selection.backend, {}, 0, {}};
    {
        RigOptions o;
        o.maskWidth = 96;
        o.maskHeight = 64;
        o.grassWidth = 20;
        o.grassHeight = 12;
        o.paints = false;
        PatchRig rig(o);
        const std::vector<std::uint8_t> before = redPattern(o.maskWidth, o.maskHeight, 1);
        const std::vector<std::uint8_t> after = redPattern(o.maskWidth, o.maskHeight, 2);
        auto at = [&](const std::vector<std::uint8_t>& red) {
            return [&red, w = o.maskWidth](int x, int y) { return red[static_cast<size_t>(y * w + x)]; };
        };
        rig.writeMask(at(before));
        rig.enter();
        rig.engine.step(); // the first copy
        rig.writeMask(at(after));
        rig.engine.step();
        out.coverage = rig.checker().results;
        out.percentage = rig.checker().percentage;
        out.changes = rig.patch().results;
        EXPECT_EQ(rig.log.count(lv::LogLevel::Error), 0) << lv::gpu::backendName(selection.backend);
    }
    lv::paint::releaseResources();
    lv::gpu::shutdown();
    return out;
}

// The frame on the CPU backend and on OpenGL; fails when no OpenGL context can be made here.
inline bool runOnBoth(FrameOutputs& cpu, FrameOutputs& gl) {
    std::string why;
    if (!lv::gpu::openGLAvailable(&why)) {
        ADD_FAILURE() << "no OpenGL 4.3 context can be made here, so the two backends cannot be compared: "
                      << why;
        return false;
    }
    cpu = runFrame(lv::gpu::Preference::Cpu);
    gl = runFrame(lv::gpu::Preference::OpenGL);
    EXPECT_EQ(cpu.backend, lv::gpu::Backend::Cpu);
    EXPECT_EQ(gl.backend, lv::gpu::Backend::OpenGL);
    return gl.backend == lv::gpu::Backend::OpenGL;
}

} // namespace covtest
