// Screen-space UI: rectangles, text labels, sliders, filled images, buttons, panels and events.
//
// UI objects live under a screen-space root: their transform positions are in screen pixels with the
// origin at the bottom left, and a RectTransform gives each its size. The renderer draws them; the
// game only reads and writes the fields below.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/core.h"
#include "platform/core/registry.h"
#include "platform/core/signal.h"
#include "platform/math/math.h"

namespace lv {

class Texture;

// An event with zero arguments, on the engine's signal. Listeners bound to a component are skipped once
// it is destroyed.
class UiEvent {
public:
    void addListener(std::function<void()> listener) { listeners_ += std::move(listener); }
    template <class T> void bind(T& target, void (T::*operation)()) {
        listeners_ += [ref = Ref<T>(target), operation] {
            if (T* t = ref.get()) (t->*operation)();
        };
    }
    // An operation that takes a scene object, bound with its argument.
    template <class T> void bind(T& target, void (T::*operation)(GameObject&), GameObject& argument) {
        listeners_ += [ref = Ref<T>(target), operation, arg = Ref<GameObject>(argument)] {
            if (T* t = ref.get()) (t->*operation)(*arg);
        };
    }
    void removeAllListeners() { listeners_.clear(); }
    int listenerCount() const { return static_cast<int>(listeners_.size()); }
    void invoke() const { listeners_.raise(); }

private:
    Signal<> listeners_;
};

// An event with one float argument.
class UiFloatEvent {
public:
    void addListener(std::function<void(float)> listener) { listeners_ += std::move(listener); }
    template <class T> void bind(T& target, void (T::*operation)(float)) {
        listeners_ += [ref = Ref<T>(target), operation](float v) {
            if (T* t = ref.get()) (t->*operation)(v);
        };
    }
    void removeAllListeners() { listeners_.clear(); }
    int listenerCount() const { return static_cast<int>(listeners_.size()); }
    void invoke(float value) const { listeners_.raise(value); }

private:
    Signal<float> listeners_;
};

// Size of a UI element in pixels, centred on its transform's position (pivot 0.5, 0.5 by default).
class RectTransform : public Behaviour<RectTransform> {
public:
    Vec2 sizeDelta{100, 100};
    Vec2 pivot{0.5f, 0.5f};

    // The UI's roots are found among EnabledList<RectTransform>.
    void onEnable() override;
    void onDisable() override;
    EnabledSlot enabledSlot;
};

// A plain colour or a named sprite drawn in the element's rectangle. A filled image draws only
// fillAmount of it, from the left.
class Image : public Behaviour<Image> {
public:
    enum class FillMethod { Horizontal, Vertical, Radial360 };

    Vec4 color{1, 1, 1, 1};
    std::string sprite;               // name of a generated sprite; empty for a plain rectangle
    std::shared_ptr<Texture> texture; // when set, drawn in the rectangle (tinted by color) instead
    bool filled = false;
    FillMethod fillMethod = FillMethod::Horizontal;

    float fillAmount() const { return fillAmount_; }
    void setFillAmount(float amount); // clamped to 0..1; not a number gives 0

private:
    float fillAmount_ = 1.0f;
};

class Text : public Behaviour<Text> {
public:
    enum class Align { Left, Center, Right };

    std::string text; // may carry rich-text tags: platform/ui/rich_text.h
    Vec4 color{1, 1, 1, 1};
    float fontSize = 32; // pixels
    Align align = Align::Center;
};

// A bar with a value between minValue and maxValue. Setting the value clamps it; changing the bounds
// clamps it again. onValueChanged runs when the value changes.
class Slider : public Behaviour<Slider> {
public:
    Vec4 fillColor{0.3f, 0.8f, 0.3f, 1};
    Vec4 backgroundColor{0, 0, 0, 0.5f};
    UiFloatEvent onValueChanged;

    float value() const { return value_; }
    void setValue(float value);
    float minValue() const { return minValue_; }
    float maxValue() const { return maxValue_; }
    void setMinValue(float v);
    void setMaxValue(float v);
    float normalizedValue() const;

private:
    float value_ = 0;
    float minValue_ = 0;
    float maxValue_ = 1;
};

// A control the player clicks. click() runs onClick when the button is interactable and its object
// active; it says whether it ran. A press on it while it is active but not interactable is refused:
// refuse() runs onRefused then (the game's answer to it), and says whether it ran.
class Button : public Behaviour<Button> {
public:
    bool interactable = true;
    UiEvent onClick;
    UiEvent onRefused;

    bool click();
    bool refuse();
};

// Marks a UI object as a panel: a screen the game shows and hides as a whole. A modal panel, while
// shown, is drawn over everything beneath it (the rest of its root, lower roots, the immediate-mode
// controls) and takes every press beneath it: a press off its controls does nothing.
class Panel : public Behaviour<Panel> {
public:
    bool modal = false;
};

// Declares an element the backdrop of another: the front element lies over it by design (a lock
// over its tile), so the two may overlap. Anything else visible never overlaps in one layer.
class Backdrop : public Behaviour<Backdrop> {
public:
    Ref<GameObject> front;
};

// The layer of a UI root: roots are drawn by ascending sortOrder (creation order among equals) and
// hit-tested the other way round. A root without a Canvas is at layer 0. The top layer, above every
// root of the game, holds the ads' overlay and banner.
class Canvas : public Behaviour<Canvas> {
public:
    static constexpr int TopLayer = 32767;
    int sortOrder = 0; // kept below TopLayer

    int layer() const;
};

namespace ui {
// A new UI object under parent at pos, of size, with a RectTransform. pos is in screen pixels, or in
// canvas units under a root with a CanvasScaler (platform/ui/canvas_scaler.h).
GameObject& createElement(const std::string& name, Transform* parent, Vec2 pos, Vec2 size);
// The same for an active button that is not interactable and answers a refused press (onRefused).
Button* refusedButtonAt(Vec2 screenPoint);
// The active UI roots (objects with an enabled RectTransform whose parent has none), in drawing order.
std::vector<GameObject*> roots(const Engine& engine);
// Whether an object is a shown modal panel.
bool isModal(const GameObject& object);
// The UI in drawing order, bottom to top: under them all the immediate-mode controls, then each root
// by layer, drawn with its children but without the shown modal panels in it, which follow the rest
// of their root, each with its own children; over them all the ads' top layer. A stratum draws its
// object and everything under it but the modal panels that have strata of their own.
std::vector<GameObject*> strata(const Engine& engine);

// One hit test for presses, from the top: the ads' top layer, then the strata from the top (within
// one, the last made first), then the immediate-mode controls. A shown modal panel takes every press
// beneath it.
struct Hit {
    enum class Kind { None, TopLayer, Button, Control, Modal };
    Kind kind = Kind::None;
    std::string command;      // TopLayer: the script command the press runs ("ad close"), or empty
    Button* button = nullptr; // Button
    std::string label;        // Control: the immediate-mode control's label
};
Hit hitAt(Vec2 screenPoint);
// The active, interactable button a press at the screen point clicks; or null.
Button* buttonAt(Vec2 screenPoint);
// Why a press by name cannot reach a button or the immediate-mode controls: a full-screen ad or a
// modal panel over it; empty when it can.
std::string coveredBy(const GameObject& object);
std::string controlsCoveredBy();
// The layer a UI object is drawn in: its root's.
int layerOf(const GameObject& object);
// Whether a screen point lies inside an element's rectangle.
bool contains(const Component& element, Vec2 screenPoint);
} // namespace ui

} // namespace lv
