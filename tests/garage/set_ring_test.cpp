/*
 * Checks which model SetRing shows for a stored SelectedPlayer and what it does to the children of
 * an object named P2. The fixture builds the scene by hand, fills the component's list and runs
 * one frame, and the tests read the outcome right after construction. The models have different
 * meshes, so a test can tell whose mesh was copied.
 */
#include "garage/SetRing.h"

#include <gtest/gtest.h>

#include "platform/render/render.h"
#include "tests/support/scene_fixture.h"

using namespace game;

namespace {

// Three skin models (box, sphere, cone), hidden, and a display over them; the stored selection is
// prepared by the test.
struct Display : lvtest::SceneFixture {
    explicit Display(
        int p2Children, void (*prepare)(lv::PrefsStore&) = [](lv::PrefsStore&) {})
        : SceneFixture(prepare) {
        lv::GameObject& holder = engine.createObject("Skins");
        ring = &holder.addComponent<SetRing>();
        for (lv::MeshKind mesh : {lv::MeshKind::Box, lv::MeshKind::Sphere, lv::MeshKind::Cone}) {
            lv::GameObject& model = engine.createObject("Model", &holder);
            model.addComponent<lv::Renderer>().mesh = mesh;
            model.setActive(false);
            ring->rings.emplace_back(model);
        }
        if (p2Children > 0) {
            lv::GameObject& p2 = engine.createObject("P2");
            for (int i = 0; i < p2Children; ++i)
                engine.createObject("Part", &p2).addComponent<lv::Renderer>().mesh = lv::MeshKind::Cylinder;
        }
        engine.createObject("P2 ").addComponent<lv::Renderer>(); // not the name: no exact match
        // Runs last, because the models and P2 must be in place before SetRing looks for them.
        frames(1);
    }
    // Gives the index of the one active model, -1 for none, and -2 from the second active one on.
    int shown() const {
        int n = -1;
        for (size_t i = 0; i < ring->rings.size(); ++i)
            if (ring->rings[i]->activeSelf()) n = n == -1 ? static_cast<int>(i) : -2;
        return n;
    }
    SetRing* ring = nullptr;
};

TEST(SkinDisplay, WithNoP2ObjectOnlyTheSelectedModelShows) {
    Display d(0, [](lv::PrefsStore& p) { p.setInt("SelectedPlayer", 2); });
    EXPECT_EQ(d.shown(), 2);
    // The logged 0 is not the selection, which is 2 here.
    EXPECT_EQ(d.log.count("0"), 1);
    EXPECT_EQ(d.log.count("sadasdas"), 0);
    EXPECT_TRUE(d.ring->goList.empty());
}

TEST(SkinDisplay, TheChildrenOfAP2ObjectTakeTheFirstModelsMeshWhateverIsSelected) {
    // Selecting the sphere shows where the mesh comes from: the parts start as cylinders and must
    // end as the box of model 0.
    Display d(3, [](lv::PrefsStore& p) { p.setInt("SelectedPlayer", 1); });
    EXPECT_EQ(d.shown(), 1);
    EXPECT_EQ(d.log.count("1"), 1);
    EXPECT_EQ(d.log.count("sadasdas"), 3);
    lv::Transform& p2 = d.engine.find("P2")->transform();
    ASSERT_EQ(p2.childCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(p2.child(i)->gameObject().getComponent<lv::Renderer>()->mesh, lv::MeshKind::Box) << i;
}

TEST(SkinDisplay, AStoredSelectionOutOfRangeShowsTheFirstModelAndRewritesNothing) {
    // 3 is one past the last index of the three models.
    for (int bad : {3, -2}) {
        SCOPED_TRACE(bad);
        static int stored;
        stored = bad;
        Display d(0, [](lv::PrefsStore& p) { p.setInt("SelectedPlayer", stored); });
        EXPECT_EQ(d.shown(), 0);
        EXPECT_TRUE(d.log.contains("is not a skin number", lv::LogLevel::Warning));
        EXPECT_EQ(d.store->getInt("SelectedPlayer", 0), bad);
    }
}

TEST(SkinDisplay, EmptyProgressShowsTheFirstModel) {
    Display d(0);
    EXPECT_EQ(d.shown(), 0);
    // A missing key is normal and gives no warning, unlike a stored number out of range.
    EXPECT_EQ(d.log.count(lv::LogLevel::Warning), 0);
}

} // namespace
