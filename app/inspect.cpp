#include "app/inspect.h"

#include <variant>

#include "platform/fx/fx.h"
#include "platform/prefs/prefs.h"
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
        key = name + " #" + std::to_string(n);
    map[key] = std::move(value);
}

template <class T> T* activeComponent(const lv::GameObject& o) {
    for (T* c : o.getComponents<T>())
        if (c->isActiveAndEnabled()) return c;
    return nullptr;
}

} // namespace

lv::GameObject* findAnyObject(lv::Engine& engine, std::string_view name) {
    lv::GameObject* inactive = nullptr;
    for (lv::GameObject* o : engine.objects()) {
        if (o->name != name) continue;
        if (o->activeInHierarchy()) return o;
        if (!inactive) inactive = o;
    }
    return inactive;
}

Json dumpScene(lv::Engine& engine) {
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
        for (lv::Image* image : o->getComponents<lv::Image>())
            if (image->filled && image->isActiveAndEnabled()) {
                put(images, o->name, image->fillAmount());
                break;
            }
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
