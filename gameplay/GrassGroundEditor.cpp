/*
 * Spawns row times column copies at the prefab's own height; a zero or negative count plants
 * nothing.
 */
#include "gameplay/GrassGroundEditor.h"

namespace game {

void GrassGroundEditor::start() {
    const float y = grassPrefab->transform().position().y;
    for (int i = 0; i < row; ++i) {
        for (int j = 0; j < column; ++j) {
            // num is a density: at num = 2, j = 3 gives x = 1.5. It must not be zero.
            const lv::Vec3 at(static_cast<float>(j) / num, y, static_cast<float>(i) / num);
            lv::GameObject& item = lv::instantiate(*grassPrefab, at, transform().rotation());
            item.transform().setParent(parent ? &parent->transform() : nullptr, true);
        }
    }
}

} // namespace game
