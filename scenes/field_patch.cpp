/*
 * Assembles the painted field in steps: two planes with a paint canvas each, then a trigger whose
 * activator gets both canvases, then a checker on the field's renderer. The Canvases struct
 * carries the references between the steps, so buildCanvases must run before the others that take
 * it. The painter takes no canvases and only needs the mower.
 */
#include "scenes/field_patch.h"

#include "coverage/GrassParticle.h"
#include "coverage/Kernels.h"
#include "coverage/RTSetter.h"
#include "platform/physics/collider.h"

namespace game::scenes::patch {

using lv::Vec2;
using lv::Vec3;

namespace {
// Both planes get the same centre and scale from the plan, so one pair of corner markers serves
// both canvases.
lv::Renderer& plane(lv::Scene& scene, const char* name, const Plan& plan, lv::MeshKind mesh,
                    std::shared_ptr<lv::Material> material) {
    lv::GameObject& o = scene.create(name);
    o.transform().setPosition(plan.center);
    o.transform().setLocalScale({plan.size.x, 1, plan.size.y});
    lv::Renderer& r = o.addComponent<lv::Renderer>();
    r.mesh = mesh;
    r.setSharedMaterial(std::move(material));
    return r;
}
} // namespace

Canvases buildCanvases(lv::Scene& scene, const Plan& plan) {
    Canvases c;
    lv::Renderer& field = plane(scene, plan.names.field, plan, lv::MeshKind::Plane, plan.fieldMaterial);
    c.field = field;
    c.removal = field.gameObject().addComponent<lv::PaintCanvas>();
    c.removal->paintSets = {{0, "_NoGrassTex"}};

    // Without a mesh this plane draws nothing; its renderer is there to hold the bend material for
    // the canvas and the RTSetter.
    lv::Renderer& bend = plane(scene, plan.names.bend, plan, lv::MeshKind::None, plan.bendMaterial);
    c.bend = bend;
    c.wind = bend.gameObject().addComponent<lv::PaintCanvas>();
    c.wind->paintSets = {{0, "_MainTex"}};
    return c;
}

GrassPatchActivator& addPatch(lv::Scene& scene, const char* name, Vec3 center, Vec2 size,
                              const Canvases& canvases, lv::GameObject& clippingTemplate) {
    lv::GameObject& patch = scene.create(name);
    patch.transform().setPosition(center);
    // The box is 1 high and raised by half, so it stands on center: from y 0 to 1 when center.y is
    // 0.
    patch.addComponent<lv::BoxCollider>(Vec3(size.x, 1, size.y), Vec3(0, 0.5f, 0)).setTrigger(true);
    GrassPatchActivator& a = patch.addComponent<GrassPatchActivator>();
    a._removeCanvas = canvases.removal;
    a._windCanvas = canvases.wind;
    a.computeShader = kernels::pixelChangeShader();
    a.grassParticle = clippingTemplate;
    a._mr = canvases.field;
    // Texture coordinates (0, 0) and (1, 1) of the canvas plane: its corners at -x -z and +x +z.
    const lv::Transform& field = canvases.field->transform();
    lv::GameObject& uv00 = scene.create("uv00", &patch);
    // Going through the plane's transform takes in its centre and scale: a 4 by 4 field at the
    // origin gives (-2, 0, -2) here and (2, 0, 2) below. The markers follow the plane, not the
    // patch, so a smaller patch still maps to the whole canvas.
    uv00.transform().setPosition(field.transformPoint({-0.5f, 0, -0.5f}));
    lv::GameObject& uv11 = scene.create("uv11", &patch);
    uv11.transform().setPosition(field.transformPoint({0.5f, 0, 0.5f}));
    a.uv00 = uv00.transform();
    a.uv11 = uv11.transform();
    return a;
}

GrassPatchActivator& buildPatch(lv::Scene& scene, const Plan& plan, const Canvases& canvases) {
    // The bend texture reaches the field material once the canvases have installed theirs.
    RTSetter& setter = scene.create("RTSetter").addComponent<RTSetter>();
    setter._meshRenderer = canvases.bend;
    setter._meshRenderer1 = canvases.field;

    lv::GameObject& clipping = scene.createTemplate(plan.names.clipping);
    kit::particles(clipping, plan.clipping, plan.clippingMaterial);
    clipping.addComponent<GrassParticle>();
    // The inset comes off both sides: 4 metres with an inset of 0.5 leaves 3. It must stay below
    // half the shorter side for the trigger to keep a size.
    const Vec2 inside = plan.size - Vec2(2 * plan.triggerInset);
    return addPatch(scene, plan.names.patch, {plan.center.x, 0, plan.center.z}, inside, canvases, clipping);
}

PercentageChecker& buildChecker(lv::Scene& scene, const Plan& plan, const Canvases& canvases,
                                lv::Image& fill) {
    PercentageChecker& checker = scene.create(plan.names.checker).addComponent<PercentageChecker>();
    checker._cs = kernels::coverageShader();
    checker._meshRenderer = canvases.field;
    checker._filledSlider = fill;
    return checker;
}

PositionPainter& addPainter(lv::GameObject& mower, float removalStamp, float bendStamp) {
    PositionPainter& painter = mower.addComponent<PositionPainter>();
    painter._removeBrush.scale = removalStamp;
    painter._bendBrush.scale = bendStamp;
    return painter;
}

} // namespace game::scenes::patch
