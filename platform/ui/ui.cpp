#include "platform/ui/ui.h"

#include <algorithm>

namespace lv {

void UiEvent::invoke() const {
    // A listener may add listeners; run the ones present when the event fired.
    auto listeners = listeners_;
    for (auto& l : listeners)
        l();
}

void UiFloatEvent::invoke(float value) const {
    auto listeners = listeners_;
    for (auto& l : listeners)
        l(value);
}

void Image::setFillAmount(float amount) {
    fillAmount_ = std::clamp(amount, 0.0f, 1.0f);
}

void Slider::setValue(float value) {
    float v = std::clamp(value, minValue_, maxValue_);
    if (v == value_) return;
    value_ = v;
    onValueChanged.invoke(value_);
}

void Slider::setMinValue(float v) {
    minValue_ = v;
    if (maxValue_ < minValue_) maxValue_ = minValue_;
    setValue(value_);
}

void Slider::setMaxValue(float v) {
    maxValue_ = v;
    if (minValue_ > maxValue_) minValue_ = maxValue_;
    setValue(value_);
}

float Slider::normalizedValue() const {
    return maxValue_ > minValue_ ? (value_ - minValue_) / (maxValue_ - minValue_) : 0.0f;
}

bool Button::click() {
    if (!interactable || !isActiveAndEnabled()) return false;
    onClick.invoke();
    return true;
}

namespace ui {

GameObject& createElement(const std::string& name, Transform* parent, Vec2 pos, Vec2 size) {
    GameObject& go = Engine::current()->createObject(name, parent ? &parent->gameObject() : nullptr);
    go.transform().setPosition(Vec3(pos, 0));
    go.addComponent<RectTransform>().sizeDelta = size;
    return go;
}

bool contains(const Component& element, Vec2 p) {
    const auto* rect = element.getComponent<RectTransform>();
    if (!rect) return false;
    Vec3 c = element.transform().position();
    Vec3 s = element.transform().lossyScale();
    Vec2 size = rect->sizeDelta * Vec2(s.x, s.y);
    Vec2 min = Vec2(c) - size * rect->pivot;
    return p.x >= min.x && p.y >= min.y && p.x <= min.x + size.x && p.y <= min.y + size.y;
}

Button* buttonAt(Vec2 screenPoint) {
    std::vector<Button*> buttons = Engine::current()->findObjectsOfType<Button>();
    for (auto it = buttons.rbegin(); it != buttons.rend(); ++it)
        if ((*it)->interactable && contains(**it, screenPoint)) return *it;
    return nullptr;
}

} // namespace ui
} // namespace lv
