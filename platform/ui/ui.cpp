/*
 * Holds the widgets' state changes and decides what a press reaches. roots() orders the root
 * objects by layer, strata() follows each root with its shown modal panels, and hitAt(),
 * coveredBy() and controlsCoveredBy() all read that one list, so they agree on what lies over
 * what. The list is rebuilt on each call, with nothing cached between calls.
 */
#include "platform/ui/ui.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/ui/canvas_scaler.h"
#include "platform/ui/immediate.h"
#include "platform/ui/top_layer.h"

namespace lv {

void Image::setFillAmount(float amount) {
    // NaN is caught first because std::clamp's comparisons are all false for it and would return
    // it unchanged.
    fillAmount_ = std::isnan(amount) ? 0.0f : std::clamp(amount, 0.0f, 1.0f);
}

void Slider::setValue(float value) {
    float v = std::clamp(value, minValue_, maxValue_);
    if (v == value_) return;
    // Stored before the event, so a listener that reads value() sees the new one, and a listener
    // that sets the same value again stops at the check above.
    value_ = v;
    onValueChanged.invoke(value_);
}

void Slider::setMinValue(float v) {
    minValue_ = v;
    // The bound being set wins and drags the other along: on a 0..1 slider at 0.5, a minimum of 5
    // makes the range 5..5, and setValue then moves the value to 5 and raises the event.
    if (maxValue_ < minValue_) maxValue_ = minValue_;
    setValue(value_);
}

void Slider::setMaxValue(float v) {
    maxValue_ = v;
    if (minValue_ > maxValue_) minValue_ = maxValue_;
    setValue(value_);
}

float Slider::normalizedValue() const {
    // A range of no width, such as 5..5, gives 0 instead of a division by zero.
    return maxValue_ > minValue_ ? (value_ - minValue_) / (maxValue_ - minValue_) : 0.0f;
}

bool Button::click() {
    if (!interactable || !isActiveAndEnabled()) return false;
    // A fault in a control's action is the game's: logged, and the game goes on.
    gameObject().engine().guarded("Button \"" + gameObject().name + "\".onClick", [&] { onClick.invoke(); });
    // The result says that the click was taken, so it is true even when the action faulted.
    return true;
}

void RectTransform::onEnable() {
    EnabledList<RectTransform>::add(*this);
}
void RectTransform::onDisable() {
    EnabledList<RectTransform>::remove(*this);
}

bool Button::refuse() {
    // With no listener there is no answer to give, so the press is not reported as refused.
    if (interactable || !isActiveAndEnabled() || onRefused.listenerCount() == 0) return false;
    gameObject().engine().guarded("Button \"" + gameObject().name + "\".onRefused",
                                  [&] { onRefused.invoke(); });
    return true;
}

int Canvas::layer() const {
    // Keeps game roots strictly under the top layer: a sortOrder of 40000 becomes 32766.
    return std::clamp(sortOrder, -TopLayer, TopLayer - 1);
}

namespace ui {

namespace {
bool isRoot(const GameObject& o) {
    if (!o.getComponent<RectTransform>()) return false;
    const Transform* parent = o.transform().parent();
    return !parent || !parent->gameObject().getComponent<RectTransform>();
}
int rootLayer(const GameObject& root) {
    const Canvas* canvas = root.getComponent<Canvas>();
    return canvas ? canvas->layer() : 0;
}
} // namespace

std::vector<GameObject*> roots(const Engine& engine) {
    std::vector<GameObject*> out;
    for (RectTransform* rect : EnabledList<RectTransform>::of(engine)) {
        GameObject& o = rect->gameObject();
        const Transform* parent = o.transform().parent();
        // An object with several RectTransforms is listed once, through the one getComponent
        // returns.
        if (engine.destroyPending(o) || o.getComponent<RectTransform>() != rect) continue;
        if (!parent || !parent->gameObject().getComponent<RectTransform>()) out.push_back(&o);
    }
    // The sort must be stable: roots of equal layer keep the order of the enabled list.
    std::stable_sort(out.begin(), out.end(),
                     [](const GameObject* a, const GameObject* b) { return rootLayer(*a) < rootLayer(*b); });
    return out;
}

int layerOf(const GameObject& object) {
    const GameObject* o = &object;
    // Ends at the root, or at the topmost ancestor when there is no root on the way up; without a
    // Canvas there, the layer is 0.
    while (!isRoot(*o) && o->transform().parent())
        o = &o->transform().parent()->gameObject();
    return rootLayer(*o);
}

GameObject& createElement(const std::string& name, Transform* parent, Vec2 pos, Vec2 size) {
    Engine* engine = Engine::current();
    // Checked before anything is created, so a failure leaves no half-made element.
    if (!engine) throw std::logic_error("no engine is running");
    GameObject& go = engine->createObject(name, parent ? &parent->gameObject() : nullptr);
    // Under a scaled root, pos is in canvas units and the element takes the root's scale.
    const CanvasScaler* scaler = ui::scalerOf(go);
    go.transform().setPosition(Vec3(scaler ? scaler->toScreen(pos) : pos, 0));
    go.addComponent<RectTransform>().sizeDelta = size;
    return go;
}

bool contains(const Component& element, Vec2 p) {
    const auto* rect = element.getComponent<RectTransform>();
    if (!rect) return false;
    Vec3 c = element.transform().position();
    Vec3 s = element.transform().lossyScale();
    Vec2 size = rect->sizeDelta * Vec2(s.x, s.y); // negative along a mirrored axis
    // With a negative scale a and b swap sides: at x 100, width 50, scale -1 and pivot 0.5, a is
    // 125 and b is 75, which the min and max below turn back into 75..125. Points on the edges
    // count as inside.
    Vec2 a = Vec2(c) - size * rect->pivot;
    Vec2 b = a + size;
    Vec2 lo = glm::min(a, b), hi = glm::max(a, b);
    return p.x >= lo.x && p.y >= lo.y && p.x <= hi.x && p.y <= hi.y;
}

bool isModal(const GameObject& object) {
    const Panel* panel = object.getComponent<Panel>();
    return panel && panel->modal && panel->isActiveAndEnabled();
}

namespace {
// The shown modal panels under an object, outermost first, in hierarchy order.
void modalsUnder(GameObject& object, std::vector<GameObject*>& out) {
    for (Transform* child : object.transform().children()) {
        GameObject& c = child->gameObject();
        if (!c.activeInHierarchy()) continue;
        // Added before its own children are searched, so a nested modal panel comes after, and
        // thus above, the one that holds it.
        if (isModal(c)) out.push_back(&c);
        modalsUnder(c, out);
    }
}
// The active buttons a stratum holds, in hierarchy order, without the modal panels below it.
void buttonsOf(GameObject& object, bool top, std::vector<Button*>& out) {
    // top is true just for the stratum's own object; without it a modal panel would be turned away
    // from its own stratum and yield no buttons.
    if (!object.activeInHierarchy() || (!top && isModal(object))) return;
    for (Button* b : object.getComponents<Button>())
        out.push_back(b);
    for (Transform* child : object.transform().children())
        buttonsOf(child->gameObject(), false, out);
}
} // namespace

std::vector<GameObject*> strata(const Engine& engine) {
    std::vector<GameObject*> out;
    for (GameObject* root : roots(engine)) {
        if (!root->activeInHierarchy()) continue;
        // A root that is itself modal is listed once, since modalsUnder looks only below it. Root
        // R holding modal A, which holds modal B, gives R, A, B.
        out.push_back(root);
        modalsUnder(*root, out);
    }
    return out;
}

Hit hitAt(Vec2 p) {
    Hit hit;
    Engine* engine = Engine::current();
    if (!engine) return hit;
    // An empty command still counts as a hit: the press landed on a top-layer piece and must not
    // fall through to the buttons under it.
    if (auto command = topLayer::commandAt(p, engine->screenWidth(), engine->screenHeight())) {
        hit.kind = Hit::Kind::TopLayer;
        hit.command = *command;
        return hit;
    }
    const std::vector<GameObject*> layers = strata(*engine);
    for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
        std::vector<Button*> buttons;
        buttonsOf(**layer, true, buttons);
        for (auto it = buttons.rbegin(); it != buttons.rend(); ++it)
            if ((*it)->interactable && (*it)->isActiveAndEnabled() && contains(**it, p)) {
                hit.kind = Hit::Kind::Button;
                hit.button = *it;
                return hit;
            }
        // Tested after the panel's own buttons, so those stay clickable. With strata R, A, B, a
        // press that misses B's buttons ends here and A and R are not asked.
        if (isModal(**layer)) {
            hit.kind = Hit::Kind::Modal;
            return hit;
        }
    }
    if (const immediate::Control* c = immediate::controlAt(p)) {
        hit.kind = Hit::Kind::Control;
        hit.label = c->label;
    }
    return hit;
}

Button* buttonAt(Vec2 screenPoint) {
    const Hit hit = hitAt(screenPoint);
    return hit.kind == Hit::Kind::Button ? hit.button : nullptr;
}

namespace {
// The first shown modal panel among the strata from index first on.
std::string modalFrom(const std::vector<GameObject*>& layers, size_t first) {
    for (size_t i = first; i < layers.size(); ++i)
        if (isModal(*layers[i])) return "the panel \"" + layers[i]->name + "\"";
    return "";
}
} // namespace

std::string coveredBy(const GameObject& object) {
    if (std::string what = topLayer::covering(); !what.empty()) return what;
    const Engine& engine = object.engine();
    const std::vector<GameObject*> layers = strata(engine);
    // The object's stratum: the nearest shown modal panel or root at or above it.
    for (const GameObject* o = &object; o;
         o = o->transform().parent() ? &o->transform().parent()->gameObject() : nullptr) {
        // The search starts one past the object's own stratum, so its own panel does not cover it.
        // For a button in A of R, A, B, the index is 1 and the search from 2 names B.
        auto it = std::find(layers.begin(), layers.end(), o);
        if (it != layers.end()) return modalFrom(layers, static_cast<size_t>(it - layers.begin()) + 1);
    }
    return "";
}

std::string controlsCoveredBy() {
    if (std::string what = topLayer::covering(); !what.empty()) return what;
    const Engine* engine = Engine::current();
    // Index 0, because the immediate-mode controls lie under every stratum and any shown modal
    // panel covers them.
    return engine ? modalFrom(strata(*engine), 0) : "";
}

Button* refusedButtonAt(Vec2 screenPoint) {
    Engine* engine = Engine::current();
    if (!engine) return nullptr;
    std::vector<Button*> buttons = engine->findObjectsOfType<Button>();
    // Sorted upward by layer and then read backward, so the highest layer answers first.
    std::stable_sort(buttons.begin(), buttons.end(), [](const Button* a, const Button* b) {
        return layerOf(a->gameObject()) < layerOf(b->gameObject());
    });
    for (auto it = buttons.rbegin(); it != buttons.rend(); ++it)
        if (!(*it)->interactable && (*it)->onRefused.listenerCount() > 0 && contains(**it, screenPoint))
            return *it;
    return nullptr;
}

} // namespace ui
} // namespace lv
