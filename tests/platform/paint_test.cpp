// Painting canvases and stamps (suite Paint) and the immediate-mode button (suite Immediate).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/core.h"
#include "platform/paint/paint.h"
#include "platform/render/gpu/gpu.h"
#include "platform/render/render.h"
#include "platform/ui/immediate.h"

using lv::BlendMode;
using lv::Brush;
using lv::Engine;
using lv::GameObject;
using lv::LogCapture;
using lv::Material;
using lv::PaintCanvas;
using lv::Renderer;
using lv::Texture;
using lv::Vec2;
using lv::Vec3;
using lv::Vec4;
namespace gpu = lv::gpu;
namespace immediate = lv::immediate;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The tests count log lines by this text, so it has to change together with the warning it
// matches.
const char* const OffMesh = "Paint point off the canvas surface; painting at the nearest point";

// A texture whose every pixel differs from its neighbours.
std::shared_ptr<Texture> pattern(int width, int height, bool linear = true) {
    // Red changes by 7 per column and green by 5 per row, modulo 256, so a copy that is shifted,
    // flipped or has its sides swapped does not compare equal.
    auto t = std::make_shared<Texture>("Pattern", width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Rows are stored one after another at four bytes per pixel: in a texture 40 wide,
            // pixel (2, 1) starts at byte (40 + 2) * 4 = 168.
            std::uint8_t* p = t->pixels().data() + (static_cast<size_t>(y) * width + x) * 4;
            p[0] = static_cast<std::uint8_t>(x * 7 + 3);
            p[1] = static_cast<std::uint8_t>(y * 5 + 11);
            p[2] = static_cast<std::uint8_t>((x + y) * 3);
            // The remainder is 0 to 55, so alpha stays within 200 to 255: it varies, but no pixel
            // is transparent.
            p[3] = static_cast<std::uint8_t>(200 + (x ^ y) % 56);
        }
    t->linearFiltering = linear;
    return t;
}

// The colour's channels run from 0 to 1, unlike those pixelAt returns.
std::shared_ptr<Texture> solid(int width, int height, Vec4 colour) {
    auto t = std::make_shared<Texture>("Solid", width, height);
    t->fill(colour);
    return t;
}

// Returns the channels as byte values from 0 to 255, which a float holds exactly, so results may
// be compared with EXPECT_EQ. There is no range check: x must be below width and y below the
// height.
Vec4 pixelAt(const Bytes& bytes, int width, int x, int y) {
    const std::uint8_t* p = bytes.data() + (static_cast<size_t>(y) * width + x) * 4;
    return Vec4(p[0], p[1], p[2], p[3]);
}

// Each test starts on the CPU backend. The paint resources belong to no single engine, so they are
// given back after every test; otherwise one test's could reach the next.
struct Paint : ::testing::Test {
    Engine engine;
    void SetUp() override { gpu::select(gpu::Preference::Cpu); }
    void TearDown() override { lv::paint::releaseResources(); }

    // An object with a renderer whose material holds texture under property, and a canvas painting it.
    PaintCanvas& canvas(std::shared_ptr<Texture> texture, const std::string& property = "_NoGrassTex",
                        const std::string& name = "Field") {
        // The engine owns the object and the reference returned points into it. The canvas is set
        // up but not started: its render texture appears at the next engine.step().
        GameObject& o = engine.createObject(name);
        auto asset = std::make_shared<Material>("Field", "Field");
        // A null texture leaves the property unset, which is how a test gets a canvas with nothing
        // to paint.
        if (texture) asset->setTexture(property, std::move(texture));
        Renderer& r = o.addComponent<Renderer>();
        r.mesh = lv::MeshKind::Plane;
        r.setSharedMaterial(asset);
        PaintCanvas& c = o.addComponent<PaintCanvas>();
        // The paint sets are read when the canvas starts, so a test that wants more of them adds
        // them before its first step.
        c.paintSets = {{0, property}};
        return c;
    }
};

} // namespace

// ---------------------------------------------------------------- canvas set-up

TEST_F(Paint, CanvasStartInstallsARenderTextureEqualToTheOriginalInTheRenderersOwnMaterial) {
    // Unequal sides would expose a swap of width and height, and point filtering differs from the
    // pattern's default, so copying the setting is really tested.
    auto original = pattern(40, 24, false);
    PaintCanvas& c = canvas(original);
    Renderer& r = *c.getComponent<Renderer>();
    // The shared asset is kept from before the start, to compare with the renderer's own material
    // afterwards.
    auto asset = r.sharedMaterial();
    EXPECT_FALSE(c.initialized());
    engine.step();

    ASSERT_TRUE(c.initialized());
    auto rt = c.renderTexture(0);
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(r.material().texture("_NoGrassTex"), rt);
    EXPECT_EQ(asset->texture("_NoGrassTex"), original) << "the shared asset keeps its texture";
    const gpu::RenderTextureDesc& d = rt->descriptor();
    EXPECT_EQ(d.width, 40);
    EXPECT_EQ(d.height, 24);
    EXPECT_EQ(d.format, gpu::ColorFormat::RGBA8);
    EXPECT_EQ(d.depthBits, 0);
    EXPECT_TRUE(d.linear);
    EXPECT_FALSE(d.linearFiltering) << "filtering follows the original";
    EXPECT_TRUE(d.enableRandomWrite);
    EXPECT_TRUE(rt->isCreated());
    EXPECT_EQ(rt->readPixels(), original->pixels());
}

TEST_F(Paint, APropertyWithoutTextureWarnsOnceAndIsNeverPainted) {
    LogCapture log;
    PaintCanvas& c = canvas(solid(16, 16, {0, 0, 0, 1}));
    // This second set names a property that the material does not have, next to one that it does.
    c.paintSets.push_back({0, "_WindTex"});
    PaintCanvas& bare = canvas(nullptr, "_MainTex", "Bare");
    engine.step();

    // One warning comes from the canvas with a missing second property and one from the canvas
    // without any texture.
    EXPECT_EQ(log.count(lv::LogLevel::Warning), 2);
    EXPECT_TRUE(log.contains("\"_WindTex\"", lv::LogLevel::Warning));
    EXPECT_TRUE(log.contains("\"_MainTex\"", lv::LogLevel::Warning));
    EXPECT_NE(c.renderTexture(0), nullptr);
    // A set without a texture keeps its place in the numbering and answers null; later sets do not
    // move up.
    EXPECT_EQ(c.renderTexture(1), nullptr);
    EXPECT_EQ(bare.renderTexture(0), nullptr);

    Brush brush;
    brush.scale = 0.5f;
    // One paintable set is enough for paint to succeed. It returns false for the canvas that has
    // none.
    EXPECT_TRUE(c.paint(brush, Vec3(0)));
    EXPECT_FALSE(bare.paint(brush, Vec3(0)));
    EXPECT_EQ(c.getComponent<Renderer>()->material().texture("_WindTex"), nullptr);
    EXPECT_EQ(bare.getComponent<Renderer>()->material().texture("_MainTex"), nullptr);
    EXPECT_EQ(log.count(lv::LogLevel::Warning), 2) << "painting adds no warnings";
}

// ---------------------------------------------------------------- painting

TEST_F(Paint, AStampAtTheCentreChangesPixelsThereAndNothingOutsideItsReach) {
    auto original = pattern(64, 64);
    PaintCanvas& c = canvas(original);
    engine.step();
    Brush brush; // a soft white dot, a quarter of the width across
    // A quarter of 64 pixels is a stamp 16 across, so the dot has radius 8 around the point (32,
    // 32).
    brush.scale = 0.25f;
    // Replace writes the stamp's own alpha instead of mixing it with the pixel's, so the dot's
    // opacity can be read straight from the result.
    brush.colorBlend = BlendMode::Replace;
    ASSERT_TRUE(c.paint(brush, Vec3(0)));

    const Bytes after = c.renderTexture()->readPixels();
    const Bytes& before = original->pixels();
    // The point (32, 32) is a corner shared by four pixels. This pixel's centre is about 0.7
    // pixels away from it, where the soft dot has already fallen from 255 to 251.
    EXPECT_EQ(pixelAt(after, 64, 32, 32), Vec4(255, 255, 255, 251)) << "the dot's middle is nearly opaque";
    int changed = 0, changedFar = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool same = pixelAt(after, 64, x, y) == pixelAt(before, 64, x, y);
            changed += !same;
            // Distances run from pixel centres, hence the added halves. The limit is the radius of
            // 8 plus half a pixel of slack.
            changedFar += !same && std::hypot(x + 0.5f - 32, y + 0.5f - 32) > 8.5f;
        }
    // A full disc of radius 8 has an area of about 201; the lower bound leaves room for rim pixels
    // too faint to change.
    EXPECT_GT(changed, 150) << "the dot of radius 8 covers about 200 pixels";
    EXPECT_EQ(changedFar, 0) << "pixels out of the dot's reach";
}

TEST_F(Paint, BlendModesMixTheTintedStampWithThePixel) {
    struct Case {
        BlendMode mode;
        Vec4 expected; // bytes, from the modes' formulas in real numbers
    };
    // Pixel (100, 200, 50, 128); stamp texel white tinted to (51, 102, 204) with alpha 128 (a = 0.502).
    const float a = 128.0f / 255.0f;
    // Red under AlphaBlend is 51 * 0.502 + 100 * 0.498 = 75.4. Add's alpha would be 256 and is
    // held at 255. Max compares the pixel with the tint already weighted by alpha: red keeps 100
    // against 25.6, while blue rises from 50 to 102.4.
    const Case cases[] = {
        {BlendMode::AlphaBlend,
         {51 * a + 100 * (1 - a), 102 * a + 200 * (1 - a), 204 * a + 50 * (1 - a), 128 + 128 * (1 - a)}},
        {BlendMode::Replace, {51, 102, 204, 128}},
        {BlendMode::Add, {100 + 51 * a, 200 + 102 * a, 50 + 204 * a, 255}},
        {BlendMode::Multiply,
         {100 * (51 * a + 255 * (1 - a)) / 255, 200 * (102 * a + 255 * (1 - a)) / 255,
          50 * (204 * a + 255 * (1 - a)) / 255, 128}},
        {BlendMode::Max, {100, 200, 204 * a, 128}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(static_cast<int>(k.mode));
        auto target = std::make_shared<gpu::RenderTexture>(
            "T", gpu::RenderTextureDesc{16, 16, 0, gpu::ColorFormat::RGBA8, true, true, true});
        ASSERT_TRUE(target->create());
        gpu::Graphics::copyTexture(*solid(16, 16, Vec4(100, 200, 50, 128) / 255.0f), *target);
        Brush brush;
        brush.texture = solid(4, 4, {1, 1, 1, 1});
        // Half of 16 pixels gives a stamp from 4 to 12 on both axes, so the pixel read at (8, 8)
        // lies well inside it.
        brush.scale = 0.5f;
        brush.color = Vec4(51, 102, 204, 128) / 255.0f;
        brush.colorBlend = k.mode;
        ASSERT_TRUE(lv::paint::stamp(*target, brush, Vec2(0.5f)));
        const Vec4 got = pixelAt(target->readPixels(), 16, 8, 8);
        // The expected values are real numbers and the texture holds bytes, so a difference of one
        // is rounding.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(got[i], std::min(k.expected[i], 255.0f), 1.0f) << "channel " << i;
    }
}

TEST_F(Paint, ABrushTextureIsScaledAndTurnedByTheRotation) {
    // A brush whose right half is opaque: turned by 90 degrees it covers the stamp's top half.
    auto half = std::make_shared<Texture>("Half", 8, 8);
    // Only alpha is written. The colour is left as a new texture has it, and the check for pure
    // red after a red tint needs that texture's red to be full.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            half->pixels()[(static_cast<size_t>(y) * 8 + x) * 4 + 3] = x < 4 ? 0 : 255;
    // Point filtering keeps the border between the halves sharp; linear filtering would blend
    // alpha across it.
    half->linearFiltering = false;
    struct Case {
        float angle;
        Vec2 painted, untouched; // pixels 8 from the centre of a 32-pixel stamp
    };
    // The brush's opaque side starts at +x. A turn of 90 degrees carries the offset (8, 0) to (0,
    // 8), so pixel (40, 32) becomes (32, 40). Running both 90 and -90 pins down the direction of
    // the turn, which 0 and 180 alone could not.
    const Case cases[] = {{0, {40, 32}, {24, 32}},
                          {90, {32, 40}, {32, 24}},
                          {180, {24, 32}, {40, 32}},
                          {-90, {32, 24}, {32, 40}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.angle);
        auto target = std::make_shared<gpu::RenderTexture>(
            "T", gpu::RenderTextureDesc{64, 64, 0, gpu::ColorFormat::RGBA8, true, true, true});
        ASSERT_TRUE(target->create());
        gpu::Graphics::copyTexture(*solid(64, 64, {0, 0, 0, 1}), *target);
        Brush brush;
        brush.texture = half;
        brush.scale = 0.5f;
        brush.rotateAngle = k.angle;
        brush.color = {1, 0, 0, 1};
        ASSERT_TRUE(lv::paint::stamp(*target, brush, Vec2(0.5f)));
        const Bytes px = target->readPixels();
        EXPECT_EQ(pixelAt(px, 64, int(k.painted.x), int(k.painted.y)), Vec4(255, 0, 0, 255));
        EXPECT_EQ(pixelAt(px, 64, int(k.untouched.x), int(k.untouched.y)), Vec4(0, 0, 0, 255));
        // The stamp covers pixels 16 to 47, so column 52 is beyond its right side at each of these
        // angles.
        EXPECT_EQ(pixelAt(px, 64, 32 + 20, 32), Vec4(0, 0, 0, 255)) << "outside the 32-pixel stamp";
    }
}

TEST_F(Paint, WorldPointsMapToTextureCoordinatesOfAMovedTurnedScaledCanvas) {
    struct Case {
        const char* what;
        Vec3 position, euler, scale;
        Vec3 world;
        Vec2 uv;
    };
    // The surface spans -0.5 to 0.5 in local x and z, and the texture coordinate is the local
    // position plus 0.5. For the last case the offset from the canvas is (1, -0.5) in x and z, the
    // half turn makes it (-1, 0.5), and dividing by the scales 4 and 2 gives (-0.25, 0.25), hence
    // (0.25, 0.75).
    const Case cases[] = {
        {"at the origin, height ignored",
         {0, 0, 0},
         {0, 0, 0},
         {1, 1, 1},
         {0.25f, 7, -0.25f},
         {0.75f, 0.25f}},
        {"moved", {10, 2, -5}, {0, 0, 0}, {1, 1, 1}, {10.1f, 0, -5.2f}, {0.6f, 0.3f}},
        {"scaled", {0, 0, 0}, {0, 0, 0}, {10, 1, 20}, {2.5f, 0, 5}, {0.75f, 0.75f}},
        {"turned 90 about y: local x runs along world -z",
         {0, 0, 0},
         {0, 90, 0},
         {1, 1, 1},
         {0.1f, 0, -0.25f},
         {0.75f, 0.6f}},
        {"all three", {3, 1, 3}, {0, 180, 0}, {4, 1, 2}, {4, 0, 2.5f}, {0.25f, 0.75f}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        GameObject& o = engine.createObject(k.what);
        o.transform().setPosition(k.position);
        o.transform().setEulerAngles(k.euler);
        o.transform().setLocalScale(k.scale);
        // The canvas has no renderer and is not started, so the mapping must come from the
        // transform alone.
        PaintCanvas& c = o.addComponent<PaintCanvas>();
        // Starts as true so that the check below shows the call clearing the flag and not merely
        // leaving it as it was.
        bool off = true;
        const Vec2 uv = c.textureCoordinate(k.world, off);
        EXPECT_FALSE(off);
        EXPECT_NEAR(uv.x, k.uv.x, 1e-5f);
        EXPECT_NEAR(uv.y, k.uv.y, 1e-5f);
    }
}

TEST_F(Paint, APointOffTheMeshWarnsOnceAndPaintsAtTheNearestPoint) {
    auto original = pattern(32, 32);
    // Both canvases start from the same pixels, so after equivalent stamps they can be compared
    // byte for byte.
    PaintCanvas& off = canvas(original, "_NoGrassTex", "Off");
    PaintCanvas& edge = canvas(original, "_NoGrassTex", "Edge");
    off.transform().setPosition({5, 0, 0});
    edge.transform().setPosition({-5, 0, 0});
    engine.step();
    Brush brush;
    brush.scale = 0.3f;
    brush.color = {1, 0, 0, 1};

    LogCapture log;
    bool clamped = false;
    // World x 7 on a canvas at x 5 is local 2, which would give 2.5 and is clamped to 1. Local z
    // 0.25 is on the surface and gives 0.75 unchanged.
    EXPECT_EQ(off.textureCoordinate({7, 0, 0.25f}, clamped), Vec2(1, 0.75f));
    EXPECT_TRUE(clamped);
    ASSERT_TRUE(off.paint(brush, {7, 0, 0.25f}));
    // The lookup above and the paint together account for one warning.
    EXPECT_EQ(log.count(OffMesh), 1);
    // Local x is exactly 0.5 here, giving the coordinate 1. The border itself counts as on the
    // surface, so no further warning appears.
    ASSERT_TRUE(edge.paint(brush, {-4.5f, 0, 0.25f})); // the same texture point, on the surface
    EXPECT_EQ(log.count(OffMesh), 1);
    // Without this check the comparison that follows would also pass if neither canvas had been
    // painted.
    EXPECT_NE(off.renderTexture()->readPixels(), original->pixels());
    EXPECT_EQ(off.renderTexture()->readPixels(), edge.renderTexture()->readPixels());

    log.clear();
    // Not-a-number has no nearest point to clamp to, so paint must refuse it before it touches the
    // texture.
    EXPECT_FALSE(off.paint(brush, {NAN, 0, 0}));
    EXPECT_EQ(log.count(lv::LogLevel::Warning), 1) << "a point that cannot be placed: a warning, no paint";
    EXPECT_EQ(off.renderTexture()->readPixels(), edge.renderTexture()->readPixels());
}

// ---------------------------------------------------------------- reset

TEST_F(Paint, ResetAllGivesEveryCanvasAFreshTextureWithTheOriginalPixels) {
    // The two canvases differ in size and property, so a reset that mixed up their originals would
    // show.
    auto mask = pattern(24, 24);
    auto wind = solid(16, 8, {0.5f, 0.5f, 1, 1});
    PaintCanvas& a = canvas(mask, "_NoGrassTex", "A");
    PaintCanvas& b = canvas(wind, "_MainTex", "B");
    engine.step();
    // Holding the old texture keeps the object alive past the reset, so its state can be asked for
    // at the end.
    auto oldA = a.renderTexture();
    Brush brush;
    brush.scale = 1;
    brush.color = {0, 0, 0, 1};
    ASSERT_TRUE(a.paint(brush, Vec3(0)));
    ASSERT_TRUE(b.paint(brush, Vec3(0)));
    ASSERT_NE(a.renderTexture()->readPixels(), mask->pixels());

    LogCapture log;
    // A static call: it reaches the canvases without being given the engine or a list of them.
    PaintCanvas::resetAll();
    EXPECT_EQ(log.count("Paint: reset 2 canvases"), 1);
    for (auto [c, original] : {std::pair{&a, mask}, std::pair{&b, wind}}) {
        EXPECT_TRUE(c->initialized());
        auto rt = c->renderTexture();
        ASSERT_NE(rt, nullptr);
        EXPECT_EQ(rt->readPixels(), original->pixels());
        // The material must be pointed at the new texture as well, or the renderer would go on
        // showing the released one.
        EXPECT_EQ(c->getComponent<Renderer>()->material().texture(c->paintSets[0].property), rt);
    }
    EXPECT_NE(a.renderTexture(), oldA) << "a new texture object";
    // The test still holds a reference here, so the release has to be an explicit one and not a
    // result of the last reference going away.
    EXPECT_FALSE(oldA->isCreated()) << "the old one is released";
}

TEST_F(Paint, DestroyingACanvasReleasesItsTextureAndPutsTheOriginalBack) {
    auto original = pattern(8, 8);
    PaintCanvas& c = canvas(original);
    engine.step();
    auto rt = c.renderTexture();
    // Fetched while the canvas still exists. Just the canvas component is destroyed, so the
    // renderer remains valid for the last check; c must not be used after the destruction.
    Renderer& r = *c.getComponent<Renderer>();
    engine.destroy(c);
    engine.step();
    EXPECT_FALSE(rt->isCreated());
    EXPECT_EQ(r.material().texture("_NoGrassTex"), original);
}

TEST_F(Paint, ACopyOfAStartedCanvasPaintsATextureOfItsOwn) {
    PaintCanvas& c = canvas(pattern(16, 16));
    engine.step();
    // The original is already started and its material holds its render texture. The copy must not
    // take over that texture or the started state, or painting one would change the other.
    GameObject& copyObject = engine.instantiate(c.gameObject());
    PaintCanvas& copy = *copyObject.getComponent<PaintCanvas>();
    EXPECT_FALSE(copy.initialized());
    engine.step();
    ASSERT_TRUE(copy.initialized());
    ASSERT_NE(copy.renderTexture(), c.renderTexture());
    const Bytes before = c.renderTexture()->readPixels();
    Brush brush;
    brush.scale = 1;
    ASSERT_TRUE(copy.paint(brush, Vec3(0)));
    // Checked both ways: the original is unchanged, and the next line shows that the copy's stamp
    // did land.
    EXPECT_EQ(c.renderTexture()->readPixels(), before);
    EXPECT_NE(copy.renderTexture()->readPixels(), before);
}

// ---------------------------------------------------------------- backends

namespace {

// One set of brushes serves every run, across backends and contexts, so anything kept on the
// graphics side for these same objects has to be made anew after a switch. The odd, unequal sides
// avoid sizes that would hide addressing mistakes.
struct BrushTextures {
    std::shared_ptr<Texture> smooth = pattern(13, 9, true);
    std::shared_ptr<Texture> blocky = pattern(7, 11, false);
};

// The same stamps on the same texture, on one backend: dots, both filterings, turns, every blend mode,
// a stamp over the edge, one as wide as the texture. Returns the texture's bytes.
Bytes stampSequence(const BrushTextures& brushes) {
    auto target = std::make_shared<gpu::RenderTexture>(
        "T", gpu::RenderTextureDesc{84, 52, 0, gpu::ColorFormat::RGBA8, true, true, true});
    // Failure gives an empty result; callers must rule that out, since two empty results would
    // compare as equal.
    if (!target->create()) return {};
    gpu::Graphics::copyTexture(*pattern(84, 52), *target);
    const auto& smooth = brushes.smooth;
    const auto& blocky = brushes.blocky;
    struct Step {
        std::shared_ptr<Texture> texture;
        float scale, angle;
        Vec4 color;
        BlendMode mode;
        Vec2 uv;
    };
    // The order matters: each stamp works on the result of those before it, so a difference in an
    // early one can carry into the final bytes. The seventh, about 50 pixels wide and centred near
    // (82, 1), hangs over two edges at once.
    const Step steps[] = {
        {nullptr, 0.3f, 0, {1, 0.5f, 0.25f, 0.8f}, BlendMode::AlphaBlend, {0.3f, 0.4f}},
        {smooth, 0.45f, 30, {0.9f, 1, 0.7f, 1}, BlendMode::AlphaBlend, {0.55f, 0.5f}},
        {blocky, 0.37f, -135, {1, 1, 1, 0.6f}, BlendMode::Replace, {0.7f, 0.35f}},
        {smooth, 0.2f, 77.7f, {0.3f, 0.6f, 0.9f, 1}, BlendMode::Add, {0.2f, 0.8f}},
        {nullptr, 0.5f, 0, {0.2f, 0.4f, 0.6f, 1}, BlendMode::Multiply, {0.5f, 0.5f}},
        {blocky, 0.33f, 12.5f, {0.8f, 0.1f, 0.5f, 0.9f}, BlendMode::Max, {0.45f, 0.6f}},
        {smooth, 0.6f, 200, {1, 1, 1, 1}, BlendMode::AlphaBlend, {0.98f, 0.02f}},
        {nullptr, 1.0f, 0, {0, 0, 0, 0.3f}, BlendMode::AlphaBlend, {0.5f, 0.5f}},
    };
    for (const Step& s : steps) {
        Brush brush{s.texture, s.scale, s.angle, s.color, s.mode};
        lv::paint::stamp(*target, brush, s.uv);
    }
    return target->readPixels();
}

} // namespace

TEST_F(Paint, CpuAndOpenGLStampsGiveIdenticalBytes) {
    const BrushTextures brushes;
    const Bytes cpu = stampSequence(brushes);
    ASSERT_FALSE(cpu.empty());
    auto untouched = pattern(84, 52);
    // Two backends that both drew nothing would agree, so the sequence is first shown to change
    // the texture.
    ASSERT_NE(cpu, untouched->pixels());
    // The resources made for the CPU backend are given back before another backend is selected.
    lv::paint::releaseResources();

    std::string why;
    // A machine without OpenGL fails this test; it does not skip it.
    if (!gpu::openGLAvailable(&why)) FAIL() << "no OpenGL 4.3 context can be made here: " << why;
    gpu::Selection selection = gpu::select(gpu::Preference::OpenGL);
    ASSERT_EQ(selection.backend, gpu::Backend::OpenGL) << selection.description;
    const Bytes gl = stampSequence(brushes);
    // Selecting OpenGL once more gives a new context while the paint module and the brushes live
    // on.
    ASSERT_EQ(gpu::select(gpu::Preference::OpenGL).backend, gpu::Backend::OpenGL);
    EXPECT_EQ(stampSequence(brushes), gl)
        << "on a new context the kernel and the brush uploads are made again";
    // The order counts: resources are released while their context still exists, then the context
    // goes, and the CPU backend is selected again for whatever runs next.
    lv::paint::releaseResources();
    gpu::shutdown();
    gpu::select(gpu::Preference::Cpu);

    ASSERT_EQ(gl.size(), cpu.size());
    int differing = 0;
    // The counter is raised just when the bytes differ, thanks to the short circuit, so it counts
    // all differences while the first five are printed. Byte 341, for example, is channel 1 of
    // pixel (1, 1): 341 / 4 is 85, one past a row of 84.
    for (size_t i = 0; i < cpu.size(); ++i)
        if (cpu[i] != gl[i] && differing++ < 5)
            ADD_FAILURE() << "byte " << i << " (pixel " << i / 4 % 84 << "," << i / 4 / 84 << " channel "
                          << i % 4 << "): CPU " << int(cpu[i]) << ", OpenGL " << int(gl[i]);
    EXPECT_EQ(differing, 0);
}

namespace {

// The game's stamps (unturned soft dots laid over by alpha) of many sizes, tints and places, over
// the edges and on a texture whose sides are no multiple of 8. Returns the texture's bytes.
Bytes dotSequence() {
    auto target = std::make_shared<gpu::RenderTexture>(
        "T", gpu::RenderTextureDesc{101, 67, 0, gpu::ColorFormat::RGBA8, true, true, true});
    if (!target->create()) return {};
    gpu::Graphics::copyTexture(*pattern(101, 67), *target);
    int n = 0;
    // Six sizes, six places and four alphas make 144 stamps. The smallest is 0.4 pixels wide. Two
    // centres lie outside the texture: from 10 pixels left of it, a dot of scale 0.11 misses
    // entirely while one of 0.37 reaches in.
    for (float scale : {0.004f, 0.03f, 0.11f, 0.37f, 0.8f, 1.0f})
        for (Vec2 uv : {Vec2(0.5f, 0.5f), Vec2(0.013f, 0.71f), Vec2(0.97f, 0.02f), Vec2(0.333f, 0.999f),
                        Vec2(-0.1f, 0.4f), Vec2(0.61f, 1.08f)})
            for (float alpha : {0.0f, 0.2f, 0.73f, 1.0f}) {
                ++n;
                // Red cycles through five steps and green through seven, both from 0 to 1, so a
                // pair of the two repeats only after 35 stamps.
                const Vec4 tint(static_cast<float>(n % 5) / 4, static_cast<float>(n % 7) / 6, 0.55f, alpha);
                lv::paint::stamp(*target, Brush{nullptr, scale, 0, tint, BlendMode::AlphaBlend}, uv);
            }
    return target->readPixels();
}

} // namespace

// The CPU backend lays these eight pixels at once (SSE2) or one by one; OpenGL's kernel is the third
// way. All three give the same bytes.
TEST_F(Paint, DotStampsGiveTheSameBytesEightAtOncePixelByPixelAndOnOpenGL) {
    const Bytes simd = dotSequence();
    ASSERT_FALSE(simd.empty());
    // Guards against all the variants agreeing because none of them painted.
    EXPECT_NE(simd, pattern(101, 67)->pixels());
    lv::paint::setSimdStamp(false);
    const Bytes scalar = dotSequence();
    // The switch outlives this test, so it is put back before the next assertion, which could end
    // the test early.
    lv::paint::setSimdStamp(true);
    ASSERT_EQ(simd.size(), scalar.size());
    int differing = 0;
    for (size_t i = 0; i < simd.size(); ++i)
        if (simd[i] != scalar[i] && differing++ < 5)
            ADD_FAILURE() << "byte " << i << " (pixel " << i / 4 % 101 << "," << i / 4 / 101 << " channel "
                          << i % 4 << "): eight at once " << int(simd[i]) << ", one by one "
                          << int(scalar[i]);
    EXPECT_EQ(differing, 0);

    lv::paint::releaseResources();
    std::string why;
    if (!gpu::openGLAvailable(&why)) FAIL() << "no OpenGL 4.3 context can be made here: " << why;
    ASSERT_EQ(gpu::select(gpu::Preference::OpenGL).backend, gpu::Backend::OpenGL);
    const Bytes gl = dotSequence();
    // Released before the shutdown, while the OpenGL context that holds these resources is still
    // there.
    lv::paint::releaseResources();
    gpu::shutdown();
    gpu::select(gpu::Preference::Cpu);
    // Comparing inside EXPECT_TRUE prints the message alone on failure, not two arrays of 27068
    // bytes.
    EXPECT_TRUE(gl == simd) << "OpenGL's bytes differ from the CPU backend's";
}

// Every byte value goes through a stamp's reads and writes as it is, on both backends: a multiply by
// opaque white keeps each of 256 values in every channel, and a replace writes each tint byte back.
TEST_F(Paint, EveryByteValueIsReadAndWrittenAsItIs) {
    const gpu::RenderTextureDesc desc{16, 16, 0, gpu::ColorFormat::RGBA8, true, true, true};
    // With 256 pixels there is one for each byte value, and the shift of 64 per channel keeps the
    // four channels of a pixel different. The last byte, for instance, is 255 + 192 = 447, stored
    // as 191.
    Bytes all(16 * 16 * 4);
    for (size_t i = 0; i < all.size(); ++i) // channel c of pixel p: (p + 64 c) mod 256
        all[i] = static_cast<std::uint8_t>(i / 4 + 64 * (i % 4));
    // A scale of 1 on a square target covers every pixel, so the comparison below can take in the
    // whole texture.
    const Brush keep{solid(4, 4, Vec4(1)), 1, 0, Vec4(1), BlendMode::Multiply};
    // An ASSERT in here leaves the lambda and not the test. The release at its end is then
    // skipped, and TearDown makes up for it.
    auto runOn = [&](gpu::Preference preference) {
        ASSERT_EQ(gpu::select(preference).backend,
                  preference == gpu::Preference::Cpu ? gpu::Backend::Cpu : gpu::Backend::OpenGL);
        auto target = std::make_shared<gpu::RenderTexture>("All", desc);
        ASSERT_TRUE(target->create());
        target->writePixels(all);
        ASSERT_TRUE(lv::paint::stamp(*target, keep, {0.5f, 0.5f}));
        EXPECT_EQ(target->readPixels(), all) << "multiplied by white";

        auto pixel = std::make_shared<gpu::RenderTexture>(
            "Pixel", gpu::RenderTextureDesc{1, 1, 0, gpu::ColorFormat::RGBA8, true, true, true});
        ASSERT_TRUE(pixel->create());
        // Running t upward and 255 - t downward takes every channel through all 256 values, and
        // the two differ at each t, so swapped neighbouring channels are noticed.
        for (int t = 0; t < 256; ++t) {
            // Dividing by 255 must come back to the same byte when the stamp is written;
            // truncating instead of rounding could lose one.
            const Vec4 tint = Vec4(t, 255 - t, t, 255 - t) / 255.0f;
            ASSERT_TRUE(lv::paint::stamp(*pixel, {solid(1, 1, Vec4(1)), 1, 0, tint, BlendMode::Replace},
                                         {0.5f, 0.5f}));
            const Bytes expected{static_cast<std::uint8_t>(t), static_cast<std::uint8_t>(255 - t),
                                 static_cast<std::uint8_t>(t), static_cast<std::uint8_t>(255 - t)};
            ASSERT_EQ(pixel->readPixels(), expected) << "replaced with tint byte " << t;
        }
        lv::paint::releaseResources();
    };
    runOn(gpu::Preference::Cpu);
    std::string why;
    if (!gpu::openGLAvailable(&why)) FAIL() << "no OpenGL 4.3 context can be made here: " << why;
    runOn(gpu::Preference::OpenGL);
    // The lambda has already released the paint resources, so the context can go now.
    gpu::shutdown();
    gpu::select(gpu::Preference::Cpu);
}

// ---------------------------------------------------------------- immediate mode

namespace {

// Lays out two overlapping buttons and one further off, and counts their clicks.
class Panel : public lv::Behaviour<Panel> {
public:
    bool show = true;
    int reset = 0, other = 0, far = 0;
    // A button call both lays out the button and reports its click, returning true in the layout
    // that takes the click. The counters therefore show how often, and for which button, that
    // happened.
    void onGUI() override {
        if (!show) return;
        if (immediate::button({10, 10}, {100, 40}, "Reset")) ++reset;
        // This button covers x 80 to 180 and y 20 to 60, the first one x 10 to 110 and y 10 to 50.
        // They share x 80 to 110 and y 20 to 50, where the later one wins.
        if (immediate::button({80, 20}, {100, 40}, "Other")) ++other;
        // Carries the same label as the first button, to show which of two equal labels a click by
        // label picks.
        if (immediate::button({300, 300}, {50, 50}, "Reset")) ++far;
    }
};

struct Immediate : ::testing::Test {
    Engine engine;
    Panel* panel = nullptr;
    // Controls and clicks are kept outside the engine, so leftovers from earlier tests are cleared
    // first. The engine owns the panel; the pointer is good for as long as the engine lives.
    void SetUp() override {
        immediate::reset();
        panel = &engine.createObject("Panel").addComponent<Panel>();
        engine.step();
    }
    // The controls are the hosts' for the whole process: a later test's renderer would draw these.
    void TearDown() override { immediate::reset(); }
    // beginLayout has to come before drawGui: it begins a new list of controls, which the panel's
    // onGUI then fills. A click made between two frames is taken by the second.
    void frame() {
        engine.step();
        immediate::beginLayout();
        engine.drawGui();
    }
};

} // namespace

TEST_F(Immediate, AButtonClickedByLabelReportsOneClickInTheNextLayout) {
    frame();
    ASSERT_EQ(immediate::controls().size(), 3u);
    EXPECT_EQ(immediate::controls()[0].label, "Reset");
    // An unknown label is refused at once, so the caller learns that no button will react.
    EXPECT_FALSE(immediate::click("Nobody"));
    EXPECT_TRUE(immediate::click("Reset"));
    EXPECT_EQ(panel->reset, 0) << "taken by the next layout";
    frame();
    EXPECT_EQ(panel->reset, 1);
    EXPECT_EQ(panel->far, 0) << "the first button with the label";
    frame();
    EXPECT_EQ(panel->reset, 1) << "once";
}

TEST_F(Immediate, AButtonClickedAtAPointIsTheTopmostThere) {
    struct Case {
        Vec2 point;
        bool hit;
        int reset, other, far;
    };
    // The point (325, 340) is inside the far button, which spans 300 to 350 both ways, and (200,
    // 200) is in none of the three.
    const Case cases[] = {
        {{20, 20}, true, 1, 0, 0},
        {{90, 30}, true, 0, 1, 0}, // in both: the later button lies on top
        {{325, 340}, true, 0, 0, 1},
        {{200, 200}, false, 0, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.point.x << "," << k.point.y);
        // One panel serves every case, so its counts must start from zero each time.
        panel->reset = panel->other = panel->far = 0;
        // clickAt looks at the controls of the last layout, so one has to exist first; the frame
        // after the click lets the button report it.
        frame();
        EXPECT_EQ(immediate::clickAt(k.point), k.hit);
        frame();
        EXPECT_EQ(panel->reset, k.reset);
        EXPECT_EQ(panel->other, k.other);
        EXPECT_EQ(panel->far, k.far);
    }
}

TEST_F(Immediate, AClickOnAButtonThatIsGoneIsDropped) {
    frame();
    ASSERT_TRUE(immediate::click("Reset"));
    panel->show = false;
    // The click is waiting when this layout runs, but no button is there to take it.
    frame();
    EXPECT_TRUE(immediate::controls().empty()) << "an empty layout lists no controls";
    EXPECT_FALSE(immediate::click("Reset"));
    panel->show = true;
    // The button is back with the label that was clicked. Two layouts pass, so a click still
    // waiting would have had its chance to be reported.
    frame();
    frame();
    EXPECT_EQ(panel->reset, 0) << "the click was not kept for a later layout";
}
