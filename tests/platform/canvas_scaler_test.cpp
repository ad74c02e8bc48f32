// A UI root laid out at a reference resolution and scaled to the screen (suite CanvasScaler).
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/core/core.h"
#include "platform/ui/canvas_scaler.h"
#include "platform/ui/ui.h"

using lv::CanvasScaler;
using lv::Engine;
using lv::GameObject;
using lv::Vec2;
namespace ui = lv::ui;

namespace {

// One row of a table test: `scale` is what scaleFactorFor(screen) should answer once `reference`
// and `match` have been set on the scaler.
struct Case {
    const char* what;
    Vec2 screen;
    Vec2 reference;
    float match;
    float scale;
};

} // namespace

TEST(CanvasScaler, TheScaleFollowsTheScreenFromTheReference) {
    // Serves both as a match value and as a reference width, as the two are handled differently: a
    // bad match falls back to halfway, a bad reference to scale 1.
    constexpr float Nan = std::numeric_limits<float>::quiet_NaN();
    // The scale blends the width ratio and the height ratio as powers: (w ratio)^(1 - match) * (h
    // ratio)^match. For 1080 x 960 the ratios are 2 and 1, so match 0 gives 2, match 1 gives 1 and
    // 0.5 gives 2^0.5 = 1.414, where a plain average would give 1.5. A screen or reference that
    // yields no usable ratio answers 1.
    const Case cases[] = {
        {"the reference itself", {540, 960}, {540, 960}, 0.5f, 1},
        {"twice the reference", {1080, 1920}, {540, 960}, 0.5f, 2},
        {"half the reference", {270, 480}, {540, 960}, 0.5f, 0.5f},
        {"twice as wide, matched on width", {1080, 960}, {540, 960}, 0, 2},
        {"twice as wide, matched on height", {1080, 960}, {540, 960}, 1, 1},
        {"twice as wide, halfway in log space", {1080, 960}, {540, 960}, 0.5f, std::sqrt(2.0f)},
        {"a match beyond 1 counts as 1", {1080, 960}, {540, 960}, 7, 1},
        {"a match that is not a number counts as halfway", {1080, 960}, {540, 960}, Nan, std::sqrt(2.0f)},
        {"an empty screen", {0, 0}, {540, 960}, 0.5f, 1},
        {"a negative reference", {1080, 1920}, {-540, 960}, 0.5f, 1},
        {"a reference that is not a number", {1080, 1920}, {Nan, 960}, 0.5f, 1},
    };
    Engine engine;
    // One scaler serves all the rows. scaleFactorFor takes the screen as an argument, so nothing
    // has to be fitted or stepped between them.
    CanvasScaler& scaler = engine.createObject("Canvas").addComponent<CanvasScaler>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scaler.referenceResolution = c.reference;
        scaler.matchWidthOrHeight = c.match;
        EXPECT_NEAR(scaler.scaleFactorFor(c.screen), c.scale, 1e-5f);
    }
}

// Expanding, the canvas holds the whole reference in both directions and grows along the other one.
TEST(CanvasScaler, AnExpandingCanvasHoldsTheWholeReferenceOnEveryScreen) {
    // `canvas` is the expected size in canvas units, that is the screen divided by `scale`.
    struct Expand {
        Vec2 screen;
        float scale;
        Vec2 canvas;
    };
    // Expand takes the smaller of the two ratios. For 960 x 540 they are 1.778 and 0.5625, so the
    // scale is 0.5625 and the canvas 1706.67 x 960; for 540 x 1200 they are 1 and 1.25, so the
    // scale is 1 and the canvas 540 x 1200.
    const Expand cases[] = {{{540, 960}, 1, {540, 960}},
                            {{1080, 1920}, 2, {540, 960}},
                            {{960, 540}, 0.5625f, {960 / 0.5625f, 960}},
                            {{540, 700}, 700 / 960.0f, {540 * 960 / 700.0f, 960}},
                            {{540, 1200}, 1, {540, 1200}},
                            {{0, 0}, 1, {540, 960}}};
    Engine engine;
    GameObject& root = engine.createObject("Canvas");
    root.addComponent<lv::RectTransform>();
    CanvasScaler& scaler = root.addComponent<CanvasScaler>();
    scaler.screenMatchMode = CanvasScaler::ScreenMatchMode::Expand;
    for (const Expand& c : cases) {
        SCOPED_TRACE(fmt::format("{:f} x {:f}", c.screen.x, c.screen.y));
        EXPECT_NEAR(scaler.scaleFactorFor(c.screen), c.scale, 1e-5f);
        // The empty screen is checked for its scale alone; its canvas column is not compared.
        if (c.screen.x <= 0) continue;
        // canvasSize reports the outcome of a fit, so the fit has to come before the reads below.
        scaler.fit(c.screen);
        EXPECT_NEAR(scaler.canvasSize().x, c.canvas.x, 1e-2f);
        EXPECT_NEAR(scaler.canvasSize().y, c.canvas.y, 1e-2f);
        // The slack covers float rounding: a side that should equal the reference may come out a
        // hair below it.
        EXPECT_GE(scaler.canvasSize().x, 540 - 1e-3f);
        EXPECT_GE(scaler.canvasSize().y, 960 - 1e-3f);
    }
}

TEST(CanvasScaler, ElementsPlacedInCanvasUnitsLandOnTheScaledScreenAndAreHitThere) {
    // Twice the reference in both directions, so every screen coordinate below is the canvas one
    // times 2, whatever the match.
    Engine::Settings settings;
    settings.screenWidth = 1080;
    settings.screenHeight = 1920;
    Engine engine(settings);
    // The call is given no engine, so the Engine above must already exist when it runs.
    GameObject& root = ui::createScaledCanvas("Canvas", {540, 960});
    const CanvasScaler& scaler = *root.getComponent<CanvasScaler>();
    // Already 2 without a step: creating the canvas also fits it to the current screen.
    EXPECT_FLOAT_EQ(scaler.scaleFactor(), 2);
    EXPECT_EQ(scaler.canvasSize(), Vec2(540, 960));

    // A button at (100, 900) of the canvas, 120 x 40, and a label inside it.
    GameObject& o = ui::createElement("Play", &root.transform(), {100, 900}, {120, 40});
    lv::Button& button = o.addComponent<lv::Button>();
    int clicks = 0;
    button.onClick.addListener([&] { ++clicks; });
    // The label has the button for parent yet is given the same coordinates, because createElement
    // takes a position on the canvas and not an offset from the parent. Both must therefore land
    // on the same point.
    GameObject& label = ui::createElement("Label", &o.transform(), {100, 900}, {120, 40});
    EXPECT_EQ(Vec2(o.transform().position()), Vec2(200, 1800));
    EXPECT_EQ(Vec2(label.transform().position()), Vec2(200, 1800));
    // The root's scale reaches a grandchild once, giving 2 and not 4.
    EXPECT_FLOAT_EQ(label.transform().lossyScale().x, 2);
    EXPECT_EQ(scaler.toCanvas({200, 1800}), Vec2(100, 900));

    // It covers x 80..320 and y 1760..1840 of the screen: hit inside, missed just outside.
    EXPECT_EQ(ui::buttonAt({81, 1761}), &button);
    EXPECT_EQ(ui::buttonAt({319, 1839}), &button);
    EXPECT_EQ(ui::buttonAt({79, 1800}), nullptr);
    EXPECT_EQ(ui::buttonAt({200, 1841}), nullptr);
    EXPECT_EQ(ui::buttonAt({100, 900}), nullptr) << "the unscaled point is not the button";
    // Goes the whole way from canvas to click: (150, 910) becomes (300, 1820) on the screen,
    // inside the button's rectangle.
    ui::buttonAt(scaler.toScreen({150, 910}))->click();
    EXPECT_EQ(clicks, 1);
}

TEST(CanvasScaler, ARootFollowsAChangeOfScreenAndItsElementsKeepTheirShareOfIt) {
    Engine engine;
    GameObject& root = ui::createScaledCanvas("Canvas", {540, 960});
    GameObject& o = ui::createElement("Corner", &root.transform(), {54, 96}, {54, 96});
    // Position and canvas coordinates agree here, so the default screen gives a scale of 1.
    EXPECT_EQ(Vec2(o.transform().position()), Vec2(54, 96));

    engine.setScreenSize(1080, 1920);
    // The new size is looked at only after a frame has run.
    engine.step();
    // 54 of 540 was a tenth of the width, and 108 of 1080 still is.
    EXPECT_EQ(Vec2(o.transform().position()), Vec2(108, 192));
    EXPECT_FLOAT_EQ(o.transform().lossyScale().y, 2);

    // A screen of another shape: the canvas keeps the reference's scale blend and grows along the
    // wider side, centred.
    engine.setScreenSize(1920, 1080);
    engine.step();
    const CanvasScaler& scaler = *root.getComponent<CanvasScaler>();
    // Canvas size times scale gives the screen back whatever the match. A halfway match would give
    // ratios 3.556 and 1.125, a scale of 2 and a canvas of 960 x 540.
    EXPECT_NEAR(scaler.canvasSize().x * scaler.scaleFactor(), 1920, 1e-3f);
    EXPECT_NEAR(scaler.canvasSize().y * scaler.scaleFactor(), 1080, 1e-3f);
    EXPECT_EQ(Vec2(root.transform().position()), Vec2(960, 540));
}
