// The painted field patch, built the same way by the level, the coverage tests and the benchmark:
// the field plane with its removal canvas (the grass mask "_NoGrassTex"), the unseen bend plane with
// its canvas, the RTSetter that hands the bend texture on, the patch trigger with its activator,
// corner markers and clipping template, the coverage checker, and the painter on the mower.
#pragma once

#include <memory>

#include "coverage/GrassPatchActivator.h"
#include "coverage/PercentageChecker.h"
#include "coverage/PositionPainter.h"
#include "platform/core/core.h"
#include "platform/paint/paint.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"
#include "scenes/kit.h"

namespace game::scenes::patch {

struct Names {
    const char* field = "GrassField";
    const char* bend = "WindField";
    const char* patch = "GrassPatch";
    const char* clipping = "GrassParticle";
    const char* checker = "PercentageChecker";
};

struct Plan {
    lv::Vec3 center{0, 0, 0};                    // of the field plane
    lv::Vec2 size{4, 4};                         // metres along x and z
    float triggerInset = 0;                      // the patch's trigger is the field less this on every side
    std::shared_ptr<lv::Material> fieldMaterial; // holds "_NoGrassTex" and "_GrassTex"
    std::shared_ptr<lv::Material> bendMaterial;  // holds "_MainTex", the bend canvas's texture
    kit::ParticleLook clipping = kit::looks::Clipping;
    std::shared_ptr<lv::Material> clippingMaterial;
    Names names;
};

struct Canvases {
    lv::Ref<lv::Renderer> field, bend;
    lv::Ref<lv::PaintCanvas> removal, wind;
};

// The two planes and their canvases. Made before whatever reads their textures when it starts.
Canvases buildCanvases(lv::Scene& scene, const Plan& plan);
// The RTSetter, the patch trigger with its activator, markers and clipping template.
GrassPatchActivator& buildPatch(lv::Scene& scene, const Plan& plan, const Canvases& canvases);
// A patch trigger of size at center over the canvases, with its markers at the plane's corners.
GrassPatchActivator& addPatch(lv::Scene& scene, const char* name, lv::Vec3 center, lv::Vec2 size,
                              const Canvases& canvases, lv::GameObject& clippingTemplate);
// The checker measuring the field, showing its share on fill.
PercentageChecker& buildChecker(lv::Scene& scene, const Plan& plan, const Canvases& canvases,
                                lv::Image& fill);
// The painter on the mower; stamps are shares of the field's width.
PositionPainter& addPainter(lv::GameObject& mower, float removalStamp, float bendStamp);

} // namespace game::scenes::patch
