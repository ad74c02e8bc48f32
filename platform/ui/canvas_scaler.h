// Scales a UI root laid out at a reference resolution to the screen, as a canvas scaler does.
//
// The root's transform carries the scale: it stands at the screen's centre, scaled by scaleFactor(),
// so the positions of its elements stay screen pixels (what drawing, hit-testing and the pointer
// use) while their sizes, fonts and offsets grow with the screen. Elements are placed in canvas
// units: (0, 0) is the root's bottom left and canvasSize() its top right.
#pragma once

#include <string>

#include "platform/core/core.h"
#include "platform/math/math.h"

namespace lv {

class CanvasScaler : public Behaviour<CanvasScaler> {
public:
    // How the scale follows the screen: by matchWidthOrHeight, or expanding the canvas so the whole
    // reference resolution fits on the screen in both directions (the screen's smaller ratio).
    enum class ScreenMatchMode { MatchWidthOrHeight, Expand };

    Vec2 referenceResolution{540, 960};
    ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    // Which side the scale follows: 0 the width, 1 the height, between them a blend in log space.
    float matchWidthOrHeight = 0.5f;

    // The scale for a screen of that size; a degenerate screen or reference gives 1.
    float scaleFactorFor(Vec2 screen) const;
    float scaleFactor() const;
    // The root's size in canvas units: the screen divided by the scale.
    Vec2 canvasSize() const;
    Vec2 toScreen(Vec2 canvasPoint) const;
    Vec2 toCanvas(Vec2 screenPoint) const;

    // Fits the root to a screen: its position, scale and size.
    void fit(Vec2 screen);
    // Refits when the engine's screen size has changed.
    void update() override;

private:
    Vec2 fitted_{0, 0};
};

namespace ui {
// A UI root of the engine's screen size, scaled from a reference resolution.
GameObject&
createScaledCanvas(const std::string& name, Vec2 referenceResolution,
                   CanvasScaler::ScreenMatchMode mode = CanvasScaler::ScreenMatchMode::MatchWidthOrHeight);
// The scaler of the nearest UI root at or above an object, or null.
const CanvasScaler* scalerOf(const GameObject& object);
} // namespace ui

} // namespace lv
