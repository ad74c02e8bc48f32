// The keyboard and pad focus on every screen: in every panel state of the overlap walk (each hidden
// element of a scene shown in turn), Tab walks the top layer's controls in reading order and round,
// Shift+Tab walks back, and Enter presses the focused one and nothing else.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gameplay/Joystick.h"
#include "platform/ui/focus.h"
#include "platform/ui/immediate.h"
#include "platform/ui/ui.h"
#include "tests/support/scene_fixture.h"

using namespace game;

namespace {

namespace focus = lv::ui::focus;
using lv::GameObject;

scenes::LevelSettings smallField() {
    scenes::LevelSettings s;
    s.grassRows = 40;
    s.grassColumns = 10;
    return s;
}

std::string pathOf(const GameObject& o) {
    std::string path = o.name;
    for (const lv::Transform* t = o.transform().parent(); t; t = t->parent())
        path = t->gameObject().name + "/" + path;
    return path;
}

void stroke(lvtest::SceneFixture& f, lv::Key key, bool shift = false) {
    if (shift) f.engine.input().keyDown(lv::Key::Shift);
    f.engine.input().keyDown(key);
    f.engine.input().keyUp(key);
    f.engine.step();
    if (shift) {
        f.engine.input().keyUp(lv::Key::Shift);
        f.engine.step();
    }
}

std::vector<std::string> names(const std::vector<focus::Item>& items) {
    std::vector<std::string> out;
    for (const focus::Item& i : items)
        out.push_back(i.name());
    return out;
}

std::string focusedName(const lv::Engine& engine) {
    const std::optional<focus::Item> c = focus::current(engine);
    return c ? c->name() : "";
}

// Shows an object with the hidden objects above it, and hides them again when it goes.
class Shown {
public:
    explicit Shown(GameObject& o) {
        for (lv::Transform* t = &o.transform(); t; t = t->parent())
            if (!t->gameObject().activeSelf()) chain_.push_back(&t->gameObject());
        for (auto it = chain_.rbegin(); it != chain_.rend(); ++it)
            (*it)->setActive(true);
    }
    ~Shown() {
        for (GameObject* o : chain_)
            o->setActive(false);
    }
    Shown(const Shown&) = delete;
    Shown& operator=(const Shown&) = delete;

private:
    std::vector<GameObject*> chain_;
};

// Checks the focus in the state on screen; the buttons' actions are replaced by counters.
void checkState(lvtest::SceneFixture& f, const std::string& state, bool drives,
                std::map<std::string, std::vector<std::string>>& orders) {
    SCOPED_TRACE(state);
    f.engine.step();
    const std::vector<focus::Item> items = focus::items(f.engine);
    orders[state] = names(items);
    // Only the top layer: under a shown modal panel, its own controls.
    const std::vector<GameObject*> strata = lv::ui::strata(f.engine);
    const GameObject* modal = nullptr;
    for (const GameObject* s : strata)
        if (lv::ui::isModal(*s)) modal = s;
    for (const focus::Item& item : items) {
        EXPECT_EQ(lv::ui::hitAt(item.min + item.size * 0.5f).button, item.button) << item.name();
        if (modal && item.button) {
            bool under = false;
            for (const lv::Transform* t = &item.button->transform(); t; t = t->parent())
                under = under || &t->gameObject() == modal;
            EXPECT_TRUE(under) << item.name() << " is not on " << modal->name;
        }
    }
    if (items.empty()) return;
    // The ring shows on the first key; Tab then walks them all and round, Shift+Tab walks back.
    focus::hideRing(f.engine);
    stroke(f, lv::Key::Tab);
    ASSERT_TRUE(focus::ringShown(f.engine));
    std::vector<std::string> walked{focusedName(f.engine)};
    for (size_t i = 0; i < items.size(); ++i) {
        stroke(f, lv::Key::Tab);
        walked.push_back(focusedName(f.engine));
    }
    std::vector<std::string> expected = names(items);
    const auto start = std::find(expected.begin(), expected.end(), walked.front());
    ASSERT_NE(start, expected.end()) << walked.front();
    std::rotate(expected.begin(), start, expected.end());
    expected.push_back(expected.front());
    EXPECT_EQ(walked, expected);
    stroke(f, lv::Key::Tab, true);
    EXPECT_EQ(focusedName(f.engine), expected[expected.size() - 2]);
    // The pad's d-pad moves it too, and the arrows wherever nothing drives (all but the level's field).
    stroke(f, lv::Key::Tab);
    f.engine.input().padConnect();
    f.engine.input().padButtonDown(lv::PadButton::Left);
    f.engine.input().padButtonUp(lv::PadButton::Left);
    f.engine.step();
    EXPECT_EQ(focusedName(f.engine), expected[expected.size() - 2]);
    f.engine.input().padDisconnect();
    f.engine.input().keyDown(lv::Key::Right);
    f.engine.step();
    f.engine.step();
    EXPECT_EQ(focusedName(f.engine), expected[expected.size() - (drives ? 2 : 1)]);
    if (const GameObject* stick = f.named("Joystick")) {
        EXPECT_EQ(glm::length(stick->getComponent<Joystick>()->direction) > 0, drives) << "the arrow drives";
    }
    f.engine.input().keyUp(lv::Key::Right);
    f.engine.step();
    // W A S D drive wherever the stick may: on the field and on the upgrade sheet.
    if (const GameObject* stick = f.named("Joystick")) {
        f.engine.input().keyDown(lv::Key::D);
        f.engine.step();
        f.engine.step();
        EXPECT_EQ(glm::length(stick->getComponent<Joystick>()->direction) > 0,
                  drives || state == "Level with Canvas/UpgradePanel")
            << "D";
        f.engine.input().keyUp(lv::Key::D);
        f.engine.step();
    }

    // Enter presses the focused button and no other.
    std::map<lv::Button*, int> clicks;
    for (const focus::Item& item : items)
        if (item.button) {
            item.button->onClick.removeAllListeners();
            item.button->onClick.addListener([&clicks, b = item.button] { ++clicks[b]; });
        }
    for (size_t i = 0; i < items.size(); ++i) {
        const std::optional<focus::Item> at = focus::current(f.engine);
        ASSERT_TRUE(at);
        if (at->button) {
            stroke(f, lv::Key::Enter);
            EXPECT_EQ(clicks[at->button], 1) << at->name();
            int all = 0;
            for (const auto& [b, n] : clicks)
                all += n;
            EXPECT_EQ(all, 1) << "Enter on " << at->name();
            clicks.clear();
        }
        stroke(f, lv::Key::Tab);
    }
}

void walkScene(lvtest::SceneFixture& f, const std::string& scene,
               std::map<std::string, std::vector<std::string>>& orders) {
    focus::enable(f.engine);
    f.frames(2);
    lv::immediate::beginLayout();
    f.engine.drawGui();
    std::vector<GameObject*> hidden;
    for (GameObject* o : f.engine.objects())
        if (!o->activeSelf() && o->getComponent<lv::RectTransform>()) hidden.push_back(o);
    checkState(f, scene, scene == "Level", orders);
    for (GameObject* o : hidden) {
        if (!o->getComponent<lv::Panel>()) continue;
        Shown shown(*o);
        checkState(f, scene + " with " + pathOf(*o), false, orders);
    }
}

} // namespace

TEST(Focus, TabWalksAndEnterPressesTheTopLayersControlsInEveryPanelOfEveryScene) {
    std::map<std::string, std::vector<std::string>> orders;
    {
        lvtest::SceneFixture f;
        scenes::registerScenes(f.engine.sceneList(), smallField());
        f.engine.loadScene(0);
        f.frames(3);
        walkScene(f, "Start", orders);
    }
    for (int index : {1, 2, 3}) {
        lvtest::SceneFixture f;
        f.boot(smallField(), index);
        walkScene(f, f.engine.activeScene().name, orders);
    }
    using Names = std::vector<std::string>;
    const std::map<std::string, Names> expected = {
        {"Start", {"Play", "Privacy", "AdInspector"}},
        {"GoogleUmpScene", {"Agree", "Decline"}},
        {"Level", {"Reset"}}, // the field's immediate-mode control; the stick drives
        {"Level with Canvas/ErasePanel", {"Erase", "Cancel"}},
        {"Level with Canvas/ExitPanel", {"YesExitGame", "ExitPopup"}},
        {"Level with Canvas/RetryPanel", {"Reload"}},
        {"Level with Canvas/UpgradePanel", {"active", "UpgradeAd"}}, // nothing to buy with no money
        {"Level with Canvas/WinPanel", {"Next", "SkinShop", "watchad"}},
        {"Level with Canvas/CommingSoonPanel", {}},
        {"Level with GoogleAdMobController/AdCanvas/rewadnonpop", {}}, // a notice takes every press
        {"Shop",
         {"buttion", "UpdateCoins", "NextLeve", "Tile0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10",
          "11", "back", "PlayGame", "increementMoney"}}, // each lock over its tile, not the tile
        {"Shop with Canvas/Pop3", {"Pop3", "buy", "close"}},
        {"Shop with Canvas/Pop10", {"spl17", "buy", "close"}},
    };
    for (const auto& [state, order] : expected) {
        ASSERT_TRUE(orders.count(state)) << state;
        EXPECT_EQ(orders[state], order) << state;
    }
    EXPECT_GE(orders.size(), 25u) << "every panel of every scene";
}
