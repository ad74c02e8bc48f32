// The clippings of a mowing drive, recorded frame by frame with the game's clipping look: every pool
// system's particles, plays and places match the recording made when the clippings were first written,
// so a change to how they are played, stored or stepped keeps their bytes.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "coverage/GrassPatchActivator.h"
#include "scenes/kit.h"
#include "tests/coverage/patch_rig.h"
#include "tests/platform/fx_record.h"

using covtest::PatchRig;
using covtest::RigOptions;

TEST(ClippingRecord, AMowingDrivesClippingsKeepTheirRecordedBytes) {
    RigOptions o;
    o.clipping = game::scenes::kit::looks::Clipping;
    PatchRig rig(o);
    rig.enter();

    fxtest::ParticleRecord record;
    // Lanes up the 4 x 4 field, a short step a frame, then over the mowed grass again.
    std::vector<lv::Vec3> path;
    for (float x = -1.8f; x <= 1.8f; x += 0.35f)
        for (float z = -1.9f; z <= 1.9f; z += 0.09f)
            path.push_back({x, 0, z});
    for (float t = 1.9f; t >= -1.9f; t -= 0.11f)
        path.push_back({t, 0, -t * 0.5f});
    for (const lv::Vec3& at : path) {
        rig.moveMower(at);
        for (const auto& system : rig.patch().particlePool) {
            record.add(*system);
            record.add(system->transform().position());
        }
    }
    EXPECT_GT(rig.plays(), 2000) << "the drive cuts and plays clippings";
    EXPECT_GT(record.particles(), 100000u);
    EXPECT_EQ(record.digest(), 2478789154463141057u);
}
