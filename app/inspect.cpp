/*
 * Reads the live scene and answers questions about it as JSON whose keys keep the order they were
 * added in. The view answers share one path: the first active camera becomes a Projection, world
 * points go through clip and then screen, and Bounds gathers the resulting pixels. UI elements
 * skip the camera, since their transforms are taken as pixels already. The dump and the object
 * answers read the engine's objects directly, the dump also the saved progress, the running tweens
 * and the focus.
 */
#include "app/inspect.h"

#include <variant>

#include <algorithm>
#include <optional>

#include <fmt/format.h>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/fx/fx.h"
#include "platform/prefs/prefs.h"
#include "platform/render/render.h"
#include "platform/tween/tween.h"
#include "platform/ui/focus.h"
#include "platform/ui/ui.h"

namespace app {

namespace {

using Json = nlohmann::ordered_json;

Json position(const lv::GameObject& o) {
    lv::Vec3 p = o.transform().position();
    return Json::array({p.x, p.y, p.z});
}

// Adds value under name, or under "name #n" when the name is taken.
void put(Json& map, const std::string& name, Json value) {
    std::string key = name;
    for (int n = 2; map.contains(key); ++n)
        key = fmt::format("{} #{}", name, n);
    map[key] = std::move(value);
}

// Looks past disabled components, so a switched-off one does not hide an enabled one behind it;
// null when none is enabled.
template <class T> T* activeComponent(const lv::GameObject& o) {
    for (T* c : o.getComponents<T>())
        if (c->isActiveAndEnabled()) return c;
    return nullptr;
}

// The main camera's projection at the engine's screen size, as the renderer draws it.
struct Projection {
    lv::Mat4 viewProjection{1};
    float nearPlane = 0.1f;
    float w = 0, h = 0;

    // Clip-space position of a world point.
    lv::Vec4 clip(lv::Vec3 p) const { return viewProjection * lv::Vec4(p, 1); }
    // Divides by w and maps -1..1 to pixels from the bottom left: on a screen 540 wide, c.x / c.w
    // = 0.5 gives 0.75 * 540 = 405. The caller must keep c.w away from zero.
    lv::Vec2 screen(lv::Vec4 c) const {
        return {(c.x / c.w * 0.5f + 0.5f) * w, (c.y / c.w * 0.5f + 0.5f) * h};
    }
};

std::optional<Projection> mainProjection(const lv::Engine& engine) {
    const lv::Camera* camera = nullptr;
    for (lv::Camera* c : engine.findObjectsOfType<lv::Camera>())
        if (c->isActiveAndEnabled()) {
            camera = c;
            break;
        }
    if (!camera) return std::nullopt;
    Projection p;
    p.w = static_cast<float>(engine.screenWidth());
    p.h = static_cast<float>(engine.screenHeight());
    const lv::Transform& eye = camera->transform();
    // The scale is fixed at 1, so a scaled camera object does not stretch the picture.
    const lv::Mat4 view = glm::inverse(lv::math::trs(eye.position(), eye.rotation(), lv::Vec3(1)));
    // With this left-handed projection a clip position's w is the point's depth in front of the
    // camera. That is why addBox and viewPoint can compare w with nearPlane directly. The max
    // keeps a screen of no height from dividing by zero.
    const lv::Mat4 projection = glm::perspectiveLH_NO(
        glm::radians(camera->fieldOfView), p.w / std::max(p.h, 1.0f), camera->nearPlane, camera->farPlane);
    p.viewProjection = projection * view;
    p.nearPlane = camera->nearPlane;
    return p;
}

struct Bounds {
    // Starts inside out, so empty() holds until a point is added, and the first point becomes both
    // corners.
    lv::Vec2 lo{1e30f}, hi{-1e30f};
    bool empty() const { return lo.x > hi.x; }
    void add(lv::Vec2 p) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
};

// The screen bounds of a renderer's unit mesh box, cut at the near plane: the corners in front, and
// where the box's edges cross the plane.
void addBox(const Projection& p, const lv::Mat4& model, Bounds& bounds) {
    lv::Vec4 corners[8];
    for (int i = 0; i < 8; ++i) {
        // The three low bits of i pick the side on x, y and z: corner 5 (binary 101) is (0.5,
        // -0.5, 0.5).
        const lv::Vec3 local((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f);
        corners[i] = p.clip(lv::Vec3(model * lv::Vec4(local, 1)));
        // Corners nearer than the plane are left out, because dividing by a small or negative w
        // would throw them far off or mirror them.
        if (corners[i].w >= p.nearPlane) bounds.add(p.screen(corners[i]));
    }
    for (int i = 0; i < 8; ++i)
        for (int bit : {1, 2, 4}) {
            // An edge joins two corners that differ in one bit. Starting only from the corner with
            // that bit clear visits each of the 12 edges once.
            if (i & bit) continue;
            const lv::Vec4 a = corners[i], b = corners[i | bit];
            // Both ends on one side means no crossing. It also means that past this line the two w
            // values differ, so the division below is sound.
            if ((a.w < p.nearPlane) == (b.w < p.nearPlane)) continue;
            // The share of the way from a to b at which w reaches the near plane: with nearPlane
            // 0.1, a.w -0.9 and b.w 1.1, t is 1.0 / 2.0 = 0.5. Interpolating before the divide by
            // w keeps the point on the straight edge.
            const float t = (p.nearPlane - a.w) / (b.w - a.w);
            bounds.add(p.screen(a + (b - a) * t));
        }
}

void addRenderers(const Projection& p, const lv::GameObject& o, Bounds& bounds) {
    // An inactive object ends the walk for its whole subtree, as its children cannot be active in
    // the hierarchy either.
    if (!o.activeInHierarchy()) return;
    for (const lv::Renderer* r : o.getComponents<lv::Renderer>())
        if (r->isActiveAndEnabled() && r->mesh != lv::MeshKind::None)
            addBox(p, r->transform().localToWorld(), bounds);
    for (const lv::Transform* child : o.transform().children())
        addRenderers(p, child->gameObject(), bounds);
}

// A UI element's rectangle in screen pixels, as ui::contains takes it.
bool uiRect(const lv::GameObject& o, Bounds& bounds) {
    const auto* rect = o.getComponent<lv::RectTransform>();
    if (!rect) return false;
    const lv::Vec3 c = o.transform().position();
    const lv::Vec3 s = o.transform().lossyScale();
    const lv::Vec2 size = rect->sizeDelta * lv::Vec2(s.x, s.y);
    // The transform's position is where the pivot lies, so the low corner is the pivot's share of
    // the size back from it: size 100 x 40, pivot (0.5, 0.5) at (200, 100) gives (150, 80) to
    // (250, 120).
    const lv::Vec2 a = lv::Vec2(c) - size * rect->pivot;
    bounds.add(a);
    bounds.add(a + size);
    return true;
}

Json screenSize(const lv::Engine& engine) {
    return Json::array({engine.screenWidth(), engine.screenHeight()});
}

} // namespace

Json viewObject(lv::Engine& engine, std::string_view name) {
    Json out{{"name", std::string(name)}};
    lv::GameObject* o = findAnyObject(engine, name);
    out["exists"] = o != nullptr;
    out["screen"] = screenSize(engine);
    Bounds bounds;
    // The camera is asked only when the object has no UI rectangle. A missing object, no active
    // camera or nothing drawn in front of it all leave bounds empty, which gives the null rect
    // below.
    if (o && !uiRect(*o, bounds))
        if (const std::optional<Projection> p = mainProjection(engine)) addRenderers(*p, *o, bounds);
    if (bounds.empty()) {
        out["rect"] = nullptr;
        out["inside"] = 0;
        return out;
    }
    const float w = static_cast<float>(engine.screenWidth()), h = static_cast<float>(engine.screenHeight());
    const lv::Vec2 lo = glm::max(bounds.lo, lv::Vec2(0)), hi = glm::min(bounds.hi, lv::Vec2(w, h));
    const lv::Vec2 size = bounds.hi - bounds.lo;
    const float area = size.x * size.y;
    // Each side is held at zero before multiplying, or a rectangle off the screen both ways would
    // have two negative sides and a positive area. A box from (-50, 0) to (50, 100) keeps 50 x 100
    // of its 10000 pixels, so inside is 0.5.
    const float on = std::max(hi.x - lo.x, 0.0f) * std::max(hi.y - lo.y, 0.0f);
    out["rect"] = Json::array({bounds.lo.x, bounds.lo.y, bounds.hi.x, bounds.hi.y});
    // A rectangle of no area (a flat element seen edge on) is inside when its line is.
    out["inside"] = area > 0 ? on / area : (lo.x <= hi.x && lo.y <= hi.y ? 1.0f : 0.0f);
    return out;
}

Json viewPoint(lv::Engine& engine, lv::Vec3 world) {
    Json out{{"world", Json::array({world.x, world.y, world.z})}, {"screen", screenSize(engine)}};
    const std::optional<Projection> p = mainProjection(engine);
    if (!p) {
        out["point"] = nullptr;
        out["front"] = false;
        return out;
    }
    const lv::Vec4 c = p->clip(world);
    const bool front = c.w >= p->nearPlane;
    // Behind the camera the projection mirrors; the point is still given, with front false.
    const lv::Vec2 s = c.w != 0 ? p->screen(c) : lv::Vec2(0);
    out["point"] = Json::array({s.x, s.y});
    out["front"] = front;
    return out;
}

lv::GameObject* findAnyObject(lv::Engine& engine, std::string_view name) {
    lv::GameObject* inactive = nullptr;
    for (lv::GameObject* o : engine.objects()) {
        // The search goes on past an inactive match, since an active object of the same name may
        // come later.
        if (o->name != name) continue;
        if (o->activeInHierarchy()) return o;
        if (!inactive) inactive = o;
    }
    return inactive;
}

Json dumpScene(lv::Engine& engine) {
    // Stays an empty object when no store is current. The visit below writes each value with its
    // own JSON type rather than as text.
    Json progress = Json::object();
    if (lv::PrefsStore* store = lv::Prefs::current())
        for (const auto& [key, value] : store->entries())
            std::visit([&, &k = key](const auto& v) { progress[k] = v; }, value);

    Json texts = Json::object(), sliders = Json::object(), images = Json::object();
    Json panels = Json::array(), particles = Json::object();
    for (lv::GameObject* o : engine.objects()) {
        if (!o->activeInHierarchy()) continue;
        if (lv::Text* t = activeComponent<lv::Text>(*o)) put(texts, o->name, t->text);
        if (lv::Slider* s = activeComponent<lv::Slider>(*o))
            put(sliders, o->name, Json{{"value", s->value()}, {"max", s->maxValue()}});
        // Does not use activeComponent, because the image must be filled as well: a plain image
        // ahead of the filled one is passed over. Only the first match of an object is reported.
        for (lv::Image* image : o->getComponents<lv::Image>())
            if (image->filled && image->isActiveAndEnabled()) {
                put(images, o->name, image->fillAmount());
                break;
            }
        // Panels form a list, so two of the same name appear twice with no number added.
        if (activeComponent<lv::Panel>(*o)) panels.push_back(o->name);
        // Particle systems that have played, with what they hold now.
        for (lv::ParticleSystem* ps : o->getComponents<lv::ParticleSystem>())
            if (ps->playCount() > 0)
                put(particles, o->name,
                    Json{{"playing", ps->isPlaying()},
                         {"live", ps->particles().size()},
                         {"plays", ps->playCount()}});
    }
    Json tweens = Json::array();
    for (const lv::TweenInfo& t : lv::Tweens::list())
        tweens.push_back(Json{{"kind", t.kind}, {"target", t.target}, {"progress", t.progress}});
    const lv::SceneInfo& scene = engine.activeScene();
    // The keyboard and pad focus: the top layer's controls in order, the focused one, the ring.
    Json order = Json::array();
    for (const lv::ui::focus::Item& item : lv::ui::focus::items(engine))
        order.push_back(item.name());
    const std::optional<lv::ui::focus::Item> focused = lv::ui::focus::current(engine);
    // focused is null when no control has the focus, while the order is still listed.
    Json focus{{"order", std::move(order)},
               {"focused", focused ? Json(focused->name()) : Json()},
               {"ring", lv::ui::focus::ringShown(engine)}};
    return Json{{"scene", {{"index", scene.buildIndex}, {"name", scene.name}}},
                {"progress", std::move(progress)},
                {"texts", std::move(texts)},
                {"sliders", std::move(sliders)},
                {"images", std::move(images)},
                {"panels", std::move(panels)},
                {"tweens", std::move(tweens)},
                {"particles", std::move(particles)},
                {"focus", std::move(focus)}};
}

Json describeObject(lv::Engine& engine, std::string_view name) {
    Json out{{"name", std::string(name)}};
    lv::GameObject* o = findAnyObject(engine, name);
    out["exists"] = o != nullptr;
    // An unknown name is an answer and not an error: it carries only name and exists.
    if (!o) return out;
    out["active"] = o->activeInHierarchy();
    out["position"] = position(*o);
    out["tag"] = o->tag;
    return out;
}

Json describeTagged(lv::Engine& engine, std::string_view tag) {
    Json list = Json::array();
    for (lv::GameObject* o : engine.findWithTag(tag))
        list.push_back(Json{{"name", o->name}, {"position", position(*o)}});
    return Json{{"tag", std::string(tag)}, {"objects", std::move(list)}};
}

} // namespace app
