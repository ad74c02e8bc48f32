/*
 * Gathers the controls that can be reached now, sorts them into reading order and moves one focus
 * among them from key and pad input. A FocusSystem attached to the engine holds the state, and its
 * beforeUpdate() settles whether the arrows navigate, consumes the keys it uses, then rebuilds the
 * list with items() and moves or presses. The focus is kept as a button or as a label with its
 * occurrence, not as an index, so it is looked up afresh in each new list.
 */
#include "platform/ui/focus.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/immediate.h"
#include "platform/ui/top_layer.h"

namespace lv::ui::focus {

namespace {

bool focusable(const Button& b) {
    return b.interactable && b.isActiveAndEnabled();
}

Item itemOf(Button& b) {
    Item item;
    item.button = &b;
    const auto* rect = b.getComponent<RectTransform>();
    const Vec3 scale = b.transform().lossyScale();
    // Absolute scales keep the size positive for a mirrored button, so min stays the lower left
    // corner. Without a rect the size is zero and the item shrinks to the button's position.
    const Vec2 size = rect ? rect->sizeDelta * Vec2(std::abs(scale.x), std::abs(scale.y)) : Vec2(0);
    item.min = Vec2(b.transform().position()) - (rect ? rect->pivot : Vec2(0.5f)) * size;
    item.size = size;
    return item;
}

// The buttons under an object, in hierarchy order, without the shown modal panels below it.
void buttonsUnder(GameObject& object, bool top, std::vector<Item>& out) {
    // top is true just for the object the walk starts from: a modal panel can then be searched
    // itself, while modal panels nested below it are left out.
    if (!object.activeInHierarchy() || (!top && isModal(object))) return;
    for (Button* b : object.getComponents<Button>())
        if (focusable(*b)) out.push_back(itemOf(*b));
    for (Transform* child : object.transform().children())
        buttonsUnder(child->gameObject(), false, out);
}

// The last shown panel under an object, in hierarchy order.
GameObject* lastPanelUnder(GameObject& object) {
    if (!object.activeInHierarchy()) return nullptr;
    GameObject* last = nullptr;
    if (const Panel* p = object.getComponent<Panel>(); p && p->isActiveAndEnabled()) last = &object;
    // A later result overwrites an earlier one, so a panel nested in another wins over its parent,
    // and a later sibling over an earlier one.
    for (Transform* child : object.transform().children())
        if (GameObject* under = lastPanelUnder(child->gameObject())) last = under;
    return last;
}

GameObject* lastPanel(const Engine& engine) {
    GameObject* last = nullptr;
    for (GameObject* root : roots(engine))
        if (GameObject* p = lastPanelUnder(*root)) last = p;
    return last;
}

// Top to bottom by rows (controls whose centres lie within half the lower one's height of the row's
// first), left to right within a row.
void readingOrder(std::vector<Item>& items) {
    auto top = [](const Item& i) { return i.min.y + i.size.y; };
    // Stable sorts keep hierarchy order between controls with equal edges, so the focus order does
    // not change from frame to frame.
    std::stable_sort(items.begin(), items.end(),
                     [&](const Item& a, const Item& b) { return top(a) > top(b); });
    for (size_t first = 0; first < items.size();) {
        const float y = items[first].min.y + items[first].size.y * 0.5f;
        size_t end = first + 1;
        while (end < items.size()) {
            const Item& i = items[end];
            // The smaller height decides. With centres at 100 and 85 and heights 40 and 20, half
            // is 10 and the distance 15, so the second control starts a new row.
            const float half = std::min(items[first].size.y, i.size.y) * 0.5f;
            if (std::abs(i.min.y + i.size.y * 0.5f - y) > half) break;
            ++end;
        }
        std::stable_sort(items.begin() + static_cast<std::ptrdiff_t>(first),
                         items.begin() + static_cast<std::ptrdiff_t>(end),
                         [](const Item& a, const Item& b) { return a.min.x < b.min.x; });
        first = end;
    }
}

bool same(const Item& a, const Item& b) {
    // Buttons match by identity alone. Immediate-mode controls are laid out anew each time, so
    // they match by label and occurrence.
    return a.button ? a.button == b.button : !b.button && a.label == b.label && a.occurrence == b.occurrence;
}

class FocusSystem final : public EngineSystem {
public:
    explicit FocusSystem(Engine& engine) : engine_(engine) {}

    void beforeUpdate() override;

    bool arrowsNavigate = false; // this frame's
    bool ringShown = false;
    Ref<Button> button; // the focused button, or
    std::string label;  // the focused immediate-mode control
    int occurrence = 0;
    Ref<Component> driver;

    std::optional<Item> current() const {
        const std::vector<Item> all = items(engine_);
        if (all.empty()) return std::nullopt;
        // When nothing is held, or the held control has left the list, the first one stands in for
        // it.
        return all[indexIn(all) < 0 ? 0 : static_cast<size_t>(indexIn(all))];
    }
    int indexIn(const std::vector<Item>& all) const {
        Item held;
        held.button = button.get();
        held.label = label;
        held.occurrence = occurrence;
        if (!held.button && held.label.empty()) return -1;
        for (size_t i = 0; i < all.size(); ++i)
            if (same(held, all[i])) return static_cast<int>(i);
        return -1;
    }
    // Sets one kind of identity and clears the other, since indexIn() compares by button whenever
    // one is set.
    void hold(const Item& item) {
        button = item.button ? Ref<Button>(*item.button) : Ref<Button>();
        label = item.button ? "" : item.label;
        occurrence = item.occurrence;
    }

private:
    // True when something covers the screen, when no enabled driver claims the arrows, or when a
    // panel is shown over the driver.
    bool decideArrows() const {
        if (!topLayer::covering().empty()) return true;
        const Component* d = driver.get();
        if (!d || !d->isActiveAndEnabled()) return true;
        return lastPanel(engine_) != nullptr;
    }

    Engine& engine_;
    bool arrowsHeld_ = false;
};

FocusSystem* systemOf(const Engine& engine) {
    return engine.findSystem<FocusSystem>();
}

void FocusSystem::beforeUpdate() {
    InputState& in = engine_.input();
    using K = Key;
    using P = PadButton;
    // Stands before the early return below, so a touch hides the ring even while something covers
    // the screen.
    if (in.pointerWentDown()) ringShown = false;

    // What covers the screen (a full-screen ad) takes the back and press keys.
    if (!topLayer::covering().empty()) {
        arrowsNavigate = true;
        if (in.keyWentDown(K::Escape) || in.padButtonWentDown(P::B)) {
            // Both the key and its pad twin are consumed, whichever of them went down, so neither
            // reaches the game in this frame.
            in.consume(K::Escape);
            in.consume(P::B);
            topLayer::key(true);
        } else if (in.keyWentDown(K::Enter) || in.keyWentDown(K::Space) || in.padButtonWentDown(P::A)) {
            in.consume(K::Enter);
            in.consume(K::Space);
            in.consume(P::A);
            topLayer::key(false);
        }
        return;
    }

    // Down edges count as well as held keys, so a tap already released when the frame reads it
    // still gets a decision.
    const bool arrowKeys = in.keyHeld(K::Up) || in.keyHeld(K::Down) || in.keyHeld(K::Left) ||
                           in.keyHeld(K::Right) || in.keyWentDown(K::Up) || in.keyWentDown(K::Down) ||
                           in.keyWentDown(K::Left) || in.keyWentDown(K::Right);
    // Decided as an arrow goes down and kept while one is held: a sheet opening under the mower does
    // not stop the arrows that drive it, and no frame of a long press walks the UI.
    const bool arrowWent = in.keyWentDown(K::Up) || in.keyWentDown(K::Down) || in.keyWentDown(K::Left) ||
                           in.keyWentDown(K::Right);
    // Only the first arrow of a press decides. With Up held for driving, adding Left changes
    // nothing; the choice is made again once a frame has passed with no arrow down.
    if (!arrowKeys)
        arrowsNavigate = false;
    else if (arrowWent && !arrowsHeld_)
        arrowsNavigate = decideArrows();
    arrowsHeld_ = arrowKeys;

    const bool tab = in.keyWentDown(K::Tab);
    const bool shift = in.keyHeld(K::Shift);
    const bool next = (tab && !shift) || in.padButtonWentDown(P::Down) || in.padButtonWentDown(P::Right) ||
                      (arrowsNavigate && (in.keyWentDown(K::Down) || in.keyWentDown(K::Right)));
    const bool back = (tab && shift) || in.padButtonWentDown(P::Up) || in.padButtonWentDown(P::Left) ||
                      (arrowsNavigate && (in.keyWentDown(K::Up) || in.keyWentDown(K::Left)));
    const bool press = in.keyWentDown(K::Enter) || in.keyWentDown(K::Space) || in.padButtonWentDown(P::A);
    // Must follow the reads into next and back above, which need the arrows' edges. Held arrows
    // are consumed too, so a long press does not leak into the game.
    if (arrowsNavigate)
        for (K k : {K::Up, K::Down, K::Left, K::Right})
            in.consume(k);
    if (!next && !back && !press) return;
    for (K k : {K::Tab, K::Enter, K::Space})
        in.consume(k);
    for (P p : {P::A, P::Up, P::Down, P::Left, P::Right})
        in.consume(p);

    const std::vector<Item> all = items(engine_);
    // Remembers whether the ring was visible before this key shows it: if it was not, the key
    // neither moves nor presses.
    const bool wasShown = ringShown;
    ringShown = true;
    if (all.empty()) return;
    const int at = indexIn(all);
    const int n = static_cast<int>(all.size());
    int to = at < 0 ? 0 : at;
    if (wasShown) {
        // With the held control gone, the ring was on the first one, so next goes to index 1, or
        // stays at 0 when it is alone.
        if (next) to = at < 0 ? std::min(1, n - 1) : (at + 1) % n;
        // Adding n - 1 instead of subtracting 1 keeps the remainder from going negative: from 0
        // among 5 controls it gives 4. If next and back come together, back wins.
        if (back) to = at < 0 ? n - 1 : (at + n - 1) % n;
    }
    // Also done when nothing moved, so that a control standing in for a lost one becomes the held
    // one.
    hold(all[static_cast<size_t>(to)]);
    // A press in the same frame as a move is dropped; the move alone takes effect.
    if (!wasShown || !press || next || back) return;
    const Item& chosen = all[static_cast<size_t>(to)];
    if (chosen.button)
        chosen.button->click();
    else
        immediate::click(chosen.label); // the first of that label: taken by the next layout
}

} // namespace

void enable(Engine& engine) {
    (void)engine.system<FocusSystem>();
}

void claimArrows(Component& driver) {
    Engine& engine = driver.gameObject().engine();
    // Must come first: the system looked up next is dereferenced without a null check.
    enable(engine);
    systemOf(engine)->driver = Ref<Component>(driver);
}

bool arrowsNavigate(const Engine& engine) {
    const FocusSystem* s = systemOf(engine);
    return s && s->arrowsNavigate;
}

std::vector<Item> items(const Engine& engine) {
    std::vector<Item> out;
    if (!topLayer::covering().empty()) return out;
    const std::vector<GameObject*> layers = strata(engine);
    // Searched from the back, so the last modal layer in the list is taken.
    auto modal = std::find_if(layers.rbegin(), layers.rend(), [](GameObject* o) { return isModal(*o); });
    if (modal != layers.rend()) {
        buttonsUnder(**modal, true, out);
    } else if (GameObject* sheet = lastPanel(engine)) {
        buttonsUnder(*sheet, true, out);
    } else {
        for (GameObject* root : layers)
            buttonsUnder(*root, true, out);
        const std::vector<immediate::Control>& controls = immediate::controls();
        for (size_t i = 0; i < controls.size(); ++i) {
            Item item;
            item.label = controls[i].label;
            // Counts the earlier controls with this label, so the third of three equal labels gets
            // 2, the same numbering that the immediate-mode clicks use.
            item.occurrence = static_cast<int>(
                std::count_if(controls.begin(), controls.begin() + static_cast<std::ptrdiff_t>(i),
                              [&](const immediate::Control& c) { return c.label == controls[i].label; }));
            item.min = controls[i].position;
            item.size = controls[i].size;
            out.push_back(item);
        }
    }
    // Only what a press at its centre reaches: a lock over its tile, not the tile beneath.
    std::erase_if(out, [](const Item& item) {
        const Hit hit = hitAt(item.min + item.size * 0.5f);
        return item.button ? hit.button != item.button
                           : hit.kind != Hit::Kind::Control || hit.label != item.label;
    });
    readingOrder(out);
    return out;
}

std::optional<Item> current(const Engine& engine) {
    const FocusSystem* s = systemOf(engine);
    if (!s) return std::nullopt;
    return s->current();
}

bool ringShown(const Engine& engine) {
    const FocusSystem* s = systemOf(engine);
    return s && s->ringShown;
}

void hideRing(Engine& engine) {
    // Only the ring goes; the held control stays, so the next focus key shows the ring there again
    // if it is still listed.
    if (FocusSystem* s = systemOf(engine)) s->ringShown = false;
}

} // namespace lv::ui::focus
