// Game objects: a name, a tag, an active flag, a transform and components.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/transform.h"

namespace lv {

// Neither copyable nor publicly constructible: the engine, a friend, makes objects, and duplicates
// come from Engine::instantiate.
class GameObject : public Object {
public:
    ~GameObject() override;
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    std::string name;
    std::string tag = "Untagged";

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    Engine& engine() const { return *engine_; }

    bool activeSelf() const { return activeSelf_; }
    // False also when an ancestor is off, so it can differ from activeSelf.
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void setActive(bool active);
    bool compareTag(std::string_view t) const { return tag == t; }
    bool isTemplate() const { return template_; }
    bool persistent() const { return persistent_; }

    // The reference is taken before the move empties the pointer. It stays valid as the list
    // grows, since the component itself sits on the heap.
    template <class T, class... Args> T& addComponent(Args&&... args) {
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *component;
        attach(std::move(component));
        return ref;
    }
    // Matches by dynamic_cast, so T may be a base class; the first match in list order wins.
    // Components queued for destruction are skipped although they are still in the list.
    template <class T> T* getComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyQueued_) return t;
        return nullptr;
    }
    template <class T> std::vector<T*> getComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyQueued_) out.push_back(t);
        return out;
    }
    // This object's or a descendant's component, depth first; inactive objects only when asked.
    template <class T> T* getComponentInChildren(bool includeInactive = false) const {
        // An inactive object ends the search for its whole subtree, not just for itself.
        if (!includeInactive && !activeInHierarchy_) return nullptr;
        if (T* t = getComponent<T>()) return t;
        for (Transform* c : transform_.children())
            if (T* t = c->gameObject().getComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    // Starts at this object and climbs to the root. Unlike the search through children, it ignores
    // the active flags.
    template <class T> T* getComponentInParent() const {
        for (const Transform* t = &transform_; t; t = t->parent())
            if (T* c = t->gameObject().getComponent<T>()) return c;
        return nullptr;
    }
    // Unlike getComponent, this still includes components queued for destruction.
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

private:
    friend class Engine;
    friend class Transform;
    GameObject(Engine& engine, std::string name);
    void attach(std::unique_ptr<Component> component);
    void parentChanged();

    Engine* engine_;
    Transform transform_;
    std::vector<std::unique_ptr<Component>> components_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool template_ = false;
    bool persistent_ = false;
    bool destroyQueued_ = false;
    int sceneId_ = 0;
    // Engine::inSceneOrder compares these, so they must rise with creation order.
    size_t slot_ = 0; // index in the engine's object list
};

// Defined here because the body needs the complete GameObject type.
template <class T> T* Component::getComponent() const {
    return owner_->getComponent<T>();
}

} // namespace lv
