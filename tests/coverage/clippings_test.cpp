/*
 * These cases drive a mowing rig one frame at a time and check two stages: the array of signed
 * mask changes the patch compares from its last copy, and the clippings it plays from a pool of 40
 * particle systems. The usual order is to write the mask, step the engine and then read the
 * results, the pool and the play count. The copy, the pool and its running index carry over from
 * frame to frame, so a case that starts with a fresh copy spends one frame on it first.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "coverage/GrassPatchActivator.h"
#include "coverage/PixelChange.h"
#include "coverage/SpritePainter.h"
#include "tests/coverage/backends.h"
#include "tests/coverage/patch_rig.h"

using namespace game;
using covtest::PatchRig;
using covtest::RigOptions;

namespace {

// Expected changes are a byte times this constant, not a byte divided by 255: the two can differ
// in the last bit, and the changes are compared for exact equality.
constexpr float ByteStep = 1.0f / 255.0f;

// With painting off the mower leaves the mask alone, so the changes are those a case writes itself
// and its play counts can be exact.
RigOptions unpainted() {
    RigOptions o;
    o.paints = false;
    return o;
}

// The rig with the mower inside and the first copy taken from a clear mask.
struct Inside : PatchRig {
    // The step after entering uses up the frame that copies the mask without playing. Without it
    // the first mask a case writes would become the copy and nothing would play.
    explicit Inside(RigOptions o = unpainted()) : PatchRig(o) {
        enter();
        engine.step();
    }
};

// Gives positions an ordering so they can go into a std::set. The comparison is exact, with no
// tolerance, so an expected position must be computed just as the played one is.
std::tuple<float, float, float> key(lv::Vec3 v) {
    return {v.x, v.y, v.z};
}

// Returns without a failure when runOnBoth gives no pair to compare. Comparing bytes is stricter
// than comparing floats: 0.0 and -0.0 would count as different.
TEST(Clippings, BackendsGiveEqualChangeArrays) {
    covtest::FrameOutputs cpu, gl;
    if (!covtest::runOnBoth(cpu, gl)) return;
    ASSERT_EQ(cpu.changes.size(), gl.changes.size());
    int changed = 0;
    for (size_t i = 0; i < cpu.changes.size(); ++i) {
        ASSERT_EQ(std::memcmp(&cpu.changes[i], &gl.changes[i], sizeof(PixelChange)), 0)
            << "element " << i << ": change " << cpu.changes[i].change << " vs " << gl.changes[i].change;
        // Counts elements that really changed, so that two equal but idle arrays cannot pass.
        changed += std::fabs(cpu.changes[i].change) > 0.1f;
    }
    EXPECT_GT(changed, 1000);
}

// Every element: its pixel, the signed change of the red byte, and the grass texel at the same
// relative position (nearest: column x * txtW / width, row y * txtH / height).
TEST(Clippings, EachElementHoldsItsPixelTheChangeAndTheGrassThere) {
    // The mask is not square and its sides are no whole multiples of the grass's, so swapped sides
    // or a wrong rounding show up. Column 4 maps to 80 / 96 = texel 0 and column 5 to 100 / 96 =
    // texel 1.
    RigOptions o = unpainted();
    o.maskWidth = 96;
    o.maskHeight = 64;
    o.grassWidth = 20;
    o.grassHeight = 12;
    Inside rig(o);
    // Neighbouring pixels get different bytes. As the copy was taken from a clear mask, the
    // expected change is this byte itself: pixel (5, 0) gives 35, so 35 / 255.
    auto after = [](int x, int y) { return static_cast<std::uint8_t>((x * 7 + y * 3) % 256); };
    rig.writeMask(after);
    rig.engine.step();
    // A reference, not a copy: the check after the second step reads the new contents through it.
    const std::vector<PixelChange>& results = rig.patch().results;
    ASSERT_EQ(results.size(), 96u * 64u);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x) {
            const PixelChange& e = results[static_cast<size_t>(y * 96 + x)];
            const lv::Vec4 grass = covtest::grassColour(x * 20 / 96, y * 12 / 64);
            ASSERT_EQ(e.x, static_cast<float>(x));
            ASSERT_EQ(e.y, static_cast<float>(y));
            ASSERT_EQ(e.change, static_cast<float>(after(x, y)) * ByteStep) << x << ", " << y;
            ASSERT_NEAR(e.r, grass.x, 1e-6f);
            ASSERT_NEAR(e.g, grass.y, 1e-6f);
        }

    // Paint taken away reads as a negative change.
    rig.writeMask([](int, int) -> std::uint8_t { return 0; });
    rig.engine.step();
    // Element 5 is pixel (5, 0), which falls from 35 to 0 and so reads -35 / 255.
    EXPECT_EQ(results[5].change, -static_cast<float>(after(5, 0)) * ByteStep);
}

// The play count runs on through the whole case, so it must stay at 1 after the second entry.
TEST(Clippings, TheFirstFrameInsideTakesACopyAndPlaysNothing) {
    PatchRig rig(unpainted());
    rig.writeMask([](int, int) -> std::uint8_t { return 255; }); // all changed from the clear start
    rig.enter();
    rig.engine.step();
    EXPECT_TRUE(rig.patch()._hasCopy);
    EXPECT_EQ(rig.plays(), 0);

    // One pixel drops from 255 to 0 against a copy of all 255, a change of -1, which is enough for
    // one play.
    rig.writeMask([](int x, int y) -> std::uint8_t { return x == 5 && y == 5 ? 0 : 255; });
    rig.engine.step();
    EXPECT_EQ(rig.plays(), 1);

    // Out and in again: a fresh first copy, however much changed meanwhile.
    rig.leave();
    EXPECT_FALSE(rig.patch()._hasCopy);
    rig.writeMask([](int, int) -> std::uint8_t { return 0; });
    rig.enter();
    rig.engine.step();
    EXPECT_EQ(rig.plays(), 1);
}

// |change| > 0.1 in double precision: 0.1f (0.100000001...) plays, the float below it does not, and
// the sign does not matter.
TEST(Clippings, AChangePlaysFromTheFloatNearestATenth) {
    Inside rig;
    const float changes[] = {0.1f, std::nextafter(0.1f, 0.0f), -0.1f, -std::nextafter(0.1f, 0.0f)};
    // Stands in for the comparison kernel, so the changes are exact floats that no byte difference
    // could give. It fills the same results buffer in 8 x 8 groups.
    rig.patch().computeShader =
        covtest::cpuKernel([changes](const lv::gpu::KernelContext& k, int gx, int gy) {
            const int width = static_cast<int>(k.getFloat("width"));
            for (int ty = 0; ty < 8; ++ty)
                for (int tx = 0; tx < 8; ++tx) {
                    // Group and place in the group give the pixel: group 1, place 3 is column 11.
                    // Rows are width elements long.
                    const int x = gx * 8 + tx, y = gy * 8 + ty, i = y * width + x;
                    const PixelChange e{
                        static_cast<float>(x), static_cast<float>(y), i < 4 ? changes[i] : 0, 1, 1, 1};
                    std::memcpy(k.buffer("results") + sizeof e * static_cast<size_t>(i), &e, sizeof e);
                }
        });
    rig.engine.step();
    const auto& pool = rig.patch().particlePool;
    // Elements 0 and 2 play, 1 and 3 fall just short. The index moves on with a play and not with
    // an element, so pixel (2, 0) gets pool entry 1.
    EXPECT_EQ(rig.plays(), 2);
    EXPECT_EQ(rig.patch().particleIndex, 2);
    EXPECT_EQ(pool[0]->transform().position(), rig.pixelWorld(0, 0));
    EXPECT_EQ(pool[1]->transform().position(), rig.pixelWorld(2, 0));
}

// 100 changes in a frame: the pool wraps, and each of the 40 systems plays once, where the last of
// its changes put it, so the clippings are those of the frame's last 40 changes in element order.
TEST(Clippings, MoreThanFortyChangesPlayTheLastFortyOnce) {
    Inside rig;
    // The first 100 elements are row 0 with its 64 pixels and 36 pixels of row 1.
    rig.writeMask([](int x, int y) -> std::uint8_t { return y * 64 + x < 100 ? 255 : 0; });
    rig.engine.step();

    std::set<std::tuple<float, float, float>> expected, played;
    // Changes 60 to 99 are the survivors: pixels 60 to 63 of row 0 and 0 to 35 of row 1.
    for (int i = 60; i < 100; ++i)
        expected.insert(key(rig.pixelWorld(i % 64, i / 64)));
    size_t particles = 0;
    for (const auto& system : rig.patch().particlePool) {
        // Entry 0 is given changes 0, 40 and 80, yet plays once, at the place of change 80.
        // Playing at each change would count three here and leave bursts at the earlier places.
        ASSERT_EQ(system->playCount(), 1);
        played.insert(key(system->transform().position()));
        particles += system->particles().size();
        for (const auto& p : system->particles())
            EXPECT_LT(glm::distance(p.position, system->transform().position()), 0.1f)
                << "born where it plays";
    }
    EXPECT_EQ(played, expected);
    EXPECT_EQ(particles, 40u * static_cast<size_t>(rig.patch().particlePool[0]->burstCount));
    EXPECT_EQ(rig.patch().particleIndex, 100 % 40);
}

// Column 0, row 0 plays at uv00; the last column and row one pixel's step short of uv11. Clippings
// point up and take the grass colour of their pixel.
TEST(Clippings, CornerPixelsPlayAtTheMarkers) {
    // Two changed pixels take pool entries 0 and 1 in element order, so entry 0 is the uv00
    // corner.
    Inside rig;
    rig.writeMask(
        [](int x, int y) -> std::uint8_t { return (x == 0 && y == 0) || (x == 63 && y == 63) ? 255 : 0; });
    rig.engine.step();
    GrassPatchActivator& patch = rig.patch();
    ASSERT_EQ(rig.plays(), 2);
    const lv::Vec3 uv00 = patch.uv00->position(), uv11 = patch.uv11->position();
    const lv::Vec3 first = patch.particlePool[0]->transform().position();
    const lv::Vec3 last = patch.particlePool[1]->transform().position();
    EXPECT_EQ(first, lv::Vec3(uv00.x, patch.transform().position().y + 0.5f, uv00.z));
    // The markers are 4 m apart over 64 pixels and pixel 63 sits at 63 / 64 of the way, so it
    // stops 0.0625 m short.
    EXPECT_FLOAT_EQ(uv11.x - last.x, 4.0f / 64);
    EXPECT_FLOAT_EQ(uv11.z - last.z, 4.0f / 64);
    for (int i : {0, 1}) {
        const lv::ParticleSystem& system = *patch.particlePool[static_cast<size_t>(i)];
        EXPECT_LT(glm::distance(system.transform().forward(), lv::math::Up), 1e-5f);
        EXPECT_TRUE(system.gameObject().activeSelf());
    }
    const lv::Vec4 colour = patch.particlePool[1]->startColor;
    // Mask pixel 63 reads grass texel 63 * 16 / 64 = 15, rounded down.
    EXPECT_NEAR(colour.x, covtest::grassColour(15, 15).x, 1e-6f);
    EXPECT_NEAR(colour.y, covtest::grassColour(15, 15).y, 1e-6f);
    EXPECT_EQ(colour.w, 1.0f);
    for (size_t i = 2; i < patch.particlePool.size(); ++i)
        EXPECT_FALSE(patch.particlePool[i]->gameObject().activeSelf()) << "never played";
}

// Between frames of changes the patch moves and turns (its markers with it): each frame's clippings
// play at their pixels between the markers where they are then, pointing up, their bursts born there.
TEST(Clippings, APatchThatMovesAndTurnsPlaysWhereItsMarkersAreNow) {
    Inside rig;
    GrassPatchActivator& patch = rig.patch();
    struct Pose {
        lv::Vec3 position;
        float turn; // degrees about y
    };
    // The painted strip grows by eight columns a frame. The older columns already match the copy,
    // so the new ones alone play.
    int column = 0;
    // The second pose repeats the first as a frame without movement; then the patch moves, turns,
    // and does both at once.
    for (const Pose& pose : std::vector<Pose>{{{0, 0, 0}, 0},
                                              {{0, 0, 0}, 0},
                                              {{0.3f, -0.2f, -0.2f}, 0},
                                              {{0.3f, -0.2f, -0.2f}, 90},
                                              {{-0.1f, 0, 0.1f}, 30}}) {
        patch.transform().setPositionAndRotation(pose.position, lv::math::euler({0, pose.turn, 0}));
        column += 8;
        rig.writeMask([column](int x, int y) -> std::uint8_t { return x < column && y < 2 ? 255 : 0; });
        const int before = rig.plays();
        rig.engine.step();
        ASSERT_EQ(rig.plays() - before, 16) << "eight new columns, two rows";
        const lv::Vec3 from = patch.uv00->position(), to = patch.uv11->position();
        const float y = patch.transform().position().y + 0.5f;
        for (int n = 0; n < 16; ++n) { // the last 16 pool entries taken, in pixel order
            const int px = column - 8 + n % 8, py = n / 8;
            // The index already points past this frame's 16 entries, so they are counted back from
            // it; adding 40 keeps the value from going negative. After 48 plays the index is 8,
            // and the entries are 32 to 39, then 0 to 7.
            const std::size_t entry = static_cast<std::size_t>((patch.particleIndex + 40 - 16 + n) % 40);
            const lv::ParticleSystem& system = *patch.particlePool[entry];
            // x and z are interpolated separately between the markers' current places, so the
            // pixel column still sets x after a turn.
            const lv::Vec3 expected{static_cast<float>(px) / 64 * (to.x - from.x) + from.x, y,
                                    static_cast<float>(py) / 64 * (to.z - from.z) + from.z};
            const lv::Vec3 at = system.transform().position();
            EXPECT_LT(glm::distance(at, expected), 1e-4f)
                << "turn " << pose.turn << " pixel " << px << "," << py;
            EXPECT_LT(glm::distance(system.transform().forward(), lv::math::Up), 1e-5f)
                << "turn " << pose.turn;
            ASSERT_FALSE(system.particles().empty());
            // Entries are taken again once the pool wraps, so the check looks at the last particle
            // and not at the whole list.
            EXPECT_LT(glm::distance(system.particles().back().position, at), 0.1f) << "born where it plays";
        }
    }
}

// Stamped on the same spot every frame, the mask there settles and the clippings stop.
TEST(Clippings, AMowerStandingStillStopsPlayingOnceTheMaskSettles) {
    // This rig keeps its default options, so the standing mower does stamp the mask.
    PatchRig rig;
    rig.enter();
    std::vector<int> perFrame;
    for (int frame = 0; frame < 60; ++frame) {
        const int before = rig.plays();
        rig.engine.step();
        perFrame.push_back(rig.plays() - before);
    }
    EXPECT_EQ(perFrame[0], 0) << "the first copy";
    EXPECT_GT(perFrame[1], 0);
    // The first 40 frames are left for the mask to settle; from there on a single play fails the
    // case.
    for (size_t f = 40; f < perFrame.size(); ++f)
        EXPECT_EQ(perFrame[f], 0) << "frame " << f;
}

TEST(Clippings, StartUpWithoutARendererOrAMaskPlaysNothing) {
    struct Case {
        const char* what;
        bool renderer;
        int errors;
        size_t pool;
    };
    // Without a renderer the start-up stops quietly: not set up, no pool. With one but no mask it
    // still counts as set up and builds its 40 systems, logs one error and leaves the results
    // empty.
    for (const Case c : {Case{"no renderer", false, 0, 0}, Case{"no mask installed", true, 1, 40}}) {
        lv::LogCapture log;
        lv::Engine engine;
        engine.loadScene(engine.sceneList().add("Bare", [&](lv::Scene& s) {
            lv::GameObject& field = s.create("Field");
            lv::Renderer& r = field.addComponent<lv::Renderer>();
            r.material().setTexture("_NoGrassTex", std::make_shared<lv::Texture>("Plain", 8, 8));
            lv::GameObject& clipping = s.createTemplate("Clipping");
            clipping.addComponent<lv::ParticleSystem>();
            GrassPatchActivator& a = s.create("Patch").addComponent<GrassPatchActivator>();
            a.grassParticle = clipping;
            if (c.renderer) a._mr = r;
            // Marks the mower as inside without any contact, so the frames do not stay idle merely
            // because nobody entered.
            a._hasBeeIn = true;
        }));
        // Three frames show that the error is logged once and not again at each frame.
        engine.run(3);
        const GrassPatchActivator& a = *engine.findObjectOfType<GrassPatchActivator>();
        EXPECT_EQ(a._isSetUp, c.renderer) << c.what;
        EXPECT_EQ(log.count(lv::LogLevel::Error), c.errors) << c.what;
        EXPECT_EQ(a.particlePool.size(), c.pool) << c.what;
        EXPECT_TRUE(a.results.empty()) << c.what;
    }
}

TEST(Clippings, SpritePainterLogsItsTextureWidthThenHeight) {
    lv::LogCapture log;
    lv::Engine engine;
    engine.loadScene(engine.sceneList().add("Sprite", [](lv::Scene& s) {
        lv::GameObject& o = s.create("Sprite");
        lv::SpriteRenderer& sprite = o.addComponent<lv::SpriteRenderer>();
        // The sides differ, so a swapped order would show.
        sprite.sprite = std::make_shared<lv::Texture>("Leaf", 48, 20);
        o.addComponent<SpritePainter>()._sr = sprite;
    }));
    engine.step();
    std::vector<std::string> lines;
    // Other log lines are passed over; the two numbers keep the order they were logged in.
    for (const lv::LogRecord& r : log.records())
        if (r.level == lv::LogLevel::Info && (r.text == "48" || r.text == "20")) lines.push_back(r.text);
    EXPECT_EQ(lines, (std::vector<std::string>{"48", "20"}));
}

} // namespace
