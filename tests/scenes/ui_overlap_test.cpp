// No visible text or control of any scene overlaps another, in every state of every scene, in portrait
// and in landscape (suite UiOverlap). The walk shows, one at a time, every UI element a scene holds
// hidden (its panels, pop-ups, notices, prompts), and a full-screen ad over each scene.
#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/render/gl/font.h"
#include "platform/render/gl/ui_renderer.h"
#include "platform/sdk/ads/ads.h"
#include "platform/sdk/ads/overlay.h"
#include "platform/ui/immediate.h"
#include "platform/ui/ui.h"
#include "tests/support/scene_fixture.h"
#include "tests/support/small_field.h"

using namespace game;

namespace {

namespace ads = lv::sdk::ads;
using lv::GameObject;
using lv::Vec2;

struct Box {
    Vec2 lo, hi;
    bool empty() const { return hi.x - lo.x <= 1 || hi.y - lo.y <= 1; } // touching edges do not count
    Box meet(const Box& o) const { return {glm::max(lo, o.lo), glm::min(hi, o.hi)}; }
    bool holds(const Box& o) const {
        return lo.x <= o.lo.x + 0.5f && lo.y <= o.lo.y + 0.5f && hi.x >= o.hi.x - 0.5f &&
               hi.y >= o.hi.y - 0.5f;
    }
};

// What is drawn, in drawing order: the texts (by their ink), the controls and the cards (images
// that hold other elements) that must not overlap, and the opaque surfaces that hide what lies under
// them.
struct Item {
    std::string name;
    Box box;
    size_t order = 0;
    const GameObject* object = nullptr; // null for the immediate-mode controls and the ads' pieces
    int piece = -1;                     // the ads' piece it lies on (a banner's label), or -1
    int pieceIndex = -1;
};

struct Scan {
    std::vector<Item> items, covers;
    size_t order = 0;
    std::shared_ptr<lv::gl::UiRenderer> ink = std::make_shared<lv::gl::UiRenderer>(); // measures text
};

Box rectOf(const GameObject& o) {
    const auto* rect = o.getComponent<lv::RectTransform>();
    const lv::Vec3 scale = o.transform().lossyScale();
    const Vec2 size = rect->sizeDelta * Vec2(std::abs(scale.x), std::abs(scale.y));
    const Vec2 lo = Vec2(o.transform().position()) - rect->pivot * size;
    return {lo, lo + size};
}

std::string pathOf(const GameObject& o) {
    std::string path = o.name;
    for (const lv::Transform* t = o.transform().parent(); t; t = t->parent())
        path = t->gameObject().name + "/" + path;
    return path;
}

// The ink of a text: the box round its glyphs' quads.
bool inkOf(Scan& scan, const std::string& text, Box area, float fontSize, int align, float scale, Box& out) {
    lv::gl::UiRenderer& r = *scan.ink;
    r.clear();
    r.addText(text, area.lo, area.hi - area.lo, fontSize, align, {1, 1, 1, 1}, false, scale);
    if (r.vertices().empty()) return false;
    out = {Vec2(1e9f), Vec2(-1e9f)};
    for (const auto& v : r.vertices()) {
        out.lo = glm::min(out.lo, v.position);
        out.hi = glm::max(out.hi, v.position);
    }
    // The quads carry the distance field's margin round each glyph.
    const float margin = lv::gl::font::Spread * fontSize * scale / lv::gl::font::BakeEm;
    out.lo += Vec2(margin);
    out.hi -= Vec2(margin);
    return true;
}

void scanObject(Scan& scan, const GameObject& o, bool stratum, Vec2 screen) {
    if (!o.activeInHierarchy() || (!stratum && lv::ui::isModal(o))) return;
    if (!o.getComponent<lv::RectTransform>()) return;
    const size_t order = scan.order++;
    const Box box = rectOf(o);
    const auto add = [&](const char* kind, Box b) {
        scan.items.push_back({pathOf(o) + " (" + kind + ")", b, order, &o});
    };
    if (const auto* text = o.getComponent<lv::Text>(); text && text->isActiveAndEnabled()) {
        Box ink;
        if (inkOf(scan, text->text, box, text->fontSize, static_cast<int>(text->align),
                  std::abs(o.transform().lossyScale().y), ink))
            add("text", ink);
    }
    const auto* button = o.getComponent<lv::Button>();
    const auto* slider = o.getComponent<lv::Slider>();
    if ((button && button->isActiveAndEnabled()) || (slider && slider->isActiveAndEnabled()))
        add("control", box);
    if (const auto* image = o.getComponent<lv::Image>(); image && image->isActiveAndEnabled()) {
        const bool wholeScreen = box.lo.x <= 0.5f && box.lo.y <= 0.5f && box.hi.x >= screen.x - 0.5f &&
                                 box.hi.y >= screen.y - 0.5f;
        if (!wholeScreen && !button && !o.transform().children().empty()) add("card", box);
        // A surface (a card, a panel) hides what lies under it; a control over a label does not.
        const bool surface = !button || o.getComponent<lv::Panel>();
        if (surface && image->color.w >= 1 && (!image->filled || image->fillAmount() >= 1))
            scan.covers.push_back({pathOf(o), box, order, &o});
    }
    for (const lv::Transform* child : o.transform().children())
        scanObject(scan, child->gameObject(), false, screen);
}

Scan scanScreen(lv::Engine& engine) {
    Scan scan;
    const Vec2 screen(static_cast<float>(engine.screenWidth()), static_cast<float>(engine.screenHeight()));
    for (const lv::immediate::Control& c : lv::immediate::controls())
        scan.items.push_back(
            {"immediate control \"" + c.label + "\"", {c.position, c.position + c.size}, scan.order++});
    for (GameObject* stratum : lv::ui::strata(engine))
        scanObject(scan, *stratum, true, screen);
    using Piece = ads::overlay::Piece;
    const std::vector<Piece> pieces = ads::overlay::layout(engine.screenWidth(), engine.screenHeight());
    int holder = -1;
    for (int i = 0; i < static_cast<int>(pieces.size()); ++i) {
        const Piece& p = pieces[static_cast<size_t>(i)];
        Box box{p.min, p.min + p.size};
        const size_t order = scan.order++;
        const std::string name = fmt::format("ad piece {} \"{}\"", i, p.text);
        if (p.kind == Piece::Kind::Text) {
            Box ink;
            if (inkOf(scan, p.text, box, p.fontSize, 1, 1, ink))
                scan.items.push_back({name + " (text)", ink, order, nullptr, holder, i});
            continue;
        }
        const bool wholeScreen = p.size.x >= screen.x - 0.5f && p.size.y >= screen.y - 0.5f;
        if (!wholeScreen) scan.items.push_back({name + " (control)", box, order, nullptr, -1, i});
        holder = wholeScreen ? -1 : i;
        if (p.colour.w >= 1) scan.covers.push_back({name, box, order});
    }
    return scan;
}

bool above(const GameObject* upper, const GameObject* lower) {
    if (!upper || !lower) return false;
    for (const lv::Transform* t = &lower->transform(); t; t = t->parent())
        if (&t->gameObject() == upper) return true;
    return false;
}

bool backdropOf(const GameObject* back, const GameObject* front) {
    if (!back || !front) return false;
    for (const lv::Transform* t = &back->transform(); t; t = t->parent())
        if (const auto* b = t->gameObject().getComponent<lv::Backdrop>();
            b && b->front && above(b->front.get(), front))
            return true;
    return false;
}

// The overlaps in what is on screen now, one line each.
std::vector<std::string> overlaps(lv::Engine& engine) {
    const Scan scan = scanScreen(engine);
    const Vec2 screen(static_cast<float>(engine.screenWidth()), static_cast<float>(engine.screenHeight()));
    std::vector<std::string> out;
    const Box whole{{0, 0}, screen};
    for (const Item& a : scan.items)
        if (!whole.holds(a.box)) out.push_back(a.name + " leaves the screen");
    for (size_t i = 0; i < scan.items.size(); ++i)
        for (size_t j = i + 1; j < scan.items.size(); ++j) {
            const Item& a = scan.items[i].order <= scan.items[j].order ? scan.items[i] : scan.items[j];
            const Item& b = &a == &scan.items[i] ? scan.items[j] : scan.items[i];
            const Box both = a.box.meet(b.box);
            if (both.empty()) continue;
            if (a.object && a.object == b.object) continue; // a button's own rectangle and label
            if (above(a.object, b.object) || above(b.object, a.object)) continue;
            if ((b.piece >= 0 && b.piece == a.pieceIndex) || (a.piece >= 0 && a.piece == b.pieceIndex))
                continue;
            if (backdropOf(a.object, b.object) || backdropOf(b.object, a.object)) continue;
            // Hidden where they meet by an opaque image drawn over the lower one.
            const bool hidden = std::any_of(scan.covers.begin(), scan.covers.end(), [&](const Item& c) {
                return c.order > a.order && c.object != a.object && !above(c.object, a.object) &&
                       c.box.holds(both);
            });
            if (hidden) continue;
            out.push_back(a.name + " / " + b.name);
        }
    return out;
}

// The UI objects a scene holds hidden, each with the hidden objects above it.
std::vector<GameObject*> hiddenElements(const lv::Engine& engine) {
    std::vector<GameObject*> out;
    for (GameObject* o : engine.objects())
        if (!o->activeSelf() && o->getComponent<lv::RectTransform>()) out.push_back(o);
    return out;
}

// Shows objects with the hidden objects above them, and hides them again when it goes.
class Shown {
public:
    explicit Shown(std::initializer_list<GameObject*> objects) {
        for (GameObject* o : objects) {
            std::vector<GameObject*> chain;
            for (lv::Transform* t = &o->transform(); t; t = t->parent())
                if (!t->gameObject().activeSelf()) chain.push_back(&t->gameObject());
            for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
                (*it)->setActive(true);
                shown_.push_back(*it);
            }
        }
    }
    ~Shown() {
        for (auto it = shown_.rbegin(); it != shown_.rend(); ++it)
            (*it)->setActive(false);
    }
    Shown(const Shown&) = delete;
    Shown& operator=(const Shown&) = delete;

private:
    std::vector<GameObject*> shown_;
};

// Every state of the scene on screen: as it stands, with each hidden element shown, with each hidden
// panel and each other hidden element shown, and each of the first two under a full-screen ad.
// Each overlap is written with the state it shows in.
void walk(lvtest::SceneFixture& f, const std::string& scene, std::vector<std::string>& found) {
    f.frames(2);
    lv::immediate::beginLayout();
    f.engine.drawGui();
    const auto note = [&](const std::string& state) {
        for (const std::string& o : overlaps(f.engine))
            found.push_back(scene + ", " + state + ": " + o);
    };
    const std::vector<GameObject*> hidden = hiddenElements(f.engine);
    const auto eachState = [&](const std::string& over) {
        note("as loaded" + over);
        for (GameObject* o : hidden) {
            Shown shown{o};
            note("with " + pathOf(*o) + over);
        }
    };
    eachState("");
    for (GameObject* panel : hidden) {
        if (!panel->getComponent<lv::Panel>()) continue;
        for (GameObject* o : hidden) {
            if (o == panel || above(panel, o) || above(o, panel)) continue;
            Shown shown{o, panel};
            note("with " + pathOf(*o) + " and " + pathOf(*panel));
        }
    }
    std::shared_ptr<ads::InterstitialAd> ad;
    ads::InterstitialAd::load(ads::unitId("interstitial"), {},
                              [&](auto loaded, const auto&) { ad = loaded; });
    for (int i = 0; i < 120 && !ad; ++i)
        f.frames(1);
    ASSERT_TRUE(ad) << scene << ": no interstitial loaded";
    ad->show();
    f.frames(1);
    ASSERT_TRUE(ads::showing()) << scene;
    eachState(", under a full-screen ad");
    ASSERT_EQ(lv::sdk::runCommand("ad close"), "");
    f.frames(1);
}

std::vector<std::string> walkAll(int width, int height) {
    std::vector<std::string> found;
    const std::string size = fmt::format("{}x{} ", width, height);
    {
        lvtest::SceneFixture f;
        f.engine.setScreenSize(width, height);
        scenes::registerScenes(f.engine.sceneList(), lvtest::smallField(40, 10));
        f.engine.loadScene(0);
        f.frames(3);
        walk(f, size + "start", found);
    }
    for (int index : {1, 2, 3}) {
        lvtest::SceneFixture f;
        f.engine.setScreenSize(width, height);
        f.boot(lvtest::smallField(40, 10), index);
        EXPECT_EQ(f.engine.activeScene().buildIndex, index);
        walk(f, size + f.engine.activeScene().name, found);
    }
    return found;
}

} // namespace

TEST(UiOverlap, NoTextOrControlOverlapsAnotherInAnyStateOfAnyScene) {
    for (const Vec2 screen : {Vec2(540, 960), Vec2(960, 540)}) {
        const std::vector<std::string> found =
            walkAll(static_cast<int>(screen.x), static_cast<int>(screen.y));
        std::ostringstream lines;
        for (const std::string& f : found)
            lines << f << "\n";
        EXPECT_TRUE(found.empty()) << found.size() << " overlaps:\n" << lines.str();
    }
}

// The walk finds what it looks for: a label moved onto a panel's title is an overlap, and a declared
// backdrop is not.
TEST(UiOverlap, TheWalkSeesAnOverlapAndLetsADeclaredBackdropBe) {
    lvtest::SceneFixture f;
    f.boot(lvtest::smallField(40, 10), 1);
    f.frames(2);
    EXPECT_TRUE(overlaps(f.engine).empty());
    GameObject& level = *f.named("LevelText");
    GameObject& money = *f.named("MoneyText");
    const lv::Vec3 was = money.transform().position();
    money.transform().setPosition(level.transform().position());
    const std::vector<std::string> found = overlaps(f.engine);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NE(found[0].find("LevelText (text) / "), std::string::npos) << found[0];
    level.addComponent<lv::Backdrop>().front = money;
    EXPECT_TRUE(overlaps(f.engine).empty());
    money.transform().setPosition(was);

    // Under a modal panel's opaque card a label is hidden; beside the card it shows through the dim.
    GameObject& win = *f.named("WinPanel");
    win.setActive(true);
    EXPECT_TRUE(overlaps(f.engine).empty());
    GameObject& hint = *f.named("HintPanel");
    hint.transform().setPosition(f.named("Next")->transform().position() + lv::Vec3(200, 0, 0));
    EXPECT_FALSE(overlaps(f.engine).empty()) << "the hint half beside the card";
}
