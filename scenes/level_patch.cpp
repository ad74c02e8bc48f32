// The level's painted field patch: a grass mask of 40 pixels a metre over the field, the bend
// canvas of 16, the patch's trigger inset by the mower's radius and a frame's drive (contacts end a
// frame late, so the mower's centre, where it paints, stays over the canvas), the painter on the
// mower, the coverage bar and the canvas reset control.
#include <algorithm>
#include <cmath>

#include "coverage/PositionPainter.h"
#include "coverage/WindPositionSetter.h"
#include "scenes/level_art.h"
#include "scenes/level_parts.h"

namespace game::scenes::level {

using kit::element;
using kit::image;
using lv::Vec3;

namespace {
constexpr int MaskPixelsPerMetre = 40;
constexpr int BendPixelsPerMetre = 16;
constexpr float FieldHeight = 0.005f;     // the painted field just over the ground
constexpr float RemovalStampSize = 0.75f; // metres
constexpr float BendStampSize = 1.1f;

// A side of metres at pixelsPerMetre, rounded up to a multiple of 8.
int maskSide(float metres, int pixelsPerMetre) {
    const int pixels = static_cast<int>(std::ceil(metres * static_cast<float>(pixelsPerMetre) - 1e-3f));
    return std::max(8, (pixels + 7) / 8 * 8);
}

// Tints the removal stamp by the way the mower faces, so the mask remembers the heading each lane
// was mowed in: green 1 driving away from the camera (+z), 0 toward it, blue the same along x. The
// red channel, the mowed amount, stays the stamp's own. The field draws its stripes from it.
class StripeHeading : public lv::Behaviour<StripeHeading> {
public:
    lv::Ref<PositionPainter> painter;

    void update() override {
        const Vec3 f = transform().forward();
        painter->_removeBrush.color = {1, 0.5f + 0.5f * f.z, 0.5f + 0.5f * f.x, 1};
    }
};

patch::Plan patchPlan(const Layout& at) {
    patch::Plan plan;
    plan.center = {at.centerX, FieldHeight, at.depth / 2};
    plan.size = {at.width, at.depth};
    plan.triggerInset = MowerRadius + 0.1f;
    plan.clippingMaterial = art::material("Clippings", {1, 1, 1, 1}, "Particle");
    return plan;
}
} // namespace

patch::Canvases buildPatchCanvases(lv::Scene& scene, const Layout& at) {
    patch::Plan plan = patchPlan(at);
    const art::GrassLook& look = art::grassLooks.front();
    plan.fieldMaterial = art::material("Field", {1, 1, 1, 1}, "Field");
    plan.fieldMaterial->setColor("_GroundColor", {0.45f, 0.4f, 0.26f, 1});
    plan.fieldMaterial->setTexture("_NoGrassTex",
                                   art::plainTexture("NoGrass", maskSide(at.width, MaskPixelsPerMetre),
                                                     maskSide(at.depth, MaskPixelsPerMetre), {0, 0, 0, 1}));
    // The patches' shades only: the level's palette gives the green (_GrassColor).
    plan.fieldMaterial->setColor("_GrassColor", look.grass);
    plan.fieldMaterial->setTexture("_GrassTex", art::grassColourTexture(128, 96, {1, 1, 1, 1}));
    plan.bendMaterial = art::material("Wind", {1, 1, 1, 1}, "Unlit");
    plan.bendMaterial->setTexture("_MainTex",
                                  art::plainTexture("Wind", maskSide(at.width, BendPixelsPerMetre),
                                                    maskSide(at.depth, BendPixelsPerMetre), {0, 0, 0, 1}));
    return patch::buildCanvases(scene, plan);
}

void buildPatch(lv::Scene& scene, const Layout& at, const patch::Canvases& canvases, lv::GameObject& truck,
                const kit::Screen& s) {
    const patch::Plan plan = patchPlan(at);
    patch::buildPatch(scene, plan, canvases);

    PositionPainter& painter =
        patch::addPainter(truck, RemovalStampSize / at.width, BendStampSize / at.width);
    painter._removeBrush.color = {1, 1, 1, 1};
    painter._bendBrush.color = {1, 1, 1, 0.6f};
    truck.addComponent<StripeHeading>().painter = painter;

    // The coverage bar under the two load meters.
    lv::GameObject& bar = element("CoverageBar", *s.canvas, {s.w / 2, s.h - 174}, {320, 12});
    image(bar, {0, 0, 0, 0.45f});
    lv::GameObject& fill = element("CoverageFill", bar, {s.w / 2, s.h - 174}, {320, 12});
    lv::Image& filled = image(fill, {0.95f, 0.85f, 0.35f, 1});
    filled.filled = true;
    filled.setFillAmount(0);

    // Past 95 % the next build index that holds a level loads, wrapping to 1: with the build's one
    // level scene that is a fresh level (a new random look, the same level number and wallet).
    PercentageChecker& checker = patch::buildChecker(scene, plan, canvases, filled);
    const lv::SceneList& list = scene.engine().sceneList();
    for (int i = 0; i < list.count(); ++i)
        if (list.name(i) == LevelSceneName) checker.levelScenes.push_back(i);

    WindPositionSetter& reset = scene.create("WindPositionSetter").addComponent<WindPositionSetter>();
    reset.buttonPosition =
        s.toScreen({16, s.h - 340}); // left, under the HUD: clear of the sheet and the banner
    reset.buttonSize = lv::Vec2(110, 44) * s.scale;
}

} // namespace game::scenes::level
