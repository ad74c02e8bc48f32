// Measuring only what changed: the coverage value, the coverage elements, the changed pixels and
// the clippings equal the whole-mask pass bit for bit at every frame, on both backends, through random
// strokes, strokes that hang over the mask's edges, leaving and entering the patch, and a canvas reset.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "coverage/GrassPatchActivator.h"
#include "coverage/PercentageChecker.h"
#include "platform/paint/paint.h"
#include "platform/render/gpu/gpu.h"
#include "tests/coverage/patch_rig.h"

using namespace game;
using covtest::bits;
using covtest::PatchRig;
using covtest::RigOptions;

namespace {

// What one frame gave.
struct Frame {
    std::uint32_t percentage = 0;
    std::vector<float> coverage;
    std::vector<ChangedPixel> changes;
    std::vector<int> plays; // each clipping's play count
    std::vector<lv::Vec3> places;
    std::vector<lv::Vec4> colours;
    int next = 0; // the pool entry the next clipping takes
};

// One step of a drive: the mower's place (x, z in the field's -2..2 square and beyond), a reset, or
// red bytes written into a rectangle of the mask (a recorded change, as a stamp's).
struct Move {
    enum Kind { Place, Reset, Write };
    Move(Kind k = Place, lv::Vec3 to = {}) : kind(k), at(to) {}
    Kind kind;
    lv::Vec3 at;
    lv::gpu::PixelRect rect{};
    std::vector<std::uint8_t> red; // row by row over rect
};

// Copies move's red bytes into the mask's rectangle (green and blue 0, alpha 255) from a texture
// holding them, so the mask records the rectangle as its change.
void writeRect(PatchRig& rig, const Move& move) {
    lv::gpu::RenderTexture& mask = rig.mask();
    lv::gpu::RenderTexture source("Written", mask.descriptor());
    ASSERT_TRUE(source.create());
    std::vector<std::uint8_t> bytes = mask.readPixels();
    const lv::gpu::PixelRect r = move.rect;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) {
            std::uint8_t* p = &bytes[static_cast<std::size_t>((y * mask.width() + x) * 4)];
            p[0] = move.red[static_cast<std::size_t>((y - r.y0) * r.width() + (x - r.x0))];
            p[1] = p[2] = 0;
            p[3] = 255;
        }
    source.writePixels(bytes);
    lv::gpu::Graphics::copyRect(source, mask, r);
}

struct Drive {
    std::vector<Frame> frames;
    std::int64_t wholeChecks = 0, rectChecks = 0, wholeCompares = 0, rectCompares = 0, fedChecks = 0;
};

Drive drive(const RigOptions& options, const std::vector<Move>& moves, bool reference) {
    Drive run;
    PatchRig rig(options);
    rig.checker().fullPass = reference;
    rig.patch().fullPass = reference;
    for (const Move& m : moves) {
        if (m.kind == Move::Reset) {
            lv::PaintCanvas::resetAll();
            rig.engine.step();
        } else if (m.kind == Move::Write) {
            writeRect(rig, m);
            rig.engine.step();
        } else {
            rig.moveMower(m.at);
        }
        Frame f;
        f.percentage = bits(rig.checker().percentage);
        f.coverage = rig.checker().results;
        f.changes = rig.patch().changedPixels();
        for (const auto& p : rig.patch().particlePool) {
            f.plays.push_back(p->playCount());
            f.places.push_back(p->transform().position());
            f.colours.push_back(p->startColor);
        }
        f.next = rig.patch().particleIndex;
        run.frames.push_back(std::move(f));
    }
    run.wholeChecks = rig.checker().wholeMaskPasses();
    run.rectChecks = rig.checker().changedRectPasses();
    run.wholeCompares = rig.patch().wholeMaskPasses();
    run.rectCompares = rig.patch().changedRectPasses();
    run.fedChecks = rig.checker().fedPasses();
    EXPECT_EQ(rig.log.count(lv::LogLevel::Error), 0);
    return run;
}

// Random places over the field and a little past its edges, where stamps hang over the mask.
std::vector<Move> randomStrokes(unsigned seed, int count, float reach) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> along(-reach, reach);
    std::vector<Move> moves;
    for (int i = 0; i < count; ++i)
        moves.push_back({Move::Place, {along(random), 0, along(random)}});
    return moves;
}

// Lanes along the four edges of the 4 x 4 field, a small step a frame, as the mower drives.
std::vector<Move> edgeLanes() {
    std::vector<Move> moves;
    for (float t = -2.1f; t <= 2.1f; t += 0.07f) {
        moves.push_back({Move::Place, {t, 0, -1.97f}});
        moves.push_back({Move::Place, {1.98f, 0, t}});
    }
    for (float t = 2.1f; t >= -2.1f; t -= 0.09f)
        moves.push_back({Move::Place, {-1.99f, 0, t}});
    return moves;
}

std::vector<Move> withResetAndRevisit() {
    std::vector<Move> moves = randomStrokes(11, 25, 1.8f);
    moves.push_back({Move::Place, PatchRig::Outside}); // leaves
    moves.push_back({Move::Place, {0.5f, 0, 0.5f}});   // enters again
    for (const Move& m : randomStrokes(12, 10, 1.8f))
        moves.push_back(m);
    moves.push_back({Move::Reset, {}});
    for (const Move& m : randomStrokes(13, 20, 1.8f))
        moves.push_back(m);
    return moves;
}

void expectSame(const Drive& reference, const Drive& incremental, const std::string& what) {
    ASSERT_EQ(reference.frames.size(), incremental.frames.size());
    for (size_t i = 0; i < reference.frames.size(); ++i) {
        const Frame &a = reference.frames[i], &b = incremental.frames[i];
        ASSERT_EQ(a.percentage, b.percentage) << what << ", frame " << i;
        ASSERT_EQ(a.coverage.size(), b.coverage.size());
        ASSERT_EQ(std::memcmp(a.coverage.data(), b.coverage.data(), a.coverage.size() * sizeof(float)), 0)
            << what << ", frame " << i << ": coverage elements";
        ASSERT_EQ(a.changes.size(), b.changes.size()) << what << ", frame " << i << ": changed pixels";
        for (size_t e = 0; e < a.changes.size(); ++e)
            ASSERT_EQ(a.changes[e], b.changes[e])
                << what << ", frame " << i << ", changed pixel " << e << ": " << a.changes[e].index << " by "
                << a.changes[e].change << " vs " << b.changes[e].index << " by " << b.changes[e].change;
        ASSERT_EQ(a.plays, b.plays) << what << ", frame " << i << ": clippings";
        ASSERT_EQ(a.next, b.next) << what << ", frame " << i << ": the next clipping";
        for (size_t p = 0; p < a.places.size(); ++p) {
            ASSERT_EQ(a.places[p], b.places[p]) << what << ", frame " << i << ", clipping " << p;
            ASSERT_EQ(a.colours[p], b.colours[p]) << what << ", frame " << i << ", clipping " << p;
        }
    }
}

class ChangedRect : public ::testing::TestWithParam<lv::gpu::Preference> {
protected:
    void SetUp() override {
        if (GetParam() == lv::gpu::Preference::OpenGL) {
            std::string why;
            ASSERT_TRUE(lv::gpu::openGLAvailable(&why)) << "no OpenGL 4.3 context here: " << why;
        }
        ASSERT_EQ(lv::gpu::select(GetParam()).backend == lv::gpu::Backend::OpenGL,
                  GetParam() == lv::gpu::Preference::OpenGL);
    }
    void TearDown() override {
        lv::paint::releaseResources();
        lv::gpu::shutdown();
    }
};

TEST_P(ChangedRect, EqualsTheWholeMaskPassAtEveryFrame) {
    struct Case {
        const char* what;
        int width, height; // of the mask; 100 x 60 leaves columns and rows the dispatch does not reach
        std::vector<Move> moves;
    };
    const Case cases[] = {
        {"random strokes", 128, 96, randomStrokes(5, 40, 1.9f)},
        {"strokes over the edges", 128, 96, edgeLanes()},
        {"random strokes, mask sides not multiples of 8", 100, 60, randomStrokes(6, 40, 2.2f)},
        {"a reset and a second visit", 128, 96, withResetAndRevisit()},
    };
    for (const Case& c : cases) {
        RigOptions o;
        o.maskWidth = c.width;
        o.maskHeight = c.height;
        o.grassWidth = 20;
        o.grassHeight = 12;
        const Drive reference = drive(o, c.moves, true);
        const Drive incremental = drive(o, c.moves, false);
        expectSame(reference, incremental, c.what);
        // The incremental run measured mostly rectangles; the reference never did.
        EXPECT_EQ(reference.rectChecks + reference.rectCompares, 0) << c.what;
        EXPECT_GT(incremental.rectChecks, incremental.wholeChecks * 3) << c.what;
        EXPECT_GT(incremental.rectCompares, incremental.wholeCompares * 3) << c.what;
    }
}

// On the CPU backend the checker measures the changes the patch's scan found; however the frames go
// (long drives, leaving, a reset while outside or inside, a stand-still), its share and elements stay
// those of a whole recount of the mask. The mower leaves before each recount, so the mask has settled.
TEST_P(ChangedRect, TheShareAfterManyFramesEqualsAWholeRecount) {
    RigOptions o;
    o.maskWidth = 100; // the last 4 columns and rows are out of the dispatch's reach
    o.maskHeight = 92;
    PatchRig rig(o);
    std::vector<Move> moves = randomStrokes(21, 80, 2.1f);
    moves.push_back({Move::Place, PatchRig::Outside});
    moves.push_back({Move::Reset, {}}); // while outside: nobody scans the change
    for (const Move& m : randomStrokes(22, 40, 1.9f))
        moves.push_back(m);
    moves.push_back({Move::Reset, {}}); // while inside
    for (int i = 0; i < 3; ++i)
        moves.push_back({Move::Place, {0.3f, 0, 0.3f}}); // standing still
    for (const Move& m : randomStrokes(23, 40, 1.9f))
        moves.push_back(m);
    const int reachW = o.maskWidth / 8 * 8, reachH = o.maskHeight / 8 * 8;
    const auto recount = [&](std::size_t frame) {
        rig.leave();
        rig.engine.step();
        const auto mask = std::dynamic_pointer_cast<lv::gpu::RenderTexture>(rig.checker()._texture);
        ASSERT_TRUE(mask);
        const std::vector<std::uint8_t> texels = mask->readPixels();
        std::vector<float> elements(static_cast<std::size_t>(o.maskWidth * o.maskHeight), 0.0f);
        std::int64_t ones = 0;
        for (int y = 0; y < reachH; ++y)
            for (int x = 0; x < reachW; ++x) {
                const std::size_t i = static_cast<std::size_t>(y * o.maskWidth + x);
                const bool mowed = texels[i * 4] >= 128;
                elements[i] = mowed ? 1.0f : 0.0f;
                ones += mowed ? 1 : 0;
            }
        const float share = static_cast<float>(ones) / static_cast<float>(elements.size());
        EXPECT_EQ(bits(rig.checker().percentage), bits(share)) << "after frame " << frame;
        ASSERT_EQ(rig.checker().results.size(), elements.size());
        EXPECT_EQ(std::memcmp(rig.checker().results.data(), elements.data(), elements.size() * sizeof(float)),
                  0)
            << "after frame " << frame << ": coverage elements";
    };
    for (std::size_t frame = 0; frame < moves.size(); ++frame) {
        const Move& m = moves[frame];
        if (m.kind == Move::Reset) {
            lv::PaintCanvas::resetAll();
            rig.engine.step();
        } else {
            rig.moveMower(m.at);
        }
        if (frame % 25 == 24) recount(frame);
    }
    recount(moves.size());
    EXPECT_GT(rig.checker().percentage, 0.0f);
    if (GetParam() == lv::gpu::Preference::Cpu) // most frames were measured from the patch's changes
        EXPECT_GT(rig.checker().fedPasses(), static_cast<std::int64_t>(moves.size() / 3));
    else
        EXPECT_EQ(rig.checker().fedPasses(), 0);
    EXPECT_EQ(rig.log.count(lv::LogLevel::Error), 0);
}

// Red bytes written frame after frame into a large and a small rectangle in turn: each pixel steps by
// a byte, by the changes either side of a tenth (25 and 26), across 128 either way or not at all, so a
// frame has more than 40 clippings or fewer, and some pixels change without crossing. The scan's own
// count of crossings and clippings must give the reference's elements, share and clippings.
std::vector<Move> steppedBytes(unsigned seed, int frames) {
    std::mt19937 random(seed);
    const int steps[] = {0, 1, -1, 25, -25, 26, -26, 100, -100, 127, -128};
    std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(steps)) - 1);
    std::uniform_int_distribution<int> start(100, 156);
    const lv::gpu::PixelRect rects[] = {{8, 8, 24, 24}, {40, 30, 45, 34}};
    std::vector<std::vector<int>> red;
    for (const lv::gpu::PixelRect& r : rects) {
        red.emplace_back(static_cast<std::size_t>(r.width() * r.height()));
        for (int& v : red.back())
            v = start(random);
    }
    std::vector<Move> moves{{Move::Place, {0, 0, 0}}, {Move::Place, {0, 0, 0}}}; // enters, takes a copy
    for (int f = 0; f < frames; ++f) {
        const std::size_t which = static_cast<std::size_t>(f % 2);
        Move m(Move::Write);
        m.rect = rects[which];
        for (int& v : red[which]) {
            v = std::clamp(v + steps[pick(random)], 0, 255);
            m.red.push_back(static_cast<std::uint8_t>(v));
        }
        moves.push_back(std::move(m));
    }
    return moves;
}

TEST_P(ChangedRect, CrossingsAndClippingsFromTheScanEqualTheReference) {
    // A mask of whole 8-pixel groups whose width is a power of two, and one of neither.
    for (const auto& [maskWidth, maskHeight] : {std::pair{64, 64}, std::pair{60, 52}}) {
        SCOPED_TRACE(fmt::format("mask {}x{}", maskWidth, maskHeight));
        RigOptions o;
        o.paints = false; // only the written bytes change the mask
        o.maskWidth = maskWidth;
        o.maskHeight = maskHeight;
        o.grassWidth = 20;
        o.grassHeight = 12;
        const std::vector<Move> moves = steppedBytes(31, 40);
        const Drive reference = drive(o, moves, true);
        const Drive incremental = drive(o, moves, false);
        expectSame(reference, incremental, "stepped bytes");
        std::size_t crossings = 0, many = 0, few = 0;
        for (std::size_t i = 3; i < incremental.frames.size(); ++i) {
            const Frame &now = incremental.frames[i], &before = incremental.frames[i - 1];
            for (std::size_t e = 0; e < now.coverage.size(); ++e)
                crossings += now.coverage[e] != before.coverage[e] ? 1 : 0;
            int plays = 0;
            for (std::size_t p = 0; p < now.plays.size(); ++p)
                plays += now.plays[p] - before.plays[p];
            (plays == GrassPatchActivator::PoolSize ? many : few) += plays > 0 ? 1 : 0;
        }
        EXPECT_GT(crossings, 200u) << "the drive crosses 128 often";
        EXPECT_GT(many, 10u) << "frames with more clippings than the pool";
        EXPECT_GT(few, 10u) << "frames with fewer";
        if (GetParam() == lv::gpu::Preference::Cpu) { // measured from the scan's changes
            EXPECT_GE(incremental.fedChecks, 38);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, ChangedRect,
                         ::testing::Values(lv::gpu::Preference::OpenGL, lv::gpu::Preference::Cpu),
                         [](const ::testing::TestParamInfo<lv::gpu::Preference>& info) {
                             return std::string(info.param == lv::gpu::Preference::OpenGL ? "OpenGL" : "Cpu");
                         });

// Changes are recorded where they happen: a stamp's square, a rectangle copy; anything else (a
// write, a whole copy, new storage) reads as the whole texture, and several changes as their union,
// a batch recorded as one as its rectangle however many it holds.
TEST(ChangedRectHistory, ChangesAreTheUnionOfRecordedRectanglesElseTheWholeTexture) {
    lv::gpu::RenderTextureDesc d;
    d.width = 64;
    d.height = 32;
    d.enableRandomWrite = true;
    lv::gpu::RenderTexture a("A", d), b("B", d);
    a.create();
    b.create();
    const std::uint64_t start = b.contentVersion;
    EXPECT_TRUE(b.changedSince(start).empty());
    lv::gpu::Graphics::copyRect(a, b, {4, 4, 10, 12});
    EXPECT_EQ(b.changedSince(start), (lv::gpu::PixelRect{4, 4, 10, 12}));
    lv::gpu::Graphics::copyRect(a, b, {60, 20, 70, 40}); // cut to the texture
    EXPECT_EQ(b.changedSince(start), (lv::gpu::PixelRect{4, 4, 64, 32}));
    const std::uint64_t mid = b.contentVersion;
    lv::gpu::Graphics::copyRect(a, b, {1, 1, 2, 2});
    EXPECT_EQ(b.changedSince(mid), (lv::gpu::PixelRect{1, 1, 2, 2}));
    b.writePixels(std::vector<std::uint8_t>(b.byteSize(), 7)); // not recorded
    EXPECT_EQ(b.changedSince(mid), b.bounds());
    const std::uint64_t late = b.contentVersion;
    for (int i = 0; i < 40; ++i) // more changes than the history keeps
        lv::gpu::Graphics::copyRect(a, b, {0, 0, 1, 1});
    EXPECT_EQ(b.changedSince(late), b.bounds());
    // As many recorded as one batch (a frame's stamps along the path) read as the batch's rectangle.
    const std::uint64_t batch = b.contentVersion;
    for (int i = 0; i < 40; ++i)
        lv::gpu::Graphics::copyRect(a, b, {i, 2, i + 1, 3});
    b.markChanged(batch, {0, 2, 40, 3});
    EXPECT_EQ(b.changedSince(batch), (lv::gpu::PixelRect{0, 2, 40, 3}));
    EXPECT_EQ(b.changedSince(batch - 1), b.bounds())
        << "the change before the batch is gone from the history";
    EXPECT_EQ((lv::gpu::PixelRect{3, 5, 9, 9}.aligned(8, 64, 32)), (lv::gpu::PixelRect{0, 0, 16, 16}));
    EXPECT_EQ((lv::gpu::PixelRect{-3, 30, 9, 40}.aligned(8, 64, 32)), (lv::gpu::PixelRect{0, 24, 16, 32}));
}

} // namespace
