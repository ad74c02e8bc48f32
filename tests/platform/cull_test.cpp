// The renderer's culling (suite Culling): through the grid of renderers it draws exactly what testing
// every enabled renderer one by one draws, in the same order, as renderers come, go and move and
// scenes load again; and a renderer's draw distance fades it out and then cuts it.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/core/core.h"
#include "platform/core/registry.h"
#include "platform/render/gl/context.h"
#include "platform/render/gl/scene_renderer.h"
#include "platform/render/render.h"
#include "platform/render/render_grid.h"
#include "tests/support/scene_fixture.h"

using namespace game;
using namespace lv;

namespace {

constexpr int Size = 64;

struct Culling : ::testing::Test {
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(context.create(error)) << error;
        ASSERT_TRUE(target.create(Size, Size, error)) << error;
        ASSERT_TRUE(renderer.init(error)) << error;
    }
    struct Frame {
        gl::SceneRenderer::Counts counts;
        std::vector<const Renderer*> drawn;
        std::vector<std::uint8_t> pixels;
    };
    Frame draw(Engine& engine, bool indexed) {
        target.bind();
        renderer.setIndexed(indexed);
        renderer.draw(engine, 0, 0, Size, Size);
        renderer.setIndexed(true);
        std::vector<const Renderer*> drawn = renderer.drawnRenderers();
        std::sort(drawn.begin(), drawn.end(),
                  [](const Renderer* a, const Renderer* b) { return Engine::inSceneOrder(*a, *b); });
        return {renderer.counts(), std::move(drawn), gl::readPixels(0, 0, Size, Size)};
    }
    // The frame through the grid against the one testing every renderer: the same renderers, the
    // same counts and the same pixels (drawn in the same order). Returns the frame through the grid.
    Frame same(Engine& engine, const std::string& step) {
        SCOPED_TRACE(step);
        const Frame grid = draw(engine, true), all = draw(engine, false);
        EXPECT_EQ(grid.drawn, all.drawn);
        EXPECT_EQ(grid.counts.drawn, all.counts.drawn);
        EXPECT_EQ(grid.counts.casters, all.counts.casters);
        EXPECT_TRUE(grid.pixels == all.pixels) << "the same picture";
        EXPECT_EQ(all.counts.tested, static_cast<int>(EnabledList<Renderer>::of(engine).size()));
        return grid;
    }
    gl::HeadlessContext context;
    gl::Framebuffer target;
    gl::SceneRenderer renderer;
};

Renderer& thing(Engine& engine, const std::string& name, Vec3 at, Vec3 scale,
                const std::shared_ptr<Material>& m, MeshKind mesh = MeshKind::Box) {
    GameObject& o = engine.createObject(name);
    o.transform().setPosition(at);
    o.transform().setLocalScale(scale);
    Renderer& r = o.addComponent<Renderer>();
    r.mesh = mesh;
    r.setSharedMaterial(m);
    return r;
}

struct Placement {
    const char* name;
    Vec3 at;
    Vec3 euler;
};

// Camera placements over a field 60 m across: looking down, along, out of it, from its corner and
// from far off, high and low.
const Placement Placements[] = {
    {"above the middle, looking down", {0, 12, 0}, {90, 0, 0}},
    {"low, looking along the field", {0, 1.5f, -28}, {20, 0, 0}},
    {"at a corner, looking across", {-29, 3.5f, -29}, {15, 45, 0}},
    {"at the edge, looking out", {0, 3.5f, 29}, {30, 0, 0}},
    {"far off, looking at the field", {0, 40, -90}, {25, 0, 0}},
    {"in the field, looking up", {5, 0.5f, 5}, {-60, 200, 0}},
};

void place(GameObject& eye, const Placement& p) {
    eye.transform().setPosition(p.at);
    eye.transform().setRotation(math::euler(p.euler));
}

} // namespace

TEST(CullingMath, DetailScaleIsWholeBeforeTheBandFallsOverItAndIsNoneFromTheDistanceOn) {
    struct Case {
        float distance, drawDistance, scale;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {0, 0, 1},
        {1e6f, 0, 1},
        {inf, 0, 1}, // no draw distance: always whole
        {0, 10, 1},
        {8.5f, 10, 1},
        {8.5f + 0.75f, 10, 0.5f}, // the band is the last 15 %
        {9.85f, 10, 0.1f},
        {10, 10, 0},
        {12, 10, 0},
        {inf, 10, 0},
        {std::nanf(""), 10, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(detailScale(c.distance, c.drawDistance), c.scale, 1e-4f)
            << c.distance << " of " << c.drawDistance;

    Engine engine;
    Renderer& r = engine.createObject("R").addComponent<Renderer>();
    for (float bad : {-3.0f, inf, std::nanf("")}) {
        r.setDrawDistance(12);
        r.setDrawDistance(bad);
        EXPECT_EQ(r.drawDistance(), 0) << bad;
    }
    r.setDrawDistance(12);
    Renderer copy(r);
    EXPECT_EQ(copy.drawDistance(), 12) << "a copy keeps it";
    EXPECT_FALSE(copy.gridSlot.listed()) << "but is in no grid";
}

// A field of small things (no shadows), larger casters, a land plane bigger than a cell, a
// transparent one and some with a draw distance; every placement drawn through the grid and one by
// one, with renderers disabled, enabled, moved, made and destroyed between the frames.
TEST_F(Culling, GridDrawsWhatTestingEveryRendererDrawsAsRenderersComeGoAndMove) {
    Engine engine;
    GameObject& eye = engine.createObject("Camera");
    eye.addComponent<Camera>();
    const auto unlit = std::make_shared<Material>("Unlit", "Unlit");
    const auto lit = std::make_shared<Material>("Lit", "Standard");
    lit->setColor({0.8f, 0.3f, 0.2f, 1});
    const auto glass = std::make_shared<Material>("Glass", "Standard");
    glass->setColor({0.2f, 0.4f, 0.9f, 0.5f});
    thing(engine, "Land", {0, -0.5f, 0}, {70, 1, 70}, lit);
    std::vector<Renderer*> small, casters;
    for (int x = 0; x < 24; ++x)
        for (int z = 0; z < 24; ++z) {
            const Vec3 at(-29 + 2.5f * static_cast<float>(x), 0.1f, -29 + 2.5f * static_cast<float>(z));
            Renderer& r = thing(engine, fmt::format("Tuft{}_{}", x, z), at, {0.15f, 0.2f, 0.15f}, unlit,
                                MeshKind::Blades);
            if ((x + z) % 3 == 0) r.setDrawDistance(15);
            small.push_back(&r);
        }
    for (int i = 0; i < 12; ++i)
        casters.push_back(&thing(
            engine, fmt::format("Crate{}", i),
            {-25 + 4.5f * static_cast<float>(i), 0.5f, 3 * std::sin(static_cast<float>(i))}, {1, 1, 1}, lit));
    Renderer& pane = thing(engine, "Pane", {2, 1, 2}, {2, 2, 0.1f}, glass);
    engine.step();

    Renderer& mover = *casters[3];
    for (size_t p = 0; p < std::size(Placements); ++p) {
        place(eye, Placements[p]);
        same(engine, Placements[p].name);
        // Between the frames: one of each change.
        small[p * 37]->setEnabled(false);
        small[p * 37 + 1]->gameObject().setActive(false);
        if (p > 0) small[(p - 1) * 37]->setEnabled(true);
        engine.destroy(small[p * 37 + 2]->gameObject());
        small[p * 37 + 3]->transform().setPosition(Placements[p].at + Vec3(0, -1, 0) +
                                                   eye.transform().forward() * 6.0f); // from afar into view
        small[p * 37 + 4]->setDrawDistance(p % 2 ? 0.0f : 4.0f);
        mover.transform().setPosition(Placements[(p + 1) % std::size(Placements)].at +
                                      eye.transform().forward() * 8.0f);
        pane.gameObject().setActive(p % 2 == 0);
        thing(engine, fmt::format("New{}", p), Placements[p].at + eye.transform().forward() * 5.0f,
              {0.3f, 0.3f, 0.3f}, lit);
        engine.step();
        same(engine, std::string(Placements[p].name) + ", changed");
    }
    EXPECT_TRUE(mover.gridSlot.loose()) << "one that keeps moving is tested every frame";
    EXPECT_FALSE(casters[4]->gridSlot.loose());

    // Looking down on a patch of the field, the grid tests a few more than it draws, not the field.
    place(eye, Placements[0]);
    const Frame patch = same(engine, "above the middle again");
    EXPECT_GT(patch.counts.drawn, 20);
    EXPECT_LT(patch.counts.tested * 4, static_cast<int>(EnabledList<Renderer>::of(engine).size()));

    // The field cleared leaves most cells empty, and the grid drops them; what is left still comes
    // and goes.
    for (Renderer* r : engine.findObjectsOfType<Renderer>(true))
        if (r->mesh == MeshKind::Blades) engine.destroy(r->gameObject());
    engine.step();
    place(eye, Placements[4]);
    same(engine, "the field cleared");
    for (size_t i = 0; i < casters.size(); i += 2)
        engine.destroy(casters[i]->gameObject());
    casters[1]->setEnabled(false);
    for (int i = 0; i < 5; ++i)
        thing(engine, fmt::format("Late{}", i), {3.0f * static_cast<float>(i), 0.5f, 0}, {1, 1, 1}, lit);
    engine.step();
    same(engine, "casters gone, new ones made");
    casters[1]->setEnabled(true);
    same(engine, "a caster back");
}

// The level with its grass, the field's registered shell shader and the mower, loaded, driven and
// loaded again: the grid draws what testing every renderer draws.
TEST_F(Culling, GridDrawsWhatTestingEveryRendererDrawsInTheLevelLoadedAgain) {
    lvtest::SceneFixture f;
    scenes::registerScenes(f.engine.sceneList(), scenes::LevelSettings::withItems(600));
    for (int load = 0; load < 2; ++load) {
        f.load(1);
        const Frame first = same(f.engine, fmt::format("load {}", load));
        EXPECT_GT(first.counts.drawn, 100);
        for (int frame = 0; frame < 30; ++frame)
            f.push({0.3f, 1});
        f.release();
        same(f.engine, fmt::format("load {}, driven", load));
        for (GameObject* g : f.engine.findWithTag("Grass"))
            if (g->transform().position().x < 2) g->setActive(false);
        f.frames(1);
        same(f.engine, fmt::format("load {}, grass cut", load));
    }
}

// A box drawn with draw distances round its distance from a still camera: whole, then shorter with
// its base where it was and as wide, then not at all.
TEST_F(Culling, ADrawDistanceShrinksTheRendererTowardsItsBaseOverTheBandThenCutsIt) {
    Engine engine;
    GameObject& eye = engine.createObject("Camera");
    eye.addComponent<Camera>();
    eye.transform().setPosition({0, 0, -9});
    const auto red = std::make_shared<Material>("Red", "Unlit");
    red->setColor({1, 0, 0, 1});
    Renderer& box = thing(engine, "Box", {0, 0, 0}, {2, 4, 2}, red);
    engine.step();
    // The rows and columns the box's red covers: top, bottom, left, right; all -1 with none.
    const auto extent = [&](float drawDistance) {
        box.setDrawDistance(drawDistance);
        const Frame frame = draw(engine, true);
        int top = -1, bottom = -1, left = Size, right = -1;
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x) {
                const std::uint8_t* p = &frame.pixels[(static_cast<size_t>(y) * Size + x) * 4];
                if (p[0] < 200 || p[1] > 60) continue;
                if (top < 0) top = y;
                bottom = y;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        return std::vector<int>{frame.counts.drawn, top, bottom, left, right};
    };
    const std::vector<int> whole = extent(0);
    ASSERT_EQ(whole[0], 1);
    ASSERT_GT(whole[2] - whole[1], 20) << "the box stands tall in the picture";
    EXPECT_EQ(extent(30), whole) << "well within its distance";
    EXPECT_EQ(extent(9 / (1 - Renderer::FadeBand) + 0.05f), whole) << "just before the band";
    const std::vector<int> fading = extent(9.6f); // 0.42 of its height
    EXPECT_EQ(fading[0], 1);
    EXPECT_NEAR(fading[2], whole[2], 1) << "its base stays";
    EXPECT_GT(fading[1], whole[1] + 6) << "its top comes down";
    EXPECT_EQ(fading[3], whole[3]);
    EXPECT_EQ(fading[4], whole[4]);
    EXPECT_EQ(extent(8.9f), (std::vector<int>{0, -1, -1, Size, -1})) << "past its distance";
}
