/*
 * Works out one uniform scale from a screen size, puts it on a UI root's transform and rect, and
 * converts points with that same scale. fit() remembers the screen it was given; the queries use
 * that size and fall back to the engine's only while nothing has been fitted. update() refits when
 * the two sizes differ.
 */
#include "platform/ui/canvas_scaler.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/ui/ui.h"

namespace lv {

namespace {

bool usable(Vec2 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && v.x > 0 && v.y > 0;
}

Vec2 engineScreen() {
    const Engine* engine = Engine::current();
    if (!engine) return {0, 0};
    return {static_cast<float>(engine->screenWidth()), static_cast<float>(engine->screenHeight())};
}

} // namespace

float CanvasScaler::scaleFactorFor(Vec2 screen) const {
    if (!usable(screen) || !usable(referenceResolution)) return 1.0f;
    if (screenMatchMode == ScreenMatchMode::Expand)
        return std::min(screen.x / referenceResolution.x, screen.y / referenceResolution.y);
    // std::clamp would pass a NaN on, so a non-finite match counts as the middle, 0.5.
    const float match = std::isfinite(matchWidthOrHeight) ? std::clamp(matchWidthOrHeight, 0.0f, 1.0f) : 0.5f;
    // Screen 1080x960 on reference 540x960 with match 0.5: the logs are 1 and 0, the blend 0.5,
    // the scale 2^0.5, about 1.41.
    const float byWidth = std::log2(screen.x / referenceResolution.x);
    const float byHeight = std::log2(screen.y / referenceResolution.y);
    return std::exp2(byWidth + (byHeight - byWidth) * match);
}

float CanvasScaler::scaleFactor() const {
    return scaleFactorFor(usable(fitted_) ? fitted_ : engineScreen());
}

Vec2 CanvasScaler::canvasSize() const {
    const Vec2 screen = usable(fitted_) ? fitted_ : engineScreen();
    return usable(screen) ? screen / scaleFactor() : referenceResolution;
}

Vec2 CanvasScaler::toScreen(Vec2 canvasPoint) const {
    const Vec3 origin = transform().position();
    // The root stands at the canvas centre, so half the canvas is taken off before scaling;
    // toCanvas() undoes these steps in reverse.
    return Vec2(origin) + (canvasPoint - canvasSize() * 0.5f) * scaleFactor();
}

Vec2 CanvasScaler::toCanvas(Vec2 screenPoint) const {
    const Vec3 origin = transform().position();
    return (screenPoint - Vec2(origin)) / scaleFactor() + canvasSize() * 0.5f;
}

void CanvasScaler::fit(Vec2 screen) {
    if (!usable(screen)) return;
    fitted_ = screen;
    const float k = scaleFactorFor(screen);
    transform().setPosition(Vec3(screen * 0.5f, 0));
    transform().setLocalScale(Vec3(k, k, 1));
    // The rect is in units before scaling: 1080x1920 at k = 2 gives 540x960, which the transform
    // scales back to the full screen.
    if (auto* rect = getComponent<RectTransform>()) rect->sizeDelta = screen / k;
}

void CanvasScaler::update() {
    const Vec2 screen = engineScreen();
    // An unusable screen is ignored by fit(), so the last good fit stays.
    if (screen != fitted_) fit(screen);
}

namespace ui {

GameObject& createScaledCanvas(const std::string& name, Vec2 referenceResolution,
                               CanvasScaler::ScreenMatchMode mode) {
    Engine* engine = Engine::current();
    if (!engine) throw std::logic_error("no engine is running");
    GameObject& root = engine->createObject(name, nullptr);
    // Added before fit(), which sizes the rect only if it finds one.
    root.addComponent<RectTransform>();
    CanvasScaler& scaler = root.addComponent<CanvasScaler>();
    scaler.referenceResolution = referenceResolution;
    scaler.screenMatchMode = mode;
    scaler.fit(engineScreen());
    return root;
}

const CanvasScaler* scalerOf(const GameObject& object) {
    for (const Transform* t = &object.transform(); t; t = t->parent())
        if (const CanvasScaler* scaler = t->gameObject().getComponent<CanvasScaler>()) return scaler;
    return nullptr;
}

} // namespace ui
} // namespace lv
