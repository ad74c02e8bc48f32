// The lists of enabled components the renderer and the UI draw from (suite DrawLists): they follow
// enabling, disabling, activation and destruction, in scene order, and what leaves them is not drawn.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/core.h"
#include "platform/core/registry.h"
#include "platform/fx/fx.h"
#include "platform/render/gl/context.h"
#include "platform/render/gl/scene_renderer.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"
#include "tests/support/scene_fixture.h"

using namespace game;
using namespace lv;

namespace {

Renderer& box(GameObject& o, Vec3 at) {
    o.transform().setPosition(at);
    Renderer& r = o.addComponent<Renderer>();
    r.mesh = MeshKind::Box;
    r.setSharedMaterial(std::make_shared<Material>("Box", "Unlit"));
    return r;
}

} // namespace

// Every change of state, checked against a scan of every object: the list holds the same components
// in the same order.
TEST(DrawLists, HoldWhatAScanOfEveryObjectFindsInTheSameOrder) {
    Engine engine;
    std::vector<GameObject*> o;
    for (int i = 0; i < 6; ++i)
        o.push_back(&engine.createObject(fmt::format("O{}", i), i == 3 ? o[2] : nullptr));
    std::vector<Renderer*> r;
    for (GameObject* g : o)
        r.push_back(&box(*g, {0, 0, 0}));
    GameObject& prefab = engine.createObject("Prefab");
    box(prefab, {0, 0, 0});
    GameObject& copy = engine.instantiate(prefab); // a copy is listed on its own
    engine.destroy(prefab);
    engine.step();

    const auto same = [&](const char* step) {
        SCOPED_TRACE(step);
        const std::vector<Renderer*> scanned = engine.findObjectsOfType<Renderer>();
        const std::vector<Renderer*>& listed = EnabledList<Renderer>::of(engine);
        EXPECT_EQ(listed, scanned);
        for (Renderer* c : listed)
            EXPECT_TRUE(c->enabledSlot.listed());
    };
    same("at start");
    r[1]->setEnabled(false);
    same("a renderer disabled");
    o[2]->setActive(false);
    same("an object and its child deactivated");
    r[1]->setEnabled(true);
    same("the first one enabled again: back in scene order, not last");
    o[2]->setActive(true);
    same("the object active again");
    box(*o[0], {1, 0, 0}); // a second renderer on the first object comes before the second object's
    same("a renderer added to an old object");
    engine.destroy(*o[4]);
    engine.destroy(*r[5]);
    engine.step();
    same("an object and a component destroyed");
    EXPECT_FALSE(EnabledList<Renderer>::of(engine).empty());
    engine.destroy(copy);
    for (int i : {0, 1, 2, 5}) // 3 goes with its parent, 4 is gone
        engine.destroy(*o[static_cast<size_t>(i)]);
    engine.step();
    same("all destroyed");
    EXPECT_TRUE(EnabledList<Renderer>::of(engine).empty());
}

// The first camera of the scene is the main one, whichever was enabled last; the UI's roots are the
// active ones.
TEST(DrawLists, MainCameraIsTheFirstInSceneOrderAndHiddenRootsAreNotRoots) {
    Engine engine;
    Camera& first = engine.createObject("First").addComponent<Camera>();
    Camera& second = engine.createObject("Second").addComponent<Camera>();
    EXPECT_EQ(Camera::main(), &first);
    first.setEnabled(false);
    EXPECT_EQ(Camera::main(), &second);
    first.setEnabled(true);
    EXPECT_EQ(Camera::main(), &first);
    first.gameObject().setActive(false);
    second.gameObject().setActive(false);
    EXPECT_EQ(Camera::main(), nullptr);

    GameObject& a = ui::createElement("A", nullptr, {10, 10}, {10, 10});
    GameObject& b = ui::createElement("B", nullptr, {10, 10}, {10, 10});
    ui::createElement("Child", &b.transform(), {10, 10}, {10, 10});
    EXPECT_EQ(ui::roots(engine), (std::vector<GameObject*>{&a, &b}));
    a.setActive(false);
    EXPECT_EQ(ui::roots(engine), (std::vector<GameObject*>{&b}));
    engine.destroy(b);
    engine.step();
    EXPECT_TRUE(ui::roots(engine).empty());
}

namespace {

// A surfaceless context and a scene renderer over a 64 x 64 framebuffer.
struct Drawn : ::testing::Test {
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(context.create(error)) << error;
        ASSERT_TRUE(target.create(64, 64, error)) << error;
        ASSERT_TRUE(renderer.init(error)) << error;
    }
    gl::SceneRenderer::Counts draw(Engine& engine) {
        target.bind();
        renderer.draw(engine, 0, 0, 64, 64);
        return renderer.counts();
    }
    gl::HeadlessContext context;
    gl::Framebuffer target;
    gl::SceneRenderer renderer;
};

} // namespace

TEST_F(Drawn, DisabledHiddenAndDestroyedRenderersAreNotDrawn) {
    Engine engine;
    GameObject& eye = engine.createObject("Camera");
    eye.addComponent<Camera>();
    eye.transform().setPosition({0, 8, 0});
    eye.transform().setRotation(math::euler(90, 0, 0));
    std::vector<Renderer*> r;
    for (int i = 0; i < 5; ++i)
        r.push_back(&box(engine.createObject(fmt::format("Box{}", i)), {static_cast<float>(i) - 2, 0, 0}));
    box(engine.createObject("Behind"), {0, 20, 0}); // above the camera: out of view
    engine.step();
    EXPECT_EQ(draw(engine).drawn, 5);
    r[0]->setEnabled(false);
    EXPECT_EQ(draw(engine).drawn, 4);
    r[1]->gameObject().setActive(false);
    EXPECT_EQ(draw(engine).drawn, 3);
    engine.destroy(r[2]->gameObject());
    engine.step();
    EXPECT_EQ(draw(engine).drawn, 2);
    r[0]->setEnabled(true);
    EXPECT_EQ(draw(engine).drawn, 3);
}

// Grass items cut (deactivated, as the cutter does) leave the list the renderer walks: they cost
// nothing to draw, and what is drawn falls by those that were in view.
TEST_F(Drawn, CutGrassItemsLeaveTheDrawList) {
    lvtest::SceneFixture f;
    scenes::registerScenes(f.engine.sceneList(), scenes::LevelSettings::withItems(400));
    f.load(1);
    std::vector<GameObject*> grass = f.engine.findWithTag("Grass");
    for (GameObject* g : f.engine.findWithTag("Grass1"))
        grass.push_back(g);
    ASSERT_EQ(grass.size(), 400u);
    const size_t listed = EnabledList<Renderer>::of(f.engine).size();
    const int drawn = draw(f.engine).drawn;
    for (GameObject* g : grass)
        g->setActive(false);
    f.frames(1);
    EXPECT_EQ(EnabledList<Renderer>::of(f.engine).size(), listed - 400) << "one tuft an item";
    const int left = draw(f.engine).drawn;
    EXPECT_LT(left, drawn - 20) << "the items in view were drawn";
    for (GameObject* g : grass)
        g->setActive(true);
    f.frames(1);
    EXPECT_EQ(draw(f.engine).drawn, drawn);
}
