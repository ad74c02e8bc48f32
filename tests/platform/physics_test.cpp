/*
 * Drives the physics world through the engine and compares what it reports with tables and
 * hand-worked numbers. The fixture's helpers build objects whose log component appends to one
 * shared list of strings; a frame step produces the reports, and take() hands them over and
 * empties the list, so the order is place, step, take. The controller tests mostly skip the frame
 * step, because a move acts at once and its flags and position can be read straight after it. The
 * overlap table uses plain shapes with no objects, and the ray casts ask the world directly.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/core.h"
#include "platform/physics/physics.h"

using lv::BoxCollider;
using lv::CapsuleCollider;
using lv::CharacterController;
using lv::CollisionFlags;
using lv::Engine;
using lv::GameObject;
using lv::PhysicsWorld;
using lv::Quat;
using lv::Rigidbody;
using lv::Shape;
using lv::SphereCollider;
using lv::Vec3;
namespace math = lv::math;

namespace {

// Writes each report its object hears as "<object> start|stop <other's tag>".
class ContactLog : public lv::Behaviour<ContactLog> {
public:
    // The default leaves the pointer null and the handlers use it unchecked, so a log must be
    // given its list before its object touches anything.
    explicit ContactLog(std::vector<std::string>* out = nullptr) : out_(out) {}
    // The hearing object is given by name and the other one by tag, so one string tells which side
    // heard what: "mower start Grass" comes from the mower.
    void onContactStart(GameObject& other) override { out_->push_back(name() + " start " + other.tag); }
    void onContactStop(GameObject& other) override { out_->push_back(name() + " stop " + other.tag); }

private:
    std::vector<std::string>* out_;
};

// Hides or destroys whatever it starts touching, as the mower does with grass.
class Grabber : public lv::Behaviour<Grabber> {
public:
    Grabber(std::vector<std::string>* out = nullptr, bool destroy = false) : out_(out), destroy_(destroy) {}
    void onContactStart(GameObject& other) override {
        // The report is written after the removal, so its place in the list shows whether the stop
        // came during the call or after it. The tag is read after the destroy as well, which
        // relies on the object lasting until the handler is done.
        if (destroy_)
            lv::destroy(other);
        else
            other.setActive(false);
        out_->push_back(name() + (destroy_ ? " destroyed " : " hid ") + other.tag);
    }

private:
    std::vector<std::string>* out_;
    bool destroy_;
};

struct Physics : ::testing::Test {
    std::vector<std::string> reports; // before the engine: it outlives every object that writes here
    Engine engine;

    // The object has no collider yet, so it can touch nothing until the caller adds one. The
    // position is set after the parent is given and is a world position: a child created at {60,
    // 0, 0} under a parent at {60, 0, 0} stands at 60, not at 120.
    GameObject& object(const std::string& name, const std::string& tag, const Vec3& at,
                       GameObject* parent = nullptr) {
        GameObject& o = engine.createObject(name, parent);
        o.tag = tag;
        o.transform().setPosition(at);
        o.addComponent<ContactLog>(&reports);
        return o;
    }
    // A static trigger cube, as a grass item.
    GameObject& triggerCube(const std::string& name, const std::string& tag, const Vec3& at, float size = 1) {
        // The size is the full edge, so the default cube reaches 0.5 to each side of its centre.
        // With no body of its own it counts as static, unless an object above it has one.
        GameObject& o = object(name, tag, at);
        o.addComponent<BoxCollider>(Vec3(size)).setTrigger(true);
        return o;
    }
    // A kinematic body with a solid sphere, as the mower.
    GameObject& mover(const std::string& name, const std::string& tag, const Vec3& at, float radius = 0.5f) {
        // Being kinematic, the body goes where a test puts its transform, which keeps the
        // distances below exact.
        GameObject& o = object(name, tag, at);
        o.addComponent<Rigidbody>().setKinematic(true);
        o.addComponent<SphereCollider>(radius);
        return o;
    }
    // It carries no log, so its side of a contact would not show. The position is the centre: a
    // box at y = -0.5 with height 1 has its top at 0, the floor most controller tests stand on.
    GameObject& solidBox(const Vec3& at, const Vec3& size) {
        GameObject& o = engine.createObject("solid");
        o.transform().setPosition(at);
        o.addComponent<BoxCollider>(size);
        return o;
    }
    // The list is left empty, so a second call returns only what came in between; comparing that
    // with an empty list proves silence since the last check.
    std::vector<std::string> take() { return std::exchange(reports, {}); }
    PhysicsWorld& world() { return engine.system<PhysicsWorld>(); }
};

using Reports = std::vector<std::string>;

// ---------------------------------------------------------------- contacts

TEST_F(Physics, ContactStartsAndStopsOncePerPairToBothSidesWithTheOthersTag) {
    lv::Scene scene(engine, {});
    GameObject& grassTemplate = scene.createTemplate("grass"); // stands where its copy does, never touches
    grassTemplate.tag = "Grass";
    grassTemplate.addComponent<ContactLog>(&reports);
    grassTemplate.addComponent<BoxCollider>().setTrigger(true);
    // The copy has to keep the template's log pointer, name and tag, or the expected "grass" lines
    // could not appear. A template that took part in contacts would show as a second set of the
    // same lines.
    engine.instantiate(grassTemplate);
    GameObject& mowerObject = mover("mower", "Player", {-3, 0, 0});

    std::vector<std::pair<int, std::string>> heard;
    for (int frame = 1; frame <= 24; ++frame) { // across the cube and out, a quarter at a time
        // Quarters are exact in floating point, so frame 8 lands on x = -3 + 8 * 0.25 = -1
        // precisely. Sphere radius and half cube add up to 1, so bare touching counts as contact,
        // and the stop waits for frame 17 at x = 1.25.
        mowerObject.transform().translate({0.25f, 0, 0}, lv::Space::World);
        engine.step();
        for (auto& r : take())
            heard.emplace_back(frame, r);
    }
    // Touching from x = -1 (frame 8) to x = 1 (frame 16).
    std::vector<std::pair<int, std::string>> expected = {{8, "grass start Player"},
                                                         {8, "mower start Grass"},
                                                         {17, "grass stop Player"},
                                                         {17, "mower stop Grass"}};
    EXPECT_EQ(heard, expected);
}

// The ways a side can count as moving: a body on the object itself, a body on its parent, or a
// controller. No leaves the collider static.
enum class Moves { No, Rigidbody, UnderRigidbody, Controller };
struct Side {
    bool trigger;
    Moves moves;
};

TEST_F(Physics, PairReportsOnlyWhenOneIsATriggerAndOneMoves) {
    struct Case {
        const char* what;
        Side a, b;
        bool reports;
    };
    const Case cases[] = {
        {"solid body, static trigger", {false, Moves::Rigidbody}, {true, Moves::No}, true},
        {"trigger body, static solid", {true, Moves::Rigidbody}, {false, Moves::No}, true},
        {"trigger body, trigger body", {true, Moves::Rigidbody}, {true, Moves::Rigidbody}, true},
        {"collider under a body, static trigger", {false, Moves::UnderRigidbody}, {true, Moves::No}, true},
        {"controller, static trigger", {false, Moves::Controller}, {true, Moves::No}, true},
        {"static trigger, static trigger", {true, Moves::No}, {true, Moves::No}, false},
        {"solid body, static solid", {false, Moves::Rigidbody}, {false, Moves::No}, false},
        {"solid body, solid body", {false, Moves::Rigidbody}, {false, Moves::Rigidbody}, false},
        {"controller, static solid", {false, Moves::Controller}, {false, Moves::No}, false},
    };
    // For UnderRigidbody the body sits on a separate parent and the collider's object has none, so
    // the pair can report only if the collider finds the body above it. The parent has no log and
    // adds no lines of its own.
    auto build = [&](const std::string& name, const std::string& tag, Side side, const Vec3& at) {
        GameObject* parent = nullptr;
        if (side.moves == Moves::UnderRigidbody) {
            parent = &engine.createObject(name + " body");
            parent->transform().setPosition(at);
            parent->addComponent<Rigidbody>();
        }
        GameObject& o = object(name, tag, at, parent);
        if (side.moves == Moves::Rigidbody) o.addComponent<Rigidbody>();
        if (side.moves == Moves::Controller)
            o.addComponent<CharacterController>(0.5f, 1.0f).setTrigger(side.trigger);
        else
            o.addComponent<BoxCollider>().setTrigger(side.trigger);
    };
    for (size_t i = 0; i < std::size(cases); ++i) { // overlapping from the first frame, each pair far apart
        // Pair i stands at x = 20 * i with its sides 0.3 apart, so the two overlap deeply while no
        // collider reaches the next pair.
        Vec3 at(20.0f * static_cast<float>(i), 0, 0);
        build(fmt::format("a{}", i), "A", cases[i].a, at);
        build(fmt::format("b{}", i), "B", cases[i].b, at + Vec3(0.3f, 0, 0));
    }
    engine.step();
    Reports heard = take();
    for (size_t i = 0; i < std::size(cases); ++i) {
        std::string n = std::to_string(i);
        Reports mine;
        std::copy_if(heard.begin(), heard.end(), std::back_inserter(mine), [&](const std::string& r) {
            // A search from position 0 is a prefix test. The space after the number keeps "a1"
            // from matching "a10" should the table grow that long.
            return r.rfind("a" + n + " ", 0) == 0 || r.rfind("b" + n + " ", 0) == 0;
        });
        Reports expected;
        // Otherwise the list stays empty, and the case passes only if neither side heard anything.
        if (cases[i].reports) expected = {"a" + n + " start B", "b" + n + " start A"};
        // The order of the two sides is not under test here, and sorting puts the "a" line first
        // as in the expected list.
        std::sort(mine.begin(), mine.end());
        EXPECT_EQ(mine, expected) << cases[i].what;
    }
    engine.run(3);
    EXPECT_EQ(take(), Reports{}) << "a lasting contact reports nothing more";
}

TEST_F(Physics, CollidersOfOneBodyNeverReportEachOther) {
    GameObject& body = mover("mower", "Player", {0, 0, 0});
    // The blade has no body of its own and belongs to the mower's. It is a trigger, it moves and
    // it overlaps the sphere, so the shared body is the one thing that keeps the pair silent.
    GameObject& blade = object("blade", "Blade", {0, 0, 0}, &body);
    blade.addComponent<BoxCollider>().setTrigger(true);
    engine.run(2);
    EXPECT_EQ(take(), Reports{});
}

TEST_F(Physics, ColliderLeavingMidContactGivesTheRemainingSideOneStop) {
    enum class Leave { DestroyObject, DestroyCollider, DisableCollider, DeactivateObject };
    struct Case {
        const char* what;
        Leave how;
        bool grassLeaves; // else the mower
        Reports expected;
    };
    const Case cases[] = {
        {"grass destroyed", Leave::DestroyObject, true, {"mower stop Grass"}},
        {"mower destroyed", Leave::DestroyObject, false, {"grass stop Player"}},
        {"grass deactivated", Leave::DeactivateObject, true, {"mower stop Grass"}},
        // The object still stands: it hears the end of what its collider touched.
        {"grass collider disabled", Leave::DisableCollider, true, {"grass stop Player", "mower stop Grass"}},
        {"grass collider destroyed", Leave::DestroyCollider, true, {"grass stop Player", "mower stop Grass"}},
    };
    for (const Case& c : cases) {
        GameObject& grass = triggerCube("grass", "Grass", {0, 0, 0});
        GameObject& mowerObject = mover("mower", "Player", {0.5f, 0, 0});
        // The references turn empty when their object is destroyed, which lets the cleanup below
        // destroy just what the case left standing.
        const lv::Ref<GameObject> both[] = {grass, mowerObject};
        engine.step();
        // Without a running contact there would be no stop to check, so a failed start ends the
        // test here.
        ASSERT_EQ(take().size(), 2u) << c.what;

        GameObject& leaving = c.grassLeaves ? grass : mowerObject;
        // Fetched by the base type, since the leaving side holds a box or a sphere depending on
        // the case.
        lv::Collider* collider = leaving.getComponent<lv::Collider>();
        switch (c.how) {
        case Leave::DestroyObject:
            engine.destroy(leaving);
            break;
        case Leave::DestroyCollider:
            engine.destroy(*collider);
            break;
        case Leave::DisableCollider:
            collider->setEnabled(false);
            break;
        case Leave::DeactivateObject:
            leaving.setActive(false);
            break;
        }
        // Several frames, so that a stop repeated in a later frame would show up as an extra line.
        engine.run(3);
        Reports heard = take();
        std::sort(heard.begin(), heard.end());
        EXPECT_EQ(heard, c.expected) << c.what;
        for (auto& o : both)
            if (o) engine.destroy(*o);
        // This frame lets the removals take effect and brings out any stop they cause; the list is
        // then cleared so that the next case starts with nothing left over.
        engine.step();
        reports.clear();
    }
}

TEST_F(Physics, HandlerThatRemovesWhatItTouchedHearsTheStopAfterItReturns) {
    struct Case {
        const char* what;
        bool destroy;
    };
    for (Case c : {Case{"hide", false}, Case{"destroy", true}}) {
        // Held by a reference that can turn empty, because in the second case the handler destroys
        // the grass and the cleanup has to know.
        const lv::Ref<GameObject> grass = triggerCube("grass", "Grass", {0, 0, 0});
        GameObject& mowerObject = mover("mower", "Player", {3, 0, 0});
        // Added after the mower's own log, and the expected list relies on that order: "mower
        // start Grass" is written before the grabber acts and adds its line.
        mowerObject.addComponent<Grabber>(&reports, c.destroy);
        engine.step();
        mowerObject.transform().setPosition({0.5f, 0, 0});
        engine.step();
        Reports expected = {"grass start Player", "mower start Grass",
                            std::string("mower ") + (c.destroy ? "destroyed" : "hid") + " Grass",
                            "mower stop Grass"};
        // One step brings both the start and the stop. The stop stands after the grabber's line,
        // so it was not delivered inside the handler, and the grass, hidden or gone, hears none.
        EXPECT_EQ(take(), expected) << c.what;
        engine.run(2);
        EXPECT_EQ(take(), Reports{}) << c.what;
        engine.destroy(mowerObject);
        if (grass) engine.destroy(*grass);
        engine.step();
    }
}

// ---------------------------------------------------------------- broadphase

TEST_F(Physics, MoverTestsOnlyWhatIsNearItAndStaticTriggersNeverMeetEachOther) {
    for (int x = 0; x < 40; ++x) // 1600 items, each overlapping its neighbours
        for (int z = 0; z < 40; ++z)
            triggerCube("grass", "Grass", {0.25f * x, 0, 0.25f * z}, 0.3f);
    GameObject& mowerObject = mover("mower", "Player", {-5, 0, -5}, 0.2f);
    engine.step();
    EXPECT_EQ(take(), Reports{});
    // The neighbouring items overlap, 0.3 wide on a 0.25 grid, yet none of those pairs may reach
    // an exact shape test, and the mower is still too far off to cause one.
    EXPECT_EQ(world().stats().shapeTests, 0u);
    EXPECT_EQ(world().stats().staticColliders, 1600u);

    mowerObject.transform().setPosition({5.0f, 0, 5.0f}); // over item (20, 20) and its neighbours
    engine.step();
    const lv::PhysicsStats& stats = world().stats();
    // The next item's face is 0.25 - 0.15 = 0.10 away and a diagonal one's edge about 0.14, both
    // within the radius of 0.2. An item two places off is 0.5 - 0.15 = 0.35 away and out of reach.
    EXPECT_EQ(stats.contacts, 9u); // the 3 x 3 items within reach of a 0.2 sphere on a 0.25 grid
    EXPECT_LE(stats.candidates, 100u) << "a few cells' worth, not the field";
    // Nine contacts, each heard by both sides.
    EXPECT_EQ(take().size(), 18u);
}

TEST_F(Physics, StaticColliderMovedDirectlyOrThroughItsParentIsFoundWhereItIs) {
    GameObject& holder = engine.createObject("holder");
    GameObject& sign = object("sign", "Sign", {0, 0, 0}, &holder);
    sign.addComponent<BoxCollider>().setTrigger(true);
    mover("mower", "Player", {20, 0, 0});
    engine.step();
    EXPECT_EQ(take(), Reports{});

    sign.transform().setPosition({20, 0, 0});
    engine.step();
    EXPECT_EQ(take(), (Reports{"sign start Player", "mower start Sign"}));
    // The sign keeps its offset of 20 from the holder, so it now stands at x = -10, away from the
    // mower at 20. Its own transform was not touched, so the collider has to follow a change made
    // above it.
    holder.transform().setPosition({-30, 0, 0}); // takes the sign along
    engine.step();
    EXPECT_EQ(take(), (Reports{"sign stop Player", "mower stop Sign"}));
    holder.transform().setPosition({0, 0, 0});
    engine.step();
    EXPECT_EQ(take(), (Reports{"sign start Player", "mower start Sign"}));
}

TEST_F(Physics, BodyAddedOrRemovedTurnsItsCollidersMovingOrStatic) {
    triggerCube("a", "A", {0, 0, 0});
    GameObject& b = triggerCube("b", "B", {0.5f, 0, 0});
    engine.step();
    EXPECT_EQ(take(), Reports{});
    // Nothing is moved here: the cubes overlapped all along, and gaining a body is what lets the
    // pair report.
    Rigidbody& body = b.addComponent<Rigidbody>();
    engine.step();
    EXPECT_EQ(take(), (Reports{"a start B", "b start A"}));
    // The cubes still overlap, but with both static again the pair no longer qualifies, and it
    // ends with one stop for each side.
    engine.destroy(body);
    engine.run(2);
    EXPECT_EQ(take(), (Reports{"a stop B", "b stop A"}));
}

// ---------------------------------------------------------------- shapes

TEST_F(Physics, ShapeOverlapTable) {
    const Quat none = math::identity();
    const Quat turned45 = math::euler(0, 45, 0);
    // Shapes take half extents where BoxCollider takes the full size, so 0.5 makes a cube of edge
    // 1.
    const Shape cube = Shape::makeBox({0, 0, 0}, none, Vec3(0.5f));
    auto sphere = [](Vec3 c, float r) { return Shape::sphere(c, r); };
    auto capsule = [](Vec3 a, Vec3 b, float r) { return Shape::makeCapsule(a, b, r); };
    // Diamonds standing on an edge: one ridge along z at the top, one along x at the bottom.
    const Shape ridgeZ = Shape::makeBox({0, 0, 0}, math::euler(0, 0, 45), Vec3(0.5f));
    auto ridgeX = [](float y) { return Shape::makeBox({0, y, 0}, math::euler(45, 0, 0), Vec3(0.5f)); };
    struct Case {
        const char* what;
        Shape a, b;
        bool touching;
    };
    // The distances sit close to the limit on either side. A sphere centre at 0.75 on each axis is
    // 0.433 from the cube's corner and touches with radius 0.5; at 0.85 it is 0.606 away. A cube
    // turned by 45 degrees reaches 0.707 along x, which meets a face at 1.2 - 0.5 = 0.7 but not
    // one at 0.75.
    const Case cases[] = {
        {"sphere into a box face", cube, sphere({0.9f, 0, 0}, 0.5f), true},
        {"sphere just off a box face", cube, sphere({1.05f, 0, 0}, 0.5f), false},
        {"sphere at a box corner", cube, sphere({0.75f, 0.75f, 0.75f}, 0.5f), true},
        {"sphere off a box corner, bounds overlapping", cube, sphere({0.85f, 0.85f, 0.85f}, 0.5f), false},
        {"turned box reaches with its corner", Shape::makeBox({0, 0, 0}, turned45, Vec3(0.5f)),
         sphere({1.1f, 0, 0}, 0.45f), true},
        {"same sphere, box not turned", cube, sphere({1.1f, 0, 0}, 0.45f), false},
        {"turned box corner into a box face", Shape::makeBox({0, 0, 0}, turned45, Vec3(0.5f)),
         Shape::makeBox({1.2f, 0, 0}, none, Vec3(0.5f)), true},
        {"turned box corner short of a box face", Shape::makeBox({0, 0, 0}, turned45, Vec3(0.5f)),
         Shape::makeBox({1.25f, 0, 0}, none, Vec3(0.5f)), false},
        {"crossed ridges touching", ridgeZ, ridgeX(1.38f), true},
        {"crossed ridges apart, only an edge axis parts them", ridgeZ, ridgeX(1.45f), false},
        {"capsule lying on a box", cube, capsule({-1, 0.9f, 0}, {1, 0.9f, 0}, 0.45f), true},
        {"capsule just above a box", cube, capsule({-1, 0.9f, 0}, {1, 0.9f, 0}, 0.35f), false},
        {"capsule along a box edge", cube, capsule({0.8f, 0.8f, -2}, {0.8f, 0.8f, 2}, 0.45f), true},
        {"capsule just off a box edge", cube, capsule({0.8f, 0.8f, -2}, {0.8f, 0.8f, 2}, 0.4f), false},
        {"capsule through a box", cube, capsule({-2, -2, -2}, {2, 2, 2}, 0.1f), true},
        {"capsule beside a sphere", capsule({0, 0, 0}, {0, 2, 0}, 0.5f), sphere({0.9f, 1, 0}, 0.45f), true},
        {"sphere past a capsule's end", capsule({0, 0, 0}, {0, 2, 0}, 0.5f), sphere({0, 3, 0}, 0.45f), false},
        {"crossed capsules touching", capsule({-1, 0, 0}, {1, 0, 0}, 0.3f),
         capsule({0, 0.55f, -1}, {0, 0.55f, 1}, 0.3f), true},
        {"crossed capsules apart", capsule({-1, 0, 0}, {1, 0, 0}, 0.3f),
         capsule({0, 0.65f, -1}, {0, 0.65f, 1}, 0.3f), false},
    };
    for (const Case& c : cases) {
        // Each pair is asked both ways round, because the answer must not depend on which shape
        // comes first.
        EXPECT_EQ(lv::overlaps(c.a, c.b), c.touching) << c.what;
        EXPECT_EQ(lv::overlaps(c.b, c.a), c.touching) << c.what << " (swapped)";
    }
}

TEST_F(Physics, WorldShapeFollowsPositionRotationAndLossyScale) {
    GameObject& parent = engine.createObject("parent");
    parent.transform().setPositionAndRotation({10, 0, 0}, math::euler(0, 90, 0));
    parent.transform().setLocalScale({2, 1, 3});
    GameObject& child = engine.createObject("child", &parent);
    auto& box = child.addComponent<BoxCollider>(Vec3(1), Vec3(0.5f, 0, 0));
    auto& capsule = child.addComponent<CapsuleCollider>(0.5f, 2.0f, 0); // along local x

    lv::Aabb b = box.worldBounds();
    // The local offset of 0.5 is doubled by the parent's x scale and turned onto the z axis, so
    // the centre lies one unit from x = 10 along z.
    Vec3 centre = child.transform().transformPoint({0.5f, 0, 0});
    auto near = [](Vec3 p, Vec3 q) { return glm::length(p - q) < 1e-4f; };
    EXPECT_TRUE(near((b.min + b.max) * 0.5f, centre));
    // The quarter turn swaps the x and z half sizes, so a box that ignored the rotation would fail
    // here.
    EXPECT_TRUE(near((b.max - b.min) * 0.5f, {1.5f, 0.5f, 1.0f})) << "half (1, .5, 1.5) turned about y";

    Shape s = capsule.worldShape(); // radius by the larger cross scale 3, length 2 x 2 = 4 with the caps
    EXPECT_FLOAT_EQ(s.capsule.radius, 1.5f);
    // The segment joins the centres of the two caps, so the length of 4 loses a radius of 1.5 at
    // each end and leaves 1.
    EXPECT_NEAR(glm::length(s.capsule.b - s.capsule.a), 1.0f, 1e-4f);
    // The absolute value leaves open which end comes first.
    EXPECT_NEAR(std::abs(s.capsule.b.z - s.capsule.a.z), 1.0f, 1e-4f) << "local x runs along world z";
}

// ---------------------------------------------------------------- character controller

struct Walker {
    GameObject* object;
    CharacterController* controller;
    Vec3 position() const { return object->transform().position(); }
};

// The capsule is 2 high and centred on the object, so feet on a floor at 0 mean y = 1, and the
// usual start at 1.01 leaves a small gap. The step offset is set even when it is 0, so that no
// default climbs an obstacle unasked. The pointers are borrowed from the engine and must not
// outlive it.
Walker makeWalker(Engine& engine, const Vec3& at, float stepOffset = 0) {
    GameObject& o = engine.createObject("walker");
    o.tag = "Player";
    o.transform().setPosition(at);
    auto& cc = o.addComponent<CharacterController>(0.5f, 2.0f);
    cc.setStepOffset(stepOffset);
    return {&o, &cc};
}

TEST_F(Physics, ControllerFallsOntoGroundAndStandsOnIt) {
    solidBox({0, -0.5f, 0}, {20, 1, 20}); // top at 0
    Walker w = makeWalker(engine, {0, 3, 0});
    // The feet start at y = 2, so one move of 0.2 leaves the walker in the air. The 20 moves that
    // follow are worth 4 units, twice the way left and more, so it must also stay put while being
    // pressed into the floor.
    w.controller->move({0, -0.2f, 0});
    EXPECT_FALSE(w.controller->isGrounded());
    for (int i = 0; i < 20; ++i)
        w.controller->move({0, -0.2f, 0});
    EXPECT_TRUE(w.controller->isGrounded());
    EXPECT_FALSE(w.controller->collisionFlags().sides);
    const float bottom = w.position().y - 1.0f;
    // The controller rests its skin width above the surface. The lower bound is the tighter one:
    // sinking in is tolerated less than hovering.
    EXPECT_GE(bottom, w.controller->skinWidth() - 1e-4f);
    EXPECT_LE(bottom, w.controller->skinWidth() + 1e-3f);

    w.controller->move({0.3f, -0.05f, 0}); // walking keeps it on the ground
    EXPECT_TRUE(w.controller->isGrounded());
    EXPECT_NEAR(w.position().x, 0.3f, 1e-4f);
}

TEST_F(Physics, ControllerSlidesAlongAWallKeepingTheMotionAlongIt) {
    solidBox({0, -0.5f, 0}, {20, 1, 20});
    solidBox({2, 1, 0}, {1, 4, 20}); // face at x = 1.5
    Walker w = makeWalker(engine, {0, 1.01f, 0});
    bool touchedSide = false;
    for (int i = 0; i < 20; ++i) { // 45 degrees into the wall
        CollisionFlags f = w.controller->move({0.1f, -0.05f, 0.1f});
        // Collected over all the moves, since the first ones have not reached the wall yet and
        // report no side.
        touchedSide = touchedSide || f.sides;
        // The ground must be reported in every move, also in those that press against the wall.
        EXPECT_TRUE(f.below) << i;
    }
    EXPECT_TRUE(touchedSide);
    // Twenty moves of 0.1 add up to 2 along z, while x ends at the wall's face less the radius and
    // the skin: 1.5 - 0.5 - skin.
    EXPECT_NEAR(w.position().z, 2.0f, 1e-3f) << "the motion along the wall is kept whole";
    EXPECT_NEAR(w.position().x, 1.0f - w.controller->skinWidth(), 1e-3f);
}

TEST_F(Physics, ControllerLosesGroundWalkingOffAnEdge) {
    solidBox({-4, -0.5f, 0}, {10, 1, 10}); // x from -9 to 1
    Walker w = makeWalker(engine, {0, 1.01f, 0});
    std::vector<bool> grounded;
    for (int i = 0; i < 30; ++i) {
        w.controller->move({0.1f, -0.2f, 0});
        grounded.push_back(w.controller->isGrounded());
    }
    EXPECT_TRUE(grounded.front());
    EXPECT_FALSE(grounded.back());
    EXPECT_LT(w.position().y, 0.0f) << "it fell past the edge";
    // False sorts before true, so the reversed list is sorted exactly when the original holds its
    // true values first and then only false ones.
    EXPECT_TRUE(std::is_sorted(grounded.rbegin(), grounded.rend())) << "once off, it stays off";
}

TEST_F(Physics, GroundIsWhatLiesWithinTheSlopeLimit) {
    struct Case {
        float slope;
        bool ground;
    };
    for (Case c : {Case{0, true}, Case{30, true}, Case{60, false}}) {
        // A fresh engine for each slope, so that the walker meets no slope left from an earlier
        // case.
        Engine e;
        GameObject& slope = e.createObject("slope");
        slope.transform().setRotation(math::euler(0, 0, c.slope));
        slope.addComponent<BoxCollider>(Vec3(20, 1, 20)); // top surface through the origin's neighbourhood
        Walker w = makeWalker(e, {0, 3, 0});
        CollisionFlags last;
        for (int i = 0; i < 20; ++i)
            last = w.controller->move({0, -0.3f, 0});
        // The two flags exclude each other here: a surface within the limit counts as below and a
        // steeper one as a side. The limit itself is only pinned down to lie between 30 and 60
        // degrees.
        EXPECT_EQ(last.below, c.ground) << c.slope;
        EXPECT_EQ(last.sides, !c.ground) << c.slope;
    }
}

TEST_F(Physics, ControllerStepsOntoALedgeNoHigherThanItsStepOffset) {
    struct Case {
        float stepOffset;
        bool onTop;
    };
    for (Case c : {Case{0, false}, Case{0.3f, true}}) {
        Engine e;
        GameObject& ground = e.createObject("ground");
        ground.transform().setPosition({0, -0.5f, 0});
        ground.addComponent<BoxCollider>(Vec3(20, 1, 20));
        GameObject& ledge = e.createObject("ledge");
        ledge.transform().setPosition({3, 0.1f, 0}); // 0.2 high, from x = 2
        ledge.addComponent<BoxCollider>(Vec3(2, 0.2f, 4));
        Walker w = makeWalker(e, {0, 1.01f, 0}, c.stepOffset);
        for (int i = 0; i < 30; ++i)
            w.controller->move({0.1f, -0.1f, 0});
        // Unhindered, 30 moves of 0.1 lead to x = 3, while a walker held by the ledge stays short
        // of its face at x = 2, so 2.5 tells the two apart.
        EXPECT_EQ(w.position().x > 2.5f, c.onTop) << c.stepOffset;
        // The ledge's height of 0.2 is added to the resting height of 1.01.
        EXPECT_NEAR(w.position().y, c.onTop ? 1.21f : 1.01f, 2e-3f) << c.stepOffset;
        EXPECT_TRUE(w.controller->isGrounded()) << c.stepOffset;
    }
}

TEST_F(Physics, ControllerPassesTriggersAndItsOwnCollidersAndHearsTheTrigger) {
    solidBox({0, -0.5f, 0}, {20, 1, 20});
    triggerCube("gate", "Gate", {2, 1, 0}, 2);
    Walker w = makeWalker(engine, {0, 1.01f, 0});
    w.object->addComponent<ContactLog>(&reports);
    GameObject& load = engine.createObject("load", w.object); // a box it carries, in front of it
    load.tag = "Load";
    // The load spans 0.55 to 1.05 ahead of the walker's centre, just beyond its radius of 0.5. A
    // controller that collided with its own load would be stopped by it.
    load.transform().setLocalPosition({0.8f, 0, 0});
    load.addComponent<BoxCollider>(Vec3(0.5f));
    for (int i = 0; i < 40; ++i) {
        w.controller->move({0.1f, -0.05f, 0});
        engine.step();
    }
    // All 40 moves count in full, so neither the gate nor the load held the walker back.
    EXPECT_NEAR(w.position().x, 4.0f, 1e-3f);
    // The load is a collider of the moving body too: the gate hears it come and go.
    EXPECT_EQ(take(), (Reports{"gate start Load", "gate start Player", "walker start Gate", "gate stop Load",
                               "gate stop Player", "walker stop Gate"}));
}

// One long frame, as at a low frame rate: the controller's way is swept, so the small triggers it
// ran over hear it in the order it met them, and stop again at once; the pad it stopped on stays in
// contact. Put back by its transform, it is taken where it stands: nothing on the way hears it.
TEST_F(Physics, AControllerHearsTheTriggersItPassedInOneLongMoveInTheOrderItMetThem) {
    solidBox({0, -0.5f, 0}, {40, 1, 40});
    triggerCube("far", "Far", {4, 0.5f, 0}, 0.2f); // joins before the nearer one
    triggerCube("near", "Near", {2, 0.5f, 0}, 0.2f);
    triggerCube("aside", "Aside", {3, 0.5f, 1.5f}, 0.2f);
    triggerCube("pad", "Pad", {6, 0.5f, 0}, 2);
    Walker w = makeWalker(engine, {0, 1.01f, 0});
    w.object->addComponent<ContactLog>(&reports);
    engine.step();
    ASSERT_EQ(take(), Reports{});

    w.controller->move({6, -0.05f, 0});
    engine.step();
    EXPECT_NEAR(w.position().x, 6, 1e-3f);
    // All starts come before the stops, both in the order of the way. The pad gets no stop because
    // the walker ends on it.
    EXPECT_EQ(take(), (Reports{"near start Player", "walker start Near", "far start Player",
                               "walker start Far", "pad start Player", "walker start Pad", "near stop Player",
                               "walker stop Near", "far stop Player", "walker stop Far"}));
    engine.step();
    EXPECT_EQ(take(), Reports{}) << "standing on the pad";

    w.object->transform().setPosition({0, 1.01f, 0});
    engine.step();
    EXPECT_EQ(take(), (Reports{"pad stop Player", "walker stop Pad"}));

    // Two moves in one frame make one way: past the near item and round the corner onto another.
    w.controller->move({3, -0.05f, 0});
    // The second move runs from {3, 0} to {3, 1.5} in x and z and ends on the aside item, which
    // therefore gets no stop. A straight line between the two ends of the frame would miss the
    // corner the walker really took.
    w.controller->move({0, -0.05f, 1.5f});
    engine.step();
    EXPECT_EQ(take(), (Reports{"near start Player", "walker start Near", "aside start Player",
                               "walker start Aside", "near stop Player", "walker stop Near"}));

    // Put back by its transform between two moves of a frame: the way begins where it was put.
    w.controller->move({0, -0.05f, -1.5f});
    // The far item at x = 4 lies between the old place and the new one and must stay silent. Only
    // the stretch from 5 to 5.5 counts, and that is on the pad.
    w.object->transform().setPosition({5, 1.01f, 0});
    w.controller->move({0.5f, -0.05f, 0});
    engine.step();
    EXPECT_EQ(take(),
              (Reports{"aside stop Player", "walker stop Aside", "pad start Player", "walker start Pad"}));
}

// ---------------------------------------------------------------- ray casts

TEST_F(Physics, RaycastFindsTheNearestSolidAlongTheRay) {
    GameObject& ground = solidBox({0, -0.5f, 0}, {100, 1, 100});
    GameObject& ball = engine.createObject("ball");
    ball.transform().setPosition({30, 1, 0});
    ball.addComponent<SphereCollider>(1.0f);
    triggerCube("fog", "Fog", {15, 1, 0}, 2);
    GameObject& post = engine.createObject("post");
    post.transform().setPosition({-10, 1, -5});
    post.addComponent<CapsuleCollider>(0.5f, 2.0f);
    Walker w = makeWalker(engine, {0, 1.01f, 10});
    PhysicsWorld& physics = world();

    struct Case {
        const char* what;
        Vec3 origin, direction;
        float maxDistance;
        GameObject* hit;
        float distance;
        Vec3 normal;
    };
    // The first direction has length 2 and still gives a distance of 10, so distances are in world
    // units whatever the direction's length. The ball's near side is at x = 30 - 1 = 29, which is
    // 79 from -50, so a limit of 78 finds nothing.
    const Case cases[] = {
        {"down onto the ground", {5, 10, 5}, {0, -2, 0}, math::Infinity, &ground, 10, {0, 1, 0}},
        {"along the field, through the trigger, to the ball",
         {-50, 1, 0},
         {1, 0, 0},
         100,
         &ball,
         79,
         {-1, 0, 0}},
        {"the other way, to the post", {0, 1, -5}, {-1, 0, 0}, 100, &post, 9.5f, {1, 0, 0}},
        {"to the controller", {0, 1, 0}, {0, 0, 1}, 100, w.object, 9.5f, {0, 0, -1}},
        {"short of the ball", {-50, 1, 0}, {1, 0, 0}, 78, nullptr, 0, {}},
        {"from inside the ball: it is not hit", {30, 1, 0}, {0, -1, 0}, 100, &ground, 1, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        // No frame has been stepped since the objects were made, so a cast has to see colliders as
        // they stand now.
        auto hit = physics.raycast(c.origin, c.direction, c.maxDistance);
        ASSERT_EQ(hit.has_value(), c.hit != nullptr) << c.what;
        // For an expected miss there is nothing more to compare; an unexpected one has already
        // ended the test above.
        if (!hit) continue;
        EXPECT_EQ(&hit->collider->gameObject(), c.hit) << c.what;
        EXPECT_NEAR(hit->distance, c.distance, 1e-3f) << c.what;
        EXPECT_LT(glm::length(hit->normal - c.normal), 1e-3f) << c.what;
        EXPECT_LT(glm::length(hit->point - (c.origin + glm::normalize(c.direction) * c.distance)), 1e-3f)
            << c.what;
    }
}

} // namespace
