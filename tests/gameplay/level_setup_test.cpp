/*
 * Builds small scenes in code, loads them into a fresh engine and checks how a level is dressed,
 * numbered, erased and planted. The look comes from the engine's seeded random generator, so the
 * first test replays the seed in a second generator and compares draw by draw. The flow tests keep
 * one preference store current while scenes come and go, which is how a level number outlives its
 * scene. World::load() steps once after loading, so the components have started before anything is
 * checked.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "analytics/gameanalytics.h"
#include "gameplay/CanvasUiManager.h"
#include "gameplay/Grass.h"
#include "gameplay/GrassGroundEditor.h"
#include "gameplay/RandomLevelGenerator.h"
#include "gameplay/SavedProgress.h"
#include "gameplay/Water.h"
#include "platform/core/core.h"
#include "platform/fx/fx.h"
#include "platform/prefs/prefs.h"
#include "platform/render/render.h"

using namespace game;
using namespace lv;

namespace {

using MaterialList = std::vector<std::shared_ptr<Material>>;

// The _Id property holds the index, so a source can still be told after its properties were copied
// into a material with another name. materials("Grass", 4) gives Grass0 to Grass3 with _Id 0 to 3.
MaterialList materials(const std::string& prefix, int count) {
    MaterialList out;
    for (int i = 0; i < count; ++i) {
        auto m = std::make_shared<Material>(fmt::format("{}{}", prefix, i));
        m->setFloat("_Id", static_cast<float>(i));
        out.push_back(m);
    }
    return out;
}

// Compares the pointers, not the names. A copy of a listed material therefore gives -1, which
// matches no expected draw, as those are 0 or more.
int indexIn(const MaterialList& list, const std::shared_ptr<Material>& m) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == m) return static_cast<int>(i);
    return -1;
}

// The level's dressing: three grass lands, the material arrays (of different lengths, so that a
// draw from the wrong array shows), the shared grass and box materials, platform, bridge and water.
struct LevelLook {
    MaterialList grass = materials("Grass", 4);
    MaterialList lands = materials("Land", 5);
    MaterialList platforms = materials("Platform", 2);
    MaterialList waters = materials("Water", 3);
    // These two are targets, not sources: the properties of the drawn grass and of its box are
    // copied into them. They outlive the scene, so a test can read the result, and the next load
    // overwrites it.
    std::shared_ptr<Material> grassMat = std::make_shared<Material>("GrassShared");
    std::shared_ptr<Material> grassBoxMat = std::make_shared<Material>("GrassBoxShared");
    // A pose away from the origin and turned, so that a land placed at the generator can be told
    // from one left where its template was.
    Vec3 at{3, -1, 4};
    Vec3 turned{0, 90, 0};
    bool withBoxMaterials = true;

    void build(Scene& s) const {
        // Resources is global, so box materials added by an earlier build would still be found
        // when this one is meant to have none.
        Resources::clear();
        if (withBoxMaterials) {
            for (size_t i = 0; i < grass.size(); ++i) {
                // All boxes have the same name; what tells them apart is _BoxOf and the path they
                // are added under. The folder followed by "Grass2" leads to the box with _BoxOf 2.
                auto box = std::make_shared<Material>("Box");
                box->setFloat("_BoxOf", static_cast<float>(i));
                Resources::add(RandomLevelGenerator::BoxMaterialFolder + grass[i]->name, box);
            }
        }
        GameObject& particles = s.create("Clippings");
        ParticleSystem& clippings = particles.addComponent<ParticleSystem>();
        GameObject& platform = s.create("Platform");
        platform.addComponent<Renderer>();
        GameObject& bridge = s.create("Bridge");
        bridge.addComponent<Renderer>();
        GameObject& water = s.create("Water");
        water.addComponent<Renderer>();
        water.addComponent<Water>();

        GameObject& generator = s.create("Level Generator");
        generator.transform().setPosition(at);
        generator.transform().setEulerAngles(turned);
        RandomLevelGenerator& g = generator.addComponent<RandomLevelGenerator>();
        // Templates are not objects of the scene, so finding "Land1" later means that the
        // generator placed it. Three of them make 3 the upper end of the first draw.
        for (int i = 0; i < 3; ++i) {
            GameObject& land = s.createTemplate(fmt::format("Land{}", i));
            s.create("Ground", &land).addComponent<Renderer>(); // the renderer is a child's
            g.grassLands.emplace_back(land);
        }
        g.platform = platform;
        g.bridge = bridge;
        g.grassCutParticle = clippings;
        g.grassMaterials = grass;
        g.grassLandMaterials = lands;
        g.platformMaterials = platforms;
        g.waterMaterials = waters;
        g.grassMat = grassMat;
        g.grassBoxMat = grassBoxMat;
    }
};

struct World {
    Engine engine;
    // The same seed gives the same draws, so a run can be repeated. The tests that do not compare
    // draws keep the default.
    explicit World(std::uint64_t seed = 1) : engine(Engine::Settings{.seed = seed}) {}
    // Returns the scene's index in the list, which is what load() takes. Scenes are numbered from
    // 0 in the order they are added.
    int add(std::string name, SceneBuilder builder) {
        return engine.sceneList().add(std::move(name), builder);
    }
    void load(int index) {
        engine.loadScene(index);
        engine.step();
    }
};

// For names known to be in the scene, with a renderer on the object or below it: neither pointer
// is checked before it is followed.
Renderer& rendererOf(const char* name) {
    return *findObject(name)->getComponentInChildren<Renderer>();
}

} // namespace

// Every draw lands in its array; over many seeds each of the three lands comes up, never a fourth;
// the draws come in the order land, grass, ground, platform, water.
TEST(LevelSetup, TheLevelLookIsDrawnFromItsArraysInOrder) {
    const LevelLook look;
    std::set<int> landsSeen;
    // With even draws the chance that 60 seeds miss one of three lands is about 3 × (2/3)^60, far
    // below one in a billion. The seeds are fixed, so the outcome is the same on each run.
    for (std::uint64_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        World world(seed);
        LogCapture log;
        // The builder holds look by reference and runs during the load, so look has to outlive the
        // world. The same shared materials serve all the seeds.
        world.load(world.add("Level", [&](Scene& s) { look.build(s); }));
        RandomLevelGenerator& g = *RandomLevelGenerator::instance;

        // Repeats the engine's sequence from the same seed, which fits only while nothing else
        // draws before the level does. The upper end is exclusive: range(0, 3) gives 0, 1 or 2.
        // Each call moves the sequence on, so these five must stay in the order the level draws
        // in.
        RandomGenerator expected(seed);
        const int land = expected.range(0, 3);
        const int grass = expected.range(0, 4);
        const int ground = expected.range(0, 5);
        const int platform = expected.range(0, 2);
        const int water = expected.range(0, 3);
        // Stops here on a mismatch: if the first draw differs, the later ones are out of step too,
        // and their failures would tell nothing.
        ASSERT_EQ(g.levelNumber, land);
        landsSeen.insert(g.levelNumber);

        EXPECT_EQ(look.grassMat->getFloat("_Id"), static_cast<float>(grass));
        EXPECT_EQ(look.grassMat->name, "GrassShared") << "properties are copied, the name stays";
        EXPECT_EQ(log.count(look.grass[static_cast<size_t>(grass)]->name), 1);
        EXPECT_EQ(look.grassBoxMat->getFloat("_BoxOf"), static_cast<float>(grass)) << "the box of that grass";
        // The particles must hold the shared box material itself, not a copy, so that they take on
        // whatever is copied into it.
        EXPECT_EQ(findObject("Clippings")->getComponent<ParticleSystem>()->rendererMaterial,
                  look.grassBoxMat);

        GameObject* placed = findObject(fmt::format("Land{}", land).c_str());
        ASSERT_NE(placed, nullptr);
        for (int other = 0; other < 3; ++other)
            EXPECT_EQ(findObject(fmt::format("Land{}", other).c_str()) != nullptr, other == land);
        EXPECT_LT(glm::distance(placed->transform().position(), look.at), 1e-5f);
        EXPECT_LT(math::angle(placed->transform().rotation(), math::euler(look.turned)), 1e-3f);
        EXPECT_EQ(indexIn(look.lands, rendererOf("Ground").sharedMaterial()), ground);

        EXPECT_EQ(indexIn(look.platforms, rendererOf("Platform").sharedMaterial()), platform);
        // The bridge has no draw of its own: it takes the very material that was drawn for the
        // platform.
        EXPECT_EQ(rendererOf("Bridge").sharedMaterial(), rendererOf("Platform").sharedMaterial());
        // Water has taken its own copy at start: it is made from the drawn material.
        EXPECT_EQ(rendererOf("Water").sharedMaterial()->name,
                  look.waters[static_cast<size_t>(water)]->name + " (Instance)");
        EXPECT_EQ(log.count(LogLevel::Error), 0);
    }
    EXPECT_EQ(landsSeen, (std::set<int>{0, 1, 2}));
}

// A grass material without its box material under "Grass Box/": an error line, and the game goes on.
TEST(LevelSetup, AGrassMaterialWithoutItsBoxMaterialIsAnErrorLineNotACrash) {
    LevelLook look;
    look.withBoxMaterials = false;
    World world;
    LogCapture log;
    world.load(world.add("Level", [&](Scene& s) { look.build(s); }));
    // A few more frames show that the level goes on running after the failed lookup.
    world.engine.run(3);
    // Only the start of the path is matched, as the drawn grass can be any of Grass0 to Grass3.
    EXPECT_TRUE(log.contains("Grass Box/Grass", LogLevel::Error));
    // No box was there to copy from, so the property was never set and reads as 0.
    EXPECT_EQ(look.grassBoxMat->getFloat("_BoxOf"), 0.0f);
}

namespace {

// Start scene (the progression facade, which survives), the level (its number label and flow),
// the skin shop.
struct LevelFlow {
    // Declared before world and so destroyed after it, which keeps the store in existence for as
    // long as there are scenes.
    std::unique_ptr<PrefsStore> store = PrefsStore::inMemory();
    World world;
    int level = 0;

    // The store is made current before a scene loads, since the level takes its number from it.
    // The order of the add calls fixes the indices: Start 0, Level 1, Shop 2. Start is loaded
    // first, so the progression facade is there when a test goes on to the level.
    LevelFlow() {
        Prefs::setCurrent(store.get());
        world.add("Start", [](Scene& s) { s.create("GameAnalytics").addComponent<gameanalytics>(); });
        level = world.add("Level", [](Scene& s) {
            GameObject& canvas = s.create("Canvas");
            CanvasUiManager& ui = canvas.addComponent<CanvasUiManager>();
            ui.thisLevelNo = s.create("Level Text", &canvas).addComponent<Text>();
            GameObject& erase = s.create("ErasePanel", &canvas);
            erase.setActive(false);
            ui.erasePanel = erase;
        });
        world.add("Shop", [](Scene&) {});
        world.load(0);
        world.engine.step();
    }
    ~LevelFlow() { Prefs::setCurrent(nullptr); }
    // Goes through Instance at each call, because a reload puts a new manager in its place; a kept
    // pointer would lead to the old one.
    std::string label() const { return CanvasUiManager::Instance->thisLevelNo->text; }
    bool asking() const { return CanvasUiManager::Instance->erasePanel->activeSelf(); }
    // One frame with the key down and one with it up, so that no key is still held when the next
    // press or check comes.
    void press(Key key) {
        world.engine.input().keyDown(key);
        world.engine.step();
        world.engine.input().keyUp(key);
        world.engine.step();
    }
};

} // namespace

// Next stores the number + 1 and the reloaded level shows it; Reload keeps the number.
TEST(LevelSetup, NextGoesOnToTheFollowingLevelAndReloadKeepsTheNumber) {
    // The control is a pointer to a member function, so both run through the same steps and differ
    // only in the number that must be stored.
    struct Case {
        const char* control;
        void (CanvasUiManager::*operation)();
        int storedAfter;
    };
    const Case cases[] = {
        {"Next", &CanvasUiManager::Next, 5},
        {"Reload", &CanvasUiManager::Reload, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        LevelFlow flow;
        // Written after LevelFlow has made its store current and before the level loads and reads
        // it.
        saved::write(saved::LevelNo, 4);
        flow.world.load(flow.level);
        ASSERT_EQ(flow.label(), "Level 4");
        // Turns false when its object is destroyed. Instance cannot show a reload by itself, as it
        // is valid again afterwards.
        const Ref<CanvasUiManager> before = CanvasUiManager::Instance;

        (CanvasUiManager::Instance.get()->*c.operation)();
        // Lets the requested load finish and the new level start before its number and label are
        // read.
        flow.world.engine.step();
        EXPECT_EQ(saved::read(saved::LevelNo), c.storedAfter);
        EXPECT_EQ(SceneManager::activeScene().buildIndex, flow.level);
        EXPECT_FALSE(before) << "the level scene was loaded again";
        EXPECT_EQ(CanvasUiManager::Instance->currentLevelNo, c.storedAfter);
        EXPECT_EQ(flow.label(), fmt::format("Level {}", c.storedAfter));
    }
}

// A won level counts once: the win stores the next number, and Next after it adds nothing more.
TEST(LevelSetup, AWinStoresTheNextLevelOnceAndNextAddsNoSecond) {
    // Without a win, Next itself adds the one. After one win or three, the number is already 5 and
    // Next must leave it. All three cases therefore end at 4 + 1 = 5.
    for (int wins : {0, 1, 3}) {
        SCOPED_TRACE(wins);
        LevelFlow flow;
        saved::write(saved::LevelNo, 4);
        flow.world.load(flow.level);
        for (int i = 0; i < wins; ++i)
            CanvasUiManager::Instance->CountWin();
        EXPECT_EQ(saved::read(saved::LevelNo), wins ? 5 : 4);
        EXPECT_EQ(flow.label(), "Level 4") << "the won level shows until it is left";
        CanvasUiManager::Instance->Next();
        flow.world.engine.step();
        EXPECT_EQ(saved::read(saved::LevelNo), 5);
        EXPECT_EQ(flow.label(), "Level 5");
    }
}

// P asks first: Cancel and the back key keep everything; Erase deletes every saved key but the
// consent answer and reloads the level, as level 1 with nothing else kept.
TEST(LevelSetup, PAsksAndOnlyEraseErasesAllButTheConsentAndReloads) {
    struct Case {
        const char* answer;
        bool erases;
    };
    for (const Case c : {Case{"Cancel", false}, Case{"Escape", false}, Case{"Erase", true}}) {
        SCOPED_TRACE(c.answer);
        LevelFlow flow;
        // Each value differs from what a first run reads (level 1, money 0, capacity 5, blade
        // speed 4, consent 2), so a key that was erased, or wrongly kept, shows.
        saved::write(saved::LevelNo, 7);
        saved::write(saved::Money, 900);
        saved::write(saved::CapacityVal, 9);
        saved::write(saved::BladeSpeedVal, 6.0f);
        saved::write(saved::AdConsent, 0);
        flow.world.load(flow.level);
        ASSERT_EQ(flow.label(), "Level 7");
        const Ref<CanvasUiManager> before = CanvasUiManager::Instance;

        flow.press(Key::P);
        EXPECT_TRUE(flow.asking());
        EXPECT_TRUE(Prefs::hasKey("LevelNo")) << "P alone erases nothing";
        // The answer is a plain character pointer, so one side is made a std::string: == between
        // two pointers would compare addresses, not text.
        if (c.answer == std::string("Cancel")) CanvasUiManager::Instance->CancelErase();
        if (c.answer == std::string("Escape")) flow.press(Key::Escape);
        if (c.answer == std::string("Erase")) CanvasUiManager::Instance->Erase();
        flow.world.engine.step();
        EXPECT_FALSE(flow.asking());
        EXPECT_EQ(!before, c.erases) << "Erase reloads the level";
        EXPECT_EQ(flow.label(), c.erases ? "Level 1" : "Level 7");
        EXPECT_EQ(CanvasUiManager::Instance->currentLevelNo, c.erases ? 1 : 7);
        EXPECT_EQ(saved::read(saved::Money), c.erases ? 0 : 900);
        EXPECT_EQ(saved::read(saved::CapacityVal), c.erases ? 5 : 9);
        EXPECT_EQ(saved::read(saved::BladeSpeedVal), c.erases ? 4.0f : 6.0f);
        // Looks at the raw entry, which shows that it is still there as the int 0 and not only
        // what a typed read makes of it.
        EXPECT_EQ(Prefs::value("AdConsent"), std::optional<Prefs::Value>(0)) << "consent is no progress";
    }
}

// Water scrolls its own copy of its material by game time × scrollSpeed along u.
TEST(LevelSetup, WaterScrollsItsOwnMaterialByGameTime) {
    World world;
    auto asset = std::make_shared<Material>("Water0");
    world.load(world.add("Level", [&](Scene& s) {
        GameObject& water = s.create("Water");
        water.addComponent<Renderer>().setSharedMaterial(asset);
        water.addComponent<Water>().scrollSpeed = 0.5f;
    }));
    // Stops at 4 s, where 4 × 0.5 = 2.0 is the expected offset; it is not wrapped back at 1. The
    // small margin absorbs rounding in the summed time, since one step too many would move the
    // offset out of its tolerance.
    while (Time::time() < 4.0f - 1e-4f)
        world.engine.step();
    const Renderer& renderer = *findObject("Water")->getComponent<Renderer>();
    EXPECT_NEAR(renderer.sharedMaterial()->textureOffset("_MainTex").x, 2.0f, 1e-4f);
    EXPECT_EQ(renderer.sharedMaterial()->textureOffset("_MainTex").y, 0.0f);
    EXPECT_EQ(asset->textureOffset("_MainTex"), Vec2(0, 0)) << "the shared asset stays as it was";
}

// Amplitude 3 or 4 exactly, the speeds in their ranges; the sway tips x and z alike, turns about y.
// The renderer draws the motion (the vertex shader turns the mesh by swayRotation), so the item's
// transform stays as it was built and the item has no per-frame update.
TEST(LevelSetup, GrassSwaysByThreeOrFourDegreesAndTurnsSteadily) {
    World world;
    world.load(world.add("Field", [](Scene& s) {
        // So many items make it all but certain that both amplitudes come up, and the fixed seed
        // makes the outcome the same on each run.
        for (int i = 0; i < 200; ++i) {
            GameObject& o = s.create("Grass");
            o.addComponent<Renderer>().mesh = MeshKind::Cone;
            o.addComponent<Grass>();
        }
    }));
    // The callbacks belong to the type, so an item outside any scene is enough to ask.
    EXPECT_EQ(Grass().frameCallbacks(), 0u) << "grass items are on no per-frame list";
    std::set<float> amplitudes;
    std::vector<Grass*> items = world.engine.findObjectsOfType<Grass>();
    // A wrong count ends the test here, which also makes items.front() below valid.
    ASSERT_EQ(items.size(), 200u);
    for (const Grass* g : items) {
        amplitudes.insert(g->maxAngleDeflection());
        EXPECT_GE(g->speedOfPendulum(), 0.5f);
        EXPECT_LE(g->speedOfPendulum(), 3.0f);
        EXPECT_GE(g->speedOfPendulum1(), 0.5f);
        EXPECT_LE(g->speedOfPendulum1(), 5.0f);
    }
    // Comparing the whole set shows two things at once: both values occur, and nothing between or
    // beyond them does.
    EXPECT_EQ(amplitudes, (std::set<float>{3.0f, 4.0f}));

    const Grass& g = *items.front();
    for (int frame = 0; frame < 90; ++frame) {
        world.engine.step();
        // Read after the step, so the expected and the drawn rotation are worked out for the same
        // moment.
        const float t = Time::time();
        // The sine takes t × speed in radians and gives -1 to 1, so the tip stays within 3 or 4
        // degrees either way. The turn about y has no such bound and grows with time.
        const float a = g.maxAngleDeflection() * std::sin(t * g.speedOfPendulum());
        const Quat expected = math::angleAxis(t * g.speedOfPendulum1(), math::Up) *
                              math::angleAxis(a, math::Right) *
                              math::angleAxis(a, math::Forward); // about z, then x, then y
        const Renderer& drawn = *g.getComponent<Renderer>();
        EXPECT_LT(math::angle(swayRotation(drawn.sway, t), expected), 1e-2f) << "at " << t;
        EXPECT_EQ(g.transform().localRotation(), Quat(1, 0, 0, 0)) << "the transform does not move";
    }
}

// The grid starts at world x = 0, z = 0 wherever the editor stands, steps 1 / num, and keeps the
// editor's rotation; row or column of 0 or less plants nothing.
TEST(LevelSetup, GrassGroundEditorPlantsItsGridFromTheWorldOrigin) {
    // The positions are listed in the order of the children: x runs fastest, over the columns,
    // then z over the rows. With num 2 the step is 1 / 2 = 0.5, so three columns stand at x = 0,
    // 0.5 and 1; with num 0.5 the step is 2.
    struct Case {
        int row, column;
        float num;
        std::vector<Vec2> xz;
    };
    const Case cases[] = {
        {2, 3, 2, {{0, 0}, {0.5f, 0}, {1, 0}, {0, 0.5f}, {0.5f, 0.5f}, {1, 0.5f}}},
        {1, 2, 0.5f, {{0, 0}, {2, 0}}},
        {0, 3, 2, {}},
        {2, -1, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} x {}", c.row, c.column));
        World world;
        world.load(world.add("Field", [&](Scene& s) {
            GameObject& prefab = s.createTemplate("Grass Item");
            // Of this position only the height of 0.25 may survive; x and z are replaced by the
            // grid.
            prefab.transform().setPosition({7, 0.25f, 7});
            GameObject& parent = s.create("Grass Parent");
            // Moved and scaled, so that an item attached without keeping its world pose would
            // show: it would be shifted and come out at twice its size.
            parent.transform().setPosition({-2, 1, 3});
            parent.transform().setLocalScale({2, 2, 2});
            GameObject& editorObject = s.create("Editor");
            // The editor's position must have no effect on the grid, while its turn of 30 degrees
            // must reach each item.
            editorObject.transform().setPosition({10, 0, -4});
            editorObject.transform().setEulerAngles({0, 30, 0});
            GrassGroundEditor& editor = editorObject.addComponent<GrassGroundEditor>();
            editor.row = c.row;
            editor.column = c.column;
            editor.num = c.num;
            editor.grassPrefab = prefab;
            editor.parent = parent;
        }));
        const Transform& parent = findObject("Grass Parent")->transform();
        // Guards the child() calls below, which run up to the expected count. For the two empty
        // grids this is the whole check, as the loop has nothing to go through.
        ASSERT_EQ(parent.childCount(), static_cast<int>(c.xz.size()));
        for (size_t k = 0; k < c.xz.size(); ++k) {
            const Transform& item = *parent.child(static_cast<int>(k));
            EXPECT_LT(glm::distance(item.position(), Vec3(c.xz[k].x, 0.25f, c.xz[k].y)), 1e-5f) << k;
            EXPECT_LT(math::angle(item.rotation(), math::euler(0, 30, 0)), 1e-3f);
            EXPECT_LT(glm::distance(item.lossyScale(), Vec3(1, 1, 1)), 1e-5f) << "world pose kept";
        }
    }
}
