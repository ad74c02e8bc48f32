/*
 * Shows the model of the stored selection, then gathers the active objects that carry the searched
 * name and hands their direct children the first model's mesh.
 */
#include "garage/SetRing.h"

#include <string>

#include "gameplay/SavedProgress.h"
#include "garage/SkinNumber.h"
#include "platform/render/render.h"

namespace game {

void SetRing::start() {
    // rings must not be empty: an unusable stored number falls back to index 0, which also
    // supplies the mesh.
    const int selected = garage::storedSelection(static_cast<int>(rings.size()));
    rings[static_cast<size_t>(selected)]->setActive(true);
    for (lv::GameObject* o : lv::Engine::current()->objects())
        if (o->activeInHierarchy() && o->name == nameToAdd) goList.emplace_back(*o);
    lv::Log::info(std::to_string(goList.size()));
    const lv::MeshKind mesh = rings[0]->getComponent<lv::Renderer>()->mesh;
    for (const lv::Ref<lv::GameObject>& found : goList) {
        lv::Transform& t = found->transform();
        for (int i = 0; i < t.childCount(); ++i) {
            lv::Log::info("sadasdas");
            lv::Ref<lv::Renderer>(t.child(i)->gameObject().getComponent<lv::Renderer>())->mesh = mesh;
        }
    }
}

} // namespace game
