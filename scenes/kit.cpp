/*
 * Builds the pieces that scenes are put together from and returns references the caller can adjust
 * further. Screen pieces start from makeScreen, whose canvas and size the panel and the
 * table-driven button read; element underlies text, buttons and panels. World pieces are plain
 * scene objects: zone reuses block for its pad, and block gets its mesh through art::draw.
 */
#include "scenes/kit.h"

#include <algorithm>

#include "gameplay/Feedback.h"
#include "platform/physics/collider.h"
#include "platform/ui/canvas_scaler.h"
#include "scenes/level_art.h"

namespace game::scenes::kit {

using lv::Vec2;
using lv::Vec3;
using lv::Vec4;

Screen makeScreen(lv::Scene&) {
    Screen s;
    lv::GameObject& canvas = lv::ui::createScaledCanvas("Canvas", ReferenceResolution, CanvasMatch);
    const lv::CanvasScaler& scaler = *canvas.getComponent<lv::CanvasScaler>();
    s.w = scaler.canvasSize().x;
    s.h = scaler.canvasSize().y;
    s.scale = scaler.scaleFactor();
    s.canvas = canvas;
    return s;
}

Vec2 Screen::toScreen(Vec2 canvasPoint) const {
    return canvas->getComponent<lv::CanvasScaler>()->toScreen(canvasPoint);
}

// The position is a canvas point even for a nested element: a button's label is given the button's
// own position, not zero.
lv::GameObject& element(const char* name, lv::GameObject& parent, Vec2 pos, Vec2 size) {
    return lv::ui::createElement(name, &parent.transform(), pos, size);
}

lv::Text& text(const char* name, lv::GameObject& parent, Vec2 pos, Vec2 size, std::string words,
               float fontSize, Vec4 colour) {
    lv::Text& t = element(name, parent, pos, size).addComponent<lv::Text>();
    t.text = std::move(words);
    t.fontSize = fontSize;
    t.color = colour;
    return t;
}

lv::Image& image(lv::GameObject& o, Vec4 colour, const char* sprite) {
    lv::Image& i = o.addComponent<lv::Image>();
    i.color = colour;
    i.sprite = sprite;
    return i;
}

lv::Button& button(const char* name, lv::GameObject& parent, Vec2 pos, Vec2 size, const char* label,
                   Vec4 colour, float fontSize) {
    lv::GameObject& o = element(name, parent, pos, size);
    image(o, colour, "button");
    text("Label", o, pos, size, label, fontSize);
    lv::Button& b = o.addComponent<lv::Button>();
    feedback::answerPresses(b); // a dip and a click, before the button's own action
    return b;
}

lv::AudioSource& music(lv::Scene& scene, const char* clip) {
    lv::AudioSource& source = scene.create("Music").addComponent<lv::AudioSource>();
    source.clip = {clip, 8.0f};
    source.loop = true;
    source.volume = 1;
    source.playOnAwake = true;
    return source;
}

lv::Button& button(const Screen& s, lv::GameObject& parent, const ButtonRow& b) {
    // The x share goes through the centred column, the y share through the full height. On a 720
    // by 960 canvas with the 540 column, {0.25, 0.46} lands at (225, 441.6).
    return button(b.name, parent, {s.x(b.at.x), s.h * b.at.y}, b.size, b.label, b.colour);
}

lv::GameObject& panel(const char* name, const Screen& s, const char* title, int rows) {
    lv::GameObject& o = element(name, *s.canvas, {s.w / 2, s.h / 2}, {s.w, s.h});
    image(o, {0, 0, 0, 0.6f});
    o.addComponent<lv::Panel>().modal = true;
    // An opaque card under the title and its button rows (at 0.46, 0.36 and 0.26 of the height), no
    // taller than they need: what lies beneath does not show through it.
    const float top = 0.64f, bottom = 0.385f - 0.10f * static_cast<float>(std::clamp(rows, 0, 3) - 1);
    // Each row lowers the card's bottom edge by 0.10 of the height: 0.385 for one row, 0.285 for
    // two, 0.185 for three. Counts outside 0 to 3 are clamped, and 0 ends the card at 0.485, just
    // under the title.
    image(element("Card", o, {s.w / 2, s.h * (top + bottom) / 2}, {PanelCardWidth, s.h * (top - bottom)}),
          PanelCard, "button");
    text("Title", o, {s.w / 2, s.h * 0.58f}, {PanelCardWidth - 24, 80}, title, 48, PanelInk);
    return o;
}

// Centre and size are local to the parent, so a scaled parent moves and stretches the block too;
// with a null parent they are world values.
lv::GameObject& block(lv::Scene& scene, const char* name, lv::GameObject* parent, Vec3 center, Vec3 size,
                      std::shared_ptr<lv::Material> m, Body body, lv::MeshKind mesh) {
    lv::GameObject& o = scene.create(name, parent);
    o.transform().setLocalPosition(center);
    o.transform().setLocalScale(size);
    art::draw(o, mesh, std::move(m));
    // The collider is given no size and relies on the object's scale. It stays a box even when
    // another mesh is drawn.
    if (body == Body::Solid) o.addComponent<lv::BoxCollider>();
    return o;
}

lv::GameObject& zone(lv::Scene& scene, const char* name, const char* tag, Vec3 foot, Vec2 size,
                     std::shared_ptr<lv::Material> pad) {
    lv::GameObject& o = scene.create(name);
    o.tag = tag;
    // Raised by half the trigger's height of 1, so that the box stands on foot. The object itself
    // keeps scale 1, because the pad below is its child and would be stretched with it.
    o.transform().setPosition(foot + Vec3(0, 0.5f, 0));
    o.addComponent<lv::BoxCollider>(Vec3(size.x, 1, size.y)).setTrigger(true);
    // The pad's centre ends up 0.01 above foot and it is 0.02 thick, so it lies on the ground
    // instead of level with it. A null material leaves the zone undrawn.
    if (pad) block(scene, "Pad", &o, {0, -0.49f, 0}, {size.x, 0.02f, size.y}, std::move(pad));
    return o;
}

lv::GameObject& gadget(lv::Scene& scene, const char* name, lv::GameObject& parent, Vec3 at) {
    lv::GameObject& o = scene.create(name, &parent);
    o.transform().setLocalPosition(at);
    return o;
}

lv::ParticleSystem& particles(lv::GameObject& object, const ParticleLook& look,
                              std::shared_ptr<lv::Material> material) {
    lv::ParticleSystem& p = object.addComponent<lv::ParticleSystem>();
    p.startColor = look.colour;
    p.startSize = look.size;
    p.startSpeed = look.speed;
    p.lifetime = look.lifetime;
    p.duration = look.duration;
    p.burstCount = look.burst;
    p.spreadAngle = look.spread;
    p.maxParticles = look.maxParticles;
    p.emitAxis = look.axis;
    p.gravity = look.gravity;
    // With no material given, the system keeps the one it already has.
    if (material) p.rendererMaterial = std::move(material);
    return p;
}

} // namespace game::scenes::kit
