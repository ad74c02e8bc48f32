#include "scenes/field_patch.h"

#include "coverage/GrassParticle.h"
#include "coverage/Kernels.h"
#include "coverage/RTSetter.h"
#include "platform/physics/collider.h"

namespace scenes::patch {

using lv::Vec2;
using lv::Vec3;

namespace {
lv::Renderer& plane(lv::Scene& scene, const char* name, const Spec& spec, lv::MeshKind mesh,
                    std::shared_ptr<lv::Material> material) {
    lv::GameObject& o = scene.create(name);
    o.transform().setPosition(spec.center);
    o.transform().setLocalScale({spec.size.x, 1, spec.size.y});
    lv::Renderer& r = o.addComponent<lv::Renderer>();
    r.mesh = mesh;
    r.setSharedMaterial(std::move(material));
    return r;
}
} // namespace

Canvases buildCanvases(lv::Scene& scene, const Spec& spec) {
    Canvases c;
    lv::Renderer& field = plane(scene, spec.names.field, spec, lv::MeshKind::Plane, spec.fieldMaterial);
    c.field = field;
    c.removal = field.gameObject().addComponent<lv::PaintCanvas>();
    c.removal->paintSets = {{0, "_NoGrassTex"}};

    lv::Renderer& bend = plane(scene, spec.names.bend, spec, lv::MeshKind::None, spec.bendMaterial);
    c.bend = bend;
    c.wind = bend.gameObject().addComponent<lv::PaintCanvas>();
    c.wind->paintSets = {{0, "_MainTex"}};
    return c;
}

GrassPatchActivator& addPatch(lv::Scene& scene, const char* name, Vec3 center, Vec2 size,
                              const Canvases& canvases, lv::GameObject& clippingTemplate) {
    lv::GameObject& patch = scene.create(name);
    patch.transform().setPosition(center);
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
    uv00.transform().setPosition(field.transformPoint({-0.5f, 0, -0.5f}));
    lv::GameObject& uv11 = scene.create("uv11", &patch);
    uv11.transform().setPosition(field.transformPoint({0.5f, 0, 0.5f}));
    a.uv00 = uv00.transform();
    a.uv11 = uv11.transform();
    return a;
}

GrassPatchActivator& buildPatch(lv::Scene& scene, const Spec& spec, const Canvases& canvases) {
    // The bend texture reaches the field material once the canvases have installed theirs.
    RTSetter& setter = scene.create("RTSetter").addComponent<RTSetter>();
    setter._meshRenderer = canvases.bend;
    setter._meshRenderer1 = canvases.field;

    lv::GameObject& clipping = scene.createTemplate(spec.names.clipping);
    kit::particles(clipping, spec.clipping, spec.clippingMaterial);
    clipping.addComponent<GrassParticle>();
    const Vec2 inside = spec.size - Vec2(2 * spec.triggerInset);
    return addPatch(scene, spec.names.patch, {spec.center.x, 0, spec.center.z}, inside, canvases, clipping);
}

PercentageChecker& buildChecker(lv::Scene& scene, const Spec& spec, const Canvases& canvases,
                                lv::Image& fill) {
    PercentageChecker& checker = scene.create(spec.names.checker).addComponent<PercentageChecker>();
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

} // namespace scenes::patch
