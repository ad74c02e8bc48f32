// UI model (suite Ui), render model (suite Render), the event stream and vibration (suite Events).
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/core.h"
#include "platform/core/events.h"
#include "platform/device/vibration.h"
#include "platform/render/gl/ui_renderer.h"
#include "platform/render/render.h"
#include "platform/ui/immediate.h"
#include "platform/ui/ui.h"

using lv::Button;
using lv::Engine;
using lv::GameObject;
using lv::Image;
using lv::Material;
using lv::Renderer;
using lv::Slider;
using lv::Texture;
using lv::UiEvent;
using lv::UiFloatEvent;
using lv::Vec2;
using lv::Vec3;
using lv::Vec4;
using Json = nlohmann::ordered_json;
namespace ui = lv::ui;
namespace Resources = lv::Resources;
namespace Vibration = lv::Vibration;

namespace {

// Shared by every listener below and not tied to an engine, so it outlives a test. The fixture
// empties it before each test, and tests with several phases clear it in between.
std::vector<std::string> calls;

class Target : public lv::Behaviour<Target> {
public:
    std::string label = "t";
    void act() { calls.push_back(label + ".act"); }
    // The value is logged as whole tenths, 0.5 as "5", which keeps float formatting out of the
    // comparisons.
    void take(float v) { calls.push_back(fmt::format("{}.take {}", label, static_cast<int>(v * 10))); }
};

struct Ui : ::testing::Test {
    Engine engine;
    void SetUp() override { calls.clear(); }
};

} // namespace

// ---------------------------------------------------------------- UI

TEST_F(Ui, EventsRunTheirListenersInOrderAndSkipOnesBoundToADestroyedComponent) {
    GameObject& a = engine.createObject("A");
    Target& ta = a.addComponent<Target>();
    ta.label = "a";
    Target& tb = engine.createObject("B").addComponent<Target>();
    tb.label = "b";
    UiEvent e;
    // A bound listener is tied to the life of its component, while a plain one stays until it is
    // removed.
    e.bind(ta, &Target::act);
    e.addListener([] { calls.push_back("plain"); });
    e.bind(tb, &Target::act);
    EXPECT_EQ(e.listenerCount(), 3);
    e.invoke();
    EXPECT_EQ(calls, (std::vector<std::string>{"a.act", "plain", "b.act"}));

    calls.clear();
    // Only marks the object. It goes at the end of the next step, so the invoke right after this
    // still reaches its listener.
    engine.destroy(a);
    e.invoke();
    EXPECT_EQ(calls, (std::vector<std::string>{"a.act", "plain", "b.act"})) << "alive until the frame's end";
    engine.step();
    calls.clear();
    e.invoke();
    EXPECT_EQ(calls, (std::vector<std::string>{"plain", "b.act"}));

    // Destroying the component while its object lives on must silence the listener just as
    // destroying the whole object does.
    engine.destroy(tb); // the component alone
    engine.step();
    calls.clear();
    e.invoke();
    EXPECT_EQ(calls, std::vector<std::string>{"plain"});
    e.removeAllListeners();
    EXPECT_EQ(e.listenerCount(), 0);
    // Invoking an event with no listeners is allowed.
    e.invoke();
}

TEST_F(Ui, FloatEventsPassTheirValueAndSkipDestroyedTargets) {
    Target& t = engine.createObject("T").addComponent<Target>();
    UiFloatEvent e;
    e.bind(t, &Target::take);
    e.addListener([](float v) { calls.push_back(fmt::format("plain {}", static_cast<int>(v * 10))); });
    e.invoke(0.5f);
    EXPECT_EQ(calls, (std::vector<std::string>{"t.take 5", "plain 5"}));
    // The same rule as for events without a value: after the step only the plain listener is left
    // to hear the call.
    engine.destroy(t);
    engine.step();
    calls.clear();
    e.invoke(0.3f);
    EXPECT_EQ(calls, std::vector<std::string>{"plain 3"});
}

TEST_F(Ui, AListenerAddedDuringAnInvokeRunsFromTheNextOne) {
    UiEvent e;
    e.addListener([&] {
        calls.push_back("first");
        // Adds to the list that is being walked. The new listener must neither run in this round
        // nor disturb the walk.
        e.addListener([] { calls.push_back("added"); });
    });
    e.invoke();
    EXPECT_EQ(calls, std::vector<std::string>{"first"});
    calls.clear();
    e.invoke();
    // The second invoke adds yet another listener, which again waits for the next round, so
    // "added" appears once and not twice.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "added"}));
}

TEST_F(Ui, ACopiedButtonCallsTheCopyOfItsTarget) {
    GameObject& tmpl = engine.createObject("Panel");
    Target& t = tmpl.addComponent<Target>();
    t.label = "original";
    GameObject& child = engine.createObject("Button", &tmpl);
    Button& b = child.addComponent<Button>();
    // A target inside the tree that is copied below, so the copied button must call the copy's
    // component.
    b.onClick.bind(t, &Target::act);
    // A target outside the tree. It has no copy, so both buttons go on calling this same
    // component, which keeps its default label "t".
    b.onClick.bind(*engine.createObject("Outside").addComponent<Target>().gameObject().getComponent<Target>(),
                   &Target::act);

    GameObject& copy = engine.instantiate(tmpl);
    // Relabelled after copying, so the log tells the copy's target from the original's.
    copy.getComponent<Target>()->label = "copy";
    Button* cb = copy.transform().child(0)->gameObject().getComponent<Button>();
    ASSERT_NE(cb, nullptr);
    EXPECT_TRUE(cb->click());
    EXPECT_EQ(calls, (std::vector<std::string>{"copy.act", "t.act"}))
        << "handles into the copied tree follow it";
    calls.clear();
    // Copying must leave the original's bindings as they were.
    EXPECT_TRUE(b.click());
    EXPECT_EQ(calls, (std::vector<std::string>{"original.act", "t.act"}));
}

TEST_F(Ui, SliderClampsItsValueOnSetAndWhenItsBoundsChange) {
    Slider& s = engine.createObject("Slider").addComponent<Slider>();
    std::vector<float> changes;
    s.onValueChanged.addListener([&](float v) { changes.push_back(v); });
    s.setMaxValue(10);
    EXPECT_TRUE(changes.empty()) << "0 stays 0";
    s.setValue(12);
    EXPECT_EQ(s.value(), 10);
    // The value is already 10 after the clamp, so setting it again reports no change.
    s.setValue(10);
    s.setValue(-3);
    EXPECT_EQ(s.value(), 0);
    s.setValue(7);
    EXPECT_FLOAT_EQ(s.normalizedValue(), 0.7f);
    s.setMaxValue(5);
    EXPECT_EQ(s.value(), 5) << "a lower maximum pulls the value down";
    EXPECT_EQ(s.maxValue(), 5);
    // A minimum above the current maximum of 5 lifts the maximum with it, and the value follows to
    // 6.
    s.setMinValue(6);
    EXPECT_EQ(s.minValue(), 6);
    EXPECT_EQ(s.maxValue(), 6) << "the maximum never goes below the minimum";
    EXPECT_EQ(s.value(), 6);
    // Minimum and maximum are both 6, so the usual division would be 0 / 0. The answer must be 0
    // instead.
    EXPECT_EQ(s.normalizedValue(), 0) << "an empty range";
    // The opposite case: a maximum below the minimum pulls the minimum down. The bound set last
    // wins.
    s.setMaxValue(1);
    EXPECT_EQ(s.minValue(), 1);
    EXPECT_EQ(s.value(), 1);
    // One entry per real change, already clamped: 12 is reported as 10 and -3 as 0. Changes forced
    // by moving a bound are reported too, as the 5, 6 and 1 show.
    EXPECT_EQ(changes, (std::vector<float>{10, 0, 7, 5, 6, 1}));
}

TEST_F(Ui, ImageFillIsClampedToZeroToOne) {
    Image& i = engine.createObject("Fill").addComponent<Image>();
    EXPECT_EQ(i.fillAmount(), 1);
    i.setFillAmount(0.25f);
    EXPECT_EQ(i.fillAmount(), 0.25f);
    i.setFillAmount(2);
    EXPECT_EQ(i.fillAmount(), 1);
    i.setFillAmount(-1);
    EXPECT_EQ(i.fillAmount(), 0);
    i.setFillAmount(0.5f);
    // NaN compares false with both bounds, so a plain clamp would let it through; it needs a case
    // of its own.
    i.setFillAmount(std::nanf("")); // a countdown of no length: 0 / 0
    EXPECT_EQ(i.fillAmount(), 0);
}

TEST_F(Ui, ButtonClickRespectsInteractableActiveAndEnabled) {
    GameObject& panel = engine.createObject("Panel");
    GameObject& o = engine.createObject("Button", &panel);
    Button& b = o.addComponent<Button>();
    int clicks = 0;
    b.onClick.addListener([&] { ++clicks; });
    EXPECT_TRUE(b.click());
    b.interactable = false;
    EXPECT_FALSE(b.click());
    b.interactable = true;
    // The button's own flags are untouched here; what counts is whether it is active through all
    // of its parents.
    panel.setActive(false);
    EXPECT_FALSE(b.click()) << "a hidden parent hides the button";
    panel.setActive(true);
    b.setEnabled(false);
    EXPECT_FALSE(b.click());
    b.setEnabled(true);
    EXPECT_TRUE(b.click());
    // Of the five clicks only the first and last ran the listener. A refused click returns false
    // and calls nobody.
    EXPECT_EQ(clicks, 2);
}

TEST_F(Ui, ButtonAtFindsTheLastMadeActiveInteractableButtonUnderThePoint) {
    GameObject& canvas = engine.createObject("Canvas");
    // Centred on (100, 100) and 200 by 100 in size, so it covers x 0 to 200 and y 50 to 150. The
    // one in front covers x 125 to 175 and y 75 to 125, wholly inside it.
    GameObject& back = ui::createElement("Back", &canvas.transform(), {100, 100}, {200, 100});
    Button& backButton = back.addComponent<Button>();
    GameObject& front = ui::createElement("Front", &canvas.transform(), {150, 100}, {50, 50});
    Button& frontButton = front.addComponent<Button>();
    EXPECT_EQ(back.getComponent<lv::RectTransform>()->sizeDelta, Vec2(200, 100));
    EXPECT_EQ(back.transform().position(), Vec3(100, 100, 0));

    EXPECT_EQ(ui::buttonAt({150, 100}), &frontButton);
    EXPECT_EQ(ui::buttonAt({10, 60}), &backButton) << "edges count: x from 0 to 200, y from 50 to 150";
    EXPECT_EQ(ui::buttonAt({100, 151}), nullptr);
    EXPECT_EQ(ui::buttonAt({-1, 100}), nullptr);
    // A button that cannot be pressed does not block the one behind it, and neither does a hidden
    // or a destroyed one.
    frontButton.interactable = false;
    EXPECT_EQ(ui::buttonAt({150, 100}), &backButton);
    frontButton.interactable = true;
    front.setActive(false);
    EXPECT_EQ(ui::buttonAt({150, 100}), &backButton);
    front.setActive(true);
    engine.destroy(front);
    engine.step();
    EXPECT_EQ(ui::buttonAt({150, 100}), &backButton);

    // The pivot and the scale place the rectangle.
    lv::RectTransform& r = *back.getComponent<lv::RectTransform>();
    // With the pivot in the corner the position (100, 100) is the rectangle's low corner, so it
    // now covers x 100 to 300 and y 100 to 200.
    r.pivot = {0, 0};
    EXPECT_TRUE(ui::contains(backButton, {299, 199}));
    EXPECT_FALSE(ui::contains(backButton, {99, 120}));
    // The parent's scale halves both the position and the size: x 50 to 150, y 50 to 100.
    canvas.transform().setLocalScale({0.5f, 0.5f, 1});
    EXPECT_EQ(back.transform().position(), Vec3(50, 50, 0));
    EXPECT_TRUE(ui::contains(backButton, {149, 99}));
    EXPECT_FALSE(ui::contains(backButton, {151, 99}));
    // A mirrored element (negative scale) covers the mirror image about its pivot.
    canvas.transform().setLocalScale({-1, 1, 1});
    // The width now runs towards negative x, covering -300 to -100. The edges come out in reverse
    // order, so a test that took the first as the lower one would find no point inside.
    EXPECT_EQ(back.transform().position(), Vec3(-100, 100, 0));
    EXPECT_TRUE(ui::contains(backButton, {-250, 120}));
    EXPECT_FALSE(ui::contains(backButton, {-50, 120}));
    // An object without a rectangle contains no point, not even its own position.
    Target& noRect = engine.createObject("NoRect").addComponent<Target>();
    EXPECT_FALSE(ui::contains(noRect, {0, 0}));
}

TEST_F(Ui, ButtonAtLooksInTheCurrentEngine) {
    Button& b = ui::createElement("B", nullptr, {0, 0}, {10, 10}).addComponent<Button>();
    EXPECT_EQ(ui::buttonAt({0, 0}), &b);
    {
        Engine other;
        // The newer engine is current and has no buttons. The lookup returns to the first engine
        // once this scope ends.
        EXPECT_EQ(ui::buttonAt({0, 0}), nullptr);
    }
    EXPECT_EQ(ui::buttonAt({0, 0}), &b);
}

namespace {

// Two immediate-mode controls, the second laid over the first's right half.
class TwoControls : public lv::Behaviour<TwoControls> {
public:
    void onGUI() override {
        // The position here is a corner, not the centre: this one covers x 0 to 200 and the next
        // 100 to 300, both y 300 to 400. They overlap for x from 100 to 200.
        lv::immediate::button({0, 300}, {200, 100}, "Under");
        lv::immediate::button({100, 300}, {200, 100}, "Over");
    }
};

// A canvas with a button under a hidden modal panel and one made after the panel, a higher root with
// a button of its own, and the two immediate-mode controls.
struct Layered {
    explicit Layered(Engine& engine) {
        // The immediate-mode state is not part of the engine, so it is cleared before and after to
        // keep one test's controls out of the next.
        lv::immediate::reset();
        // Centred on half its size, so it covers exactly x 0 to 540 and y 0 to 960. The panel has
        // the same rectangle and thus covers the whole canvas.
        canvas = &ui::createElement("Canvas", nullptr, {270, 480}, {540, 960});
        back = &button("Back", canvas, {100, 100}, {1, 1, 0, 1});
        panel = &ui::createElement("Panel", &canvas->transform(), {270, 480}, {540, 960});
        panel->addComponent<Image>().color = {0, 0, 0, 0.6f};
        panel->addComponent<lv::Panel>().modal = true;
        ok = &button("Ok", panel, {270, 480}, {0, 1, 0, 1});
        // Starts hidden; the tests show it when they need it.
        panel->setActive(false);
        // In the same place as the panel's own button, but made after the panel. By creation order
        // alone it would be on top, so it shows that a modal panel outranks what was made later.
        late = &button("Late", canvas, {270, 480}, {1, 0, 0, 1});
        high = &ui::createElement("High", nullptr, {270, 800}, {540, 200});
        // Puts this root above the canvas and so above the canvas's modal panel too.
        high->addComponent<lv::Canvas>().sortOrder = 5;
        highButton = &button("HighButton", high, {270, 800}, {0, 0, 1, 1});
        engine.createObject("Gui").addComponent<TwoControls>();
        engine.step();
        lv::immediate::beginLayout();
        // Runs the two controls' onGUI once, so that they are known to the hit tests and the
        // renderer without a real frame being drawn.
        engine.drawGui();
    }
    ~Layered() { lv::immediate::reset(); }
    Button& button(const char* name, GameObject* parent, Vec2 at, Vec4 colour) {
        // 100 by 100 and centred on the given point. Each button has its own colour, by which the
        // draw order test finds its vertices.
        GameObject& o = ui::createElement(name, &parent->transform(), at, {100, 100});
        o.addComponent<Image>().color = colour;
        return o.addComponent<Button>();
    }
    // Plain pointers to objects that the engine owns; they are good only while that engine lives
    // and the objects are not destroyed.
    GameObject *canvas, *panel, *high;
    Button *back, *ok, *late, *highButton;
};

// Turns a hit into a short text so that the expectations fit in a table: a button gives its
// object's name, a control its label with a prefix.
std::string hitName(Vec2 p) {
    const ui::Hit hit = ui::hitAt(p);
    switch (hit.kind) {
    case ui::Hit::Kind::Button:
        return hit.button->gameObject().name;
    case ui::Hit::Kind::Control:
        return "control " + hit.label;
    case ui::Hit::Kind::Modal:
        return "modal";
    case ui::Hit::Kind::TopLayer:
        return "top";
    case ui::Hit::Kind::None:
        break;
    }
    return "none";
}

} // namespace

TEST_F(Ui, OneHitTestFromTheTopAndAShownModalPanelTakesEveryPressBeneathIt) {
    Layered l(engine);
    struct Case {
        Vec2 at;
        const char* hidden; // the panel hidden
        const char* shown;  // the panel shown
    };
    // Each point is tried twice, with the panel hidden and with it shown, so a row shows what the
    // panel changes there.
    const Case cases[] = {
        {{270, 480}, "Late", "Ok"},               // made after the panel, drawn under it
        {{100, 100}, "Back", "modal"},            // under the panel, off its controls
        {{150, 350}, "control Over", "modal"},    // the topmost control; under the panel
        {{50, 350}, "control Under", "modal"},    //
        {{270, 800}, "HighButton", "HighButton"}, // a higher root is over the panel
        {{500, 600}, "none", "modal"},            // the field
    };
    for (const Case& c : cases)
        EXPECT_EQ(hitName(c.at), c.hidden) << c.at.x << ", " << c.at.y;
    // From bottom to top. While hidden, the panel does not appear at all.
    EXPECT_EQ(ui::strata(engine), (std::vector<GameObject*>{l.canvas, l.high}));
    EXPECT_EQ(ui::coveredBy(l.back->gameObject()), "");
    EXPECT_EQ(ui::controlsCoveredBy(), "");

    l.panel->setActive(true);
    for (const Case& c : cases)
        EXPECT_EQ(hitName(c.at), c.shown) << c.at.x << ", " << c.at.y;
    // Once shown, the modal panel forms a layer of its own between its root and the higher one.
    EXPECT_EQ(ui::strata(engine), (std::vector<GameObject*>{l.canvas, l.panel, l.high}));
    EXPECT_EQ(ui::coveredBy(l.back->gameObject()), "the panel \"Panel\"");
    EXPECT_EQ(ui::coveredBy(l.late->gameObject()), "the panel \"Panel\"");
    EXPECT_EQ(ui::coveredBy(l.ok->gameObject()), "");
    EXPECT_EQ(ui::coveredBy(l.highButton->gameObject()), "");
    EXPECT_EQ(ui::controlsCoveredBy(), "the panel \"Panel\"");
    // The button lookup follows the same rule as the hit test: what lies beneath the modal panel
    // cannot be found.
    EXPECT_EQ(ui::buttonAt({100, 100}), nullptr);

    // A panel that is not modal is one more object of its root.
    l.panel->getComponent<lv::Panel>()->modal = false;
    // The panel is still shown here, only no longer modal. Creation order decides again, so the
    // button made later wins over the panel's own.
    EXPECT_EQ(hitName({270, 480}), "Late");
    // The panel's dimming image still lies over this point, but without the modal flag it does not
    // stop the press.
    EXPECT_EQ(hitName({100, 100}), "Back");
    EXPECT_EQ(hitName({150, 350}), "control Over");
    EXPECT_EQ(ui::strata(engine), (std::vector<GameObject*>{l.canvas, l.high}));
}

// What is hit first is drawn last: the immediate-mode controls under every root, a shown modal panel
// over the rest of its root (what was made after it included), a higher root over the panel.
TEST_F(Ui, AShownModalPanelDrawsOverItsRootAndTheImmediateModeControls) {
    Layered l(engine);
    l.panel->setActive(true);
    lv::gl::UiRenderer r;
    // Only the layout is run. The vertices are listed in drawing order, so comparing indices tells
    // what is drawn over what.
    r.layout(engine);
    // Index of the first vertex of that colour, or -1 if nothing with it was laid out.
    const auto first = [&](Vec4 colour) {
        const auto& v = r.vertices();
        for (size_t i = 0; i < v.size(); ++i)
            if (v[i].color == colour) return static_cast<int>(i);
        return -1;
    };
    const int late = first({1, 0, 0, 1}), dim = first({0, 0, 0, 0.6f}), ok = first({0, 1, 0, 1}),
              high = first({0, 0, 1, 1});
    // A missing colour gives -1, which would pass as "drawn earlier", so the lowest link has to be
    // checked. The later ones are covered by the chain of comparisons, each having to exceed the
    // one before.
    ASSERT_GE(late, 0);
    ASSERT_GE(dim, 0);
    // The first control's corner is at (0, 300) and its shadow starts 4 units lower in y. Finding
    // it at the very front shows that the controls are drawn beneath every root.
    EXPECT_EQ(r.vertices().front().position, Vec2(0, 296)) << "first the shadow of the first control";
    EXPECT_LT(late, dim);
    EXPECT_LT(dim, ok);
    EXPECT_LT(ok, high);
}

// ---------------------------------------------------------------- render

namespace {
struct Render : ::testing::Test {
    Engine engine;
    // Resources are kept outside the engine, so without this a material or texture added by one
    // test would still be found by the next.
    void TearDown() override { Resources::clear(); }
};
} // namespace

TEST_F(Render, MaterialMakesAnOwnInstanceOnceAndLeavesTheSharedOneAlone) {
    auto shared = std::make_shared<Material>("Grass", "Field");
    shared->setColor({0, 1, 0, 1});
    GameObject& a = engine.createObject("A");
    Renderer& ra = a.addComponent<Renderer>();
    ra.setSharedMaterial(shared);
    Renderer& rb = engine.createObject("B").addComponent<Renderer>();
    rb.setSharedMaterial(shared);
    // Has to be asked before material() is called, since that call makes the instance.
    EXPECT_FALSE(ra.hasOwnMaterial());

    // The first call copies the shared material, adds a suffix to the name and makes the renderer
    // draw with the copy. Later calls return that same copy.
    Material& own = ra.material();
    EXPECT_TRUE(ra.hasOwnMaterial());
    EXPECT_EQ(&ra.material(), &own) << "made once";
    EXPECT_EQ(own.name, "Grass (Instance)");
    EXPECT_EQ(own.shader, "Field");
    EXPECT_EQ(own.color(), Vec4(0, 1, 0, 1));
    own.setColor({1, 0, 0, 1});
    EXPECT_EQ(shared->color(), Vec4(0, 1, 0, 1));
    // The other renderer still uses the shared material, so recolouring one object leaves its
    // neighbours alone.
    EXPECT_EQ(rb.sharedMaterial(), shared);
    EXPECT_EQ(ra.sharedMaterial().get(), &own) << "the renderer now draws with its instance";

    // Makes the renderer drop its instance, so the reference taken above must not be used after
    // this line.
    ra.setSharedMaterial(shared);
    EXPECT_FALSE(ra.hasOwnMaterial());
    // Asking again makes a new instance; the shared material itself is never handed out for
    // editing.
    EXPECT_NE(&ra.material(), shared.get());

    Renderer& empty = engine.createObject("Empty").addComponent<Renderer>();
    EXPECT_EQ(empty.sharedMaterial(), nullptr);
    // With nothing to copy, the instance is made from a default material, whose name is
    // "Material".
    EXPECT_EQ(empty.material().name, "Material (Instance)");
}

TEST_F(Render, ACopiedObjectWithAnOwnInstanceGetsItsOwnCopyAndOtherwiseShares) {
    auto shared = std::make_shared<Material>("Box");
    GameObject& t = engine.createObject("Template");
    Renderer& r = t.addComponent<Renderer>();
    r.setSharedMaterial(shared);
    GameObject& plain = engine.instantiate(t);
    EXPECT_EQ(plain.getComponent<Renderer>()->sharedMaterial(), shared);

    // The call to material() gives the template an instance of its own, which changes what copying
    // it does from here on.
    r.material().setFloat("_Glow", 2);
    GameObject& copy = engine.instantiate(t);
    Renderer& rc = *copy.getComponent<Renderer>();
    // Checked before rc.material() is called, as that would create an instance and make the check
    // pass whatever the copy had done.
    EXPECT_TRUE(rc.hasOwnMaterial());
    EXPECT_NE(&rc.material(), &r.material());
    EXPECT_EQ(rc.material().getFloat("_Glow"), 2);
    EXPECT_EQ(rc.material().name, "Box (Instance)") << "no second suffix";
    // Changing the copy must not reach the template, which still has to read 2 below.
    rc.material().setFloat("_Glow", 5);
    EXPECT_EQ(r.material().getFloat("_Glow"), 2);
}

TEST_F(Render, CopyPropertiesFromTakesShaderAndPropertiesAndKeepsTheName) {
    auto tex = std::make_shared<Texture>("grass", 4, 4);
    Material from("Green", "Field");
    from.setColor("_Tint", {0.1f, 0.2f, 0.3f, 1});
    from.setFloat("_Cutoff", 0.5f);
    from.setTexture("_MainTex", tex);
    from.setTextureOffset("_MainTex", {0.25f, 0});
    Material to("Box Mat", "Standard");
    // A property the source lacks. It must be gone after the copy, so the target's properties are
    // replaced and not merged.
    to.setFloat("_Old", 1);
    to.copyPropertiesFrom(from);
    EXPECT_EQ(to.name, "Box Mat");
    EXPECT_EQ(to.shader, "Field");
    EXPECT_EQ(to.color("_Tint"), Vec4(0.1f, 0.2f, 0.3f, 1));
    EXPECT_EQ(to.getFloat("_Cutoff"), 0.5f);
    // Set by name above and read without one here: the default texture property is "_MainTex".
    EXPECT_EQ(to.texture(), tex);
    EXPECT_EQ(to.textureOffset("_MainTex"), Vec2(0.25f, 0));
    EXPECT_FALSE(to.hasProperty("_Old")) << "every property is taken, none kept";
    // Copying onto itself must keep everything. Clearing the target before reading the source
    // would lose all the properties here.
    to.copyPropertiesFrom(to);
    EXPECT_EQ(to.getFloat("_Cutoff"), 0.5f);
    from.setFloat("_Cutoff", 0.9f);
    EXPECT_EQ(to.getFloat("_Cutoff"), 0.5f) << "copies are independent";
}

TEST_F(Render, MaterialPropertiesHaveDefaultsWhenMissing) {
    Material m;
    EXPECT_EQ(m.name, "Material");
    EXPECT_EQ(m.shader, "Standard");
    EXPECT_EQ(m.color(), Vec4(1, 1, 1, 1));
    EXPECT_EQ(m.getFloat("_X"), 0);
    EXPECT_EQ(m.texture("_NoGrassTex"), nullptr);
    EXPECT_EQ(m.textureOffset(), Vec2(0));
    // The colour was read a few lines up, so this also shows that reading a missing property
    // returns a default without storing it.
    EXPECT_FALSE(m.hasProperty("_Color"));
    m.setColor({1, 0, 0, 1});
    // Setting a colour without naming a property writes "_Color".
    EXPECT_TRUE(m.hasProperty("_Color"));
}

TEST_F(Render, ResourcesByPathAndATextureAtAMaterialPathReadsAsNoMaterial) {
    auto green = std::make_shared<Material>("Green");
    auto tex = std::make_shared<Texture>("Red", 2, 2);
    Resources::add("Grass Box/Green", green);
    Resources::add("Grass Box/Red", tex);
    EXPECT_EQ(Resources::loadMaterial("Grass Box/Green"), green);
    // Something is stored at this path, but of the other kind. A lookup of the wrong kind reads as
    // nothing found instead of failing.
    EXPECT_EQ(Resources::loadMaterial("Grass Box/Red"), nullptr);
    EXPECT_EQ(Resources::loadTexture("Grass Box/Red"), tex);
    EXPECT_EQ(Resources::loadTexture("Grass Box/Green"), nullptr);
    EXPECT_EQ(Resources::loadMaterial("Grass Box/Blue"), nullptr);
    EXPECT_EQ(Resources::loadMaterial("grass box/green"), nullptr) << "paths are exact";
    // Materials and textures share one set of paths, so adding a texture here also takes away the
    // material that was there.
    Resources::add("Grass Box/Green", tex); // replaced
    EXPECT_EQ(Resources::loadMaterial("Grass Box/Green"), nullptr);
    Resources::clear();
    EXPECT_EQ(Resources::loadTexture("Grass Box/Red"), nullptr);
}

TEST_F(Render, TexturesFillAndCountVersions) {
    // A width of 0 is raised to 1. With 3 rows and 4 bytes to a pixel that makes the 12 bytes
    // expected below.
    Texture t("mask", 0, 3);
    EXPECT_EQ(t.width(), 1) << "at least one pixel";
    EXPECT_EQ(t.height(), 3);
    EXPECT_EQ(t.pixels().size(), 12u);
    // Channels are clamped and rounded: 0.5 × 255 = 127.5 becomes 128, and an alpha of 2 becomes
    // 255.
    t.fill({1, 0.5f, 0, 2});
    // One fill counts as one change, so a reader can compare versions to see whether the pixels
    // are new.
    EXPECT_EQ(t.version, 1u);
    EXPECT_EQ(t.pixels()[0], 255);
    EXPECT_EQ(t.pixels()[1], 128);
    EXPECT_EQ(t.pixels()[2], 0);
    EXPECT_EQ(t.pixels()[3], 255);
    // The alpha of the third and last pixel, showing that the fill reached the end.
    EXPECT_EQ(t.pixels()[11], 255);
}

TEST_F(Render, MainCameraIsTheFirstActiveOne) {
    EXPECT_EQ(lv::Camera::main(), nullptr);
    GameObject& a = engine.createObject("A");
    lv::Camera& ca = a.addComponent<lv::Camera>();
    lv::Camera& cb = engine.createObject("B").addComponent<lv::Camera>();
    EXPECT_EQ(lv::Camera::main(), &ca);
    // Inactive cameras are passed over, so the next one in order takes its place.
    a.setActive(false);
    EXPECT_EQ(lv::Camera::main(), &cb);
}

// ---------------------------------------------------------------- the event stream and vibration

namespace {

struct Capture : lv::EventSink {
    std::mutex mutex;
    std::vector<Json> events;
    // An optional hook that a test sets to act from inside the sink's write.
    std::function<void(const Json&)> also;
    void write(const Json& event) override {
        {
            // Held only while the event is stored. The hook below may emit again and so re-enter
            // this function, and locking the same std::mutex twice on one thread would hang or
            // worse.
            std::lock_guard lock(mutex);
            events.push_back(event);
        }
        if (also) also(event);
    }
};

// Forwards every log line into the event stream, as a host does.
struct ForwardLog : lv::LogSink {
    void write(const lv::LogRecord& r) override {
        // Emits while the log is still inside its own write, which is the nesting that the
        // deadlock test needs.
        lv::Events::emit("log", {{"level", lv::logLevelName(r.level)}, {"text", r.text}});
    }
};

// Has no engine of its own. Tests that need a running clock make one, and without it events are
// stamped with frame 0 and time 0.
struct Events : ::testing::Test {
    std::shared_ptr<Capture> capture = std::make_shared<Capture>();
    void SetUp() override {
        lv::Events::addSink(capture);
        Vibration::clearHistory();
    }
    // Sinks are registered globally, so this one must be taken out again. Some tests have already
    // removed it by now, so removing a sink twice has to be harmless.
    void TearDown() override { lv::Events::removeSink(capture); }
};

} // namespace

TEST_F(Events, FieldsFollowKindFrameAndTimeInTheirOrder) {
    // The names are deliberately not in alphabetical order: the ordered JSON type keeps them as
    // inserted, and the text comparison below depends on that.
    lv::Events::emit("probe", Json{{"zeta", 1}, {"alpha", "two"}, {"mid", Json::array({3, 4})}});
    lv::Events::emit("bare");
    // Fields named like the stamp are dropped, while the others, here x, still get through.
    lv::Events::emit("stamped", Json{{"kind", "forged"}, {"frame", 99}, {"t", 9.5}, {"x", 1}});
    ASSERT_EQ(capture->events.size(), 3u);
    EXPECT_EQ(capture->events[0].dump(),
              R"({"kind":"probe","frame":0,"t":0.0,"zeta":1,"alpha":"two","mid":[3,4]})");
    EXPECT_EQ(capture->events[1].dump(), R"({"kind":"bare","frame":0,"t":0.0})");
    EXPECT_EQ(capture->events[2].dump(), R"({"kind":"stamped","frame":0,"t":0.0,"x":1})")
        << "fields cannot overwrite the stamp";
}

TEST_F(Events, EventsAreStampedWithTheRunningEnginesFrameAndScaledTime) {
    {
        Engine engine;
        engine.run(3);
        lv::Events::emit("a");
        lv::Time::setTimeScale(0.5f);
        // Six frames at half speed add 3/60 s to the 3/60 s before them. The frame count goes up
        // by the full six, to 9.
        engine.run(6);
        lv::Events::emit("b");
        {
            // While it lives the inner engine is the current one, so its event carries frame 1
            // from its own clock.
            Engine inner;
            inner.step();
            lv::Events::emit("inner");
        }
        lv::Events::emit("outer again");
    }
    // No engine is left, so the stamp falls back to zero rather than keeping the last frame.
    lv::Events::emit("after");
    ASSERT_EQ(capture->events.size(), 5u);
    EXPECT_EQ(capture->events[0]["frame"], 3);
    EXPECT_NEAR(capture->events[0]["t"].get<double>(), 3 / 60.0, 1e-12);
    EXPECT_EQ(capture->events[1]["frame"], 9);
    EXPECT_NEAR(capture->events[1]["t"].get<double>(), 6 / 60.0, 1e-12);
    EXPECT_EQ(capture->events[2]["frame"], 1);
    EXPECT_EQ(capture->events[3]["frame"], 9) << "the outer engine's clock once the inner one is gone";
    EXPECT_EQ(capture->events[4]["frame"], 0);
    EXPECT_EQ(capture->events[4]["t"], 0.0);
}

TEST_F(Events, EventsAndLogLinesAgreeOnTheStamp) {
    Engine engine;
    engine.run(4);
    lv::LogCapture log;
    lv::Log::info("hello");
    lv::Events::emit("e");
    ASSERT_EQ(log.records().size(), 1u);
    // The two stamps must be equal so that log lines and events can be matched up afterwards.
    EXPECT_EQ(capture->events.back()["frame"], log.records()[0].frame);
    EXPECT_EQ(capture->events.back()["t"], log.records()[0].time);
}

TEST_F(Events, SinksComeAndGoAndActiveSaysWhetherAnyListens) {
    EXPECT_TRUE(lv::Events::active());
    auto second = std::make_shared<Capture>();
    lv::Events::addSink(second);
    lv::Events::emit("both");
    lv::Events::removeSink(second);
    lv::Events::emit("first only");
    // It heard only the event sent between being added and being removed.
    EXPECT_EQ(second->events.size(), 1u);
    EXPECT_EQ(capture->events.size(), 2u);
    lv::Events::removeSink(capture);
    EXPECT_FALSE(lv::Events::active());
    // Emitting with no sink left is allowed and does nothing visible.
    lv::Events::emit("nobody");
    EXPECT_EQ(capture->events.size(), 2u);
}

TEST_F(Events, JsonLinesSinkWritesOneFlushedLinePerEvent) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    auto sink = std::make_shared<lv::JsonLinesEventSink>(f);
    lv::Events::addSink(sink);
    lv::Events::emit("scene", {{"name", "Level"}});
    // The text holds a newline and quotes. JSON escapes them, so the event still takes up a single
    // line and the file has two lines in all.
    lv::Events::emit("text", {{"s", "é\n\"q\""}});
    lv::Events::removeSink(sink);
    std::rewind(f);
    char buf[256];
    std::vector<std::string> lines;
    // Takes at most 255 characters at a time, so a longer line would come out as two entries and
    // upset the count.
    while (std::fgets(buf, sizeof buf, f))
        lines.emplace_back(buf);
    // The test closes the file itself, after the sink has left the stream, so no further event can
    // be written to it.
    std::fclose(f);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "{\"kind\":\"scene\",\"frame\":0,\"t\":0.0,\"name\":\"Level\"}\n");
    EXPECT_EQ(Json::parse(lines[1])["s"], "é\n\"q\"");
}

TEST_F(Events, LogLinesForwardedIntoTheStreamDoNotDeadlock) {
    // The log calls its sinks under its lock; the stream's stamp must not need that lock again.
    lv::Engine engine;
    engine.run(2);
    auto forward = std::make_shared<ForwardLog>();
    lv::Log::addSink(forward);
    lv::Log::info("plain line");
    lv::Log::removeSink(forward);
    // Exactly one event: forwarding must not lead to further log lines that would be forwarded in
    // turn.
    ASSERT_EQ(capture->events.size(), 1u);
    EXPECT_EQ(capture->events[0].dump(),
              R"({"kind":"log","frame":2,"t":0.03333333333333333,"level":"info","text":"plain line"})");
}

TEST_F(Events, ASinkMayEmitFromInsideItsWrite) {
    int depth = 0;
    capture->also = [&](const Json& e) {
        // The kind is tested first, so the nested event does not emit again and the depth counter
        // guards against any repeat.
        if (e["kind"] == "first" && depth++ == 0) lv::Events::emit("nested");
    };
    lv::Events::emit("first");
    lv::Events::emit("second");
    // The hook refers to a local of this test while the sink belongs to the fixture, so it is
    // cleared before the local goes.
    capture->also = nullptr;
    std::vector<std::string> kinds;
    for (auto& e : capture->events)
        kinds.push_back(e["kind"].get<std::string>());
    // The nested event comes right after the one that caused it, because the sink stores an event
    // before it runs the hook.
    EXPECT_EQ(kinds, (std::vector<std::string>{"first", "nested", "second"}));
}

TEST_F(Events, ASinkMayRemoveItselfWhileWriting) {
    auto other = std::make_shared<Capture>();
    lv::Events::addSink(other);
    // Changes the set of sinks while an event is being delivered. The fixture's own pointer keeps
    // this sink alive until its write returns.
    capture->also = [&](const Json&) { lv::Events::removeSink(capture); };
    lv::Events::emit("one");
    lv::Events::emit("two");
    lv::Events::removeSink(other);
    EXPECT_EQ(capture->events.size(), 1u);
    // The second sink must not miss the first event just because the one before it left during
    // delivery.
    EXPECT_EQ(other->events.size(), 2u) << "the sinks listening when the event was sent all hear it";
}

TEST_F(Events, VibrationRecordsEveryCallAndSendsAnEvent) {
    Engine engine;
    engine.run(2);
    Vibration::vibrate(15);
    // Both values are out of range: the length is raised to 0 and the amplitude cut to 255. The
    // call is still recorded rather than dropped.
    Vibration::vibrate(-4, 300, true);
    // An explicit 0 becomes 1, the smallest amplitude. It is not taken as a request for the
    // default.
    Vibration::vibrate(30, 0);
    const auto& h = Vibration::history();
    ASSERT_EQ(h.size(), 3u);
    EXPECT_EQ(h[0].milliseconds, 15);
    // The default lies outside 1 to 255, as the -1 in the event below shows, so it has to pass the
    // range limit unchanged.
    EXPECT_EQ(h[0].amplitude, Vibration::DefaultAmplitude);
    EXPECT_FALSE(h[0].cancel);
    // The record is stamped with the engine's frame, the same one that its event carries.
    EXPECT_EQ(h[0].frame, 2);
    EXPECT_EQ(h[1].milliseconds, 0) << "no negative lengths";
    EXPECT_EQ(h[1].amplitude, 255);
    EXPECT_TRUE(h[1].cancel);
    EXPECT_EQ(h[2].amplitude, 1) << "amplitudes are 1..255 or the default";
    ASSERT_EQ(capture->events.size(), 3u);
    EXPECT_EQ(
        capture->events[0].dump(),
        R"({"kind":"vibrate","frame":2,"t":0.03333333333333333,"ms":15,"amplitude":-1,"cancel":false})");
    Vibration::clearHistory();
    EXPECT_TRUE(Vibration::history().empty());
}
