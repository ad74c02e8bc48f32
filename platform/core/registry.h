// Lists of the components of one class that are enabled on active objects, kept as they come and go,
// so that a reader each frame (the renderer, the UI) walks only them instead of every object.
//
// A class joins from its onEnable and leaves from its onDisable (which also runs before it is
// destroyed), holding an EnabledSlot:
//
//     void onEnable() override { EnabledList<Renderer>::add(*this); }
//     void onDisable() override { EnabledList<Renderer>::remove(*this); }
//
// The list reads in scene order, as findObjectsOfType gives them: by object creation, then by the
// order of the object's components.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/fresh_on_copy.h"

namespace lv {

// Where a component stands in its list.
class EnabledPlace {
public:
    bool listed() const { return index != SIZE_MAX; }

private:
    template <class T> friend class EnabledList;
    std::size_t index = SIZE_MAX;
};
// A copy is in no list.
using EnabledSlot = detail::FreshOnCopy<EnabledPlace>;

template <class T> class EnabledList final : public EngineSystem {
public:
    explicit EnabledList(Engine&) {}

    static void add(T& c) {
        if (c.enabledSlot.listed()) return;
        EnabledList& list = c.engine().template system<EnabledList>();
        if (!list.items_.empty() && list.items_.back() && !Engine::inSceneOrder(*list.items_.back(), c))
            list.sorted_ = false;
        c.enabledSlot.index = list.items_.size();
        list.items_.push_back(&c);
    }
    static void remove(T& c) {
        if (!c.enabledSlot.listed()) return;
        EnabledList* list = c.engine().template findSystem<EnabledList>();
        if (list) {
            list->items_[c.enabledSlot.index] = nullptr;
            ++list->holes_;
        }
        c.enabledSlot.index = SIZE_MAX;
    }
    // The enabled components of engine, in scene order, without gaps.
    static const std::vector<T*>& of(const Engine& engine) {
        EnabledList* list = engine.findSystem<EnabledList>();
        if (!list) {
            static const std::vector<T*> none;
            return none;
        }
        list->tidy();
        return list->items_;
    }

private:
    void tidy() {
        if (holes_ > 0) std::erase(items_, nullptr);
        if (!sorted_)
            std::stable_sort(items_.begin(), items_.end(),
                             [](const T* a, const T* b) { return Engine::inSceneOrder(*a, *b); });
        if (holes_ > 0 || !sorted_)
            for (std::size_t i = 0; i < items_.size(); ++i)
                items_[i]->enabledSlot.index = i;
        holes_ = 0;
        sorted_ = true;
    }
    std::vector<T*> items_;
    std::size_t holes_ = 0;
    bool sorted_ = true;
};

} // namespace lv
