// The level scene: the mower on a grass field on an island, a bridge to the sell platform, water all
// around, the camera and the screen UI. Every level is this scene loaded again.
#pragma once

#include "platform/core/engine.h"

namespace game::scenes {

inline constexpr const char* LevelSceneName = "Level";

struct LevelSettings {
    // The field: grassRows rows along z, alternately "Grass" and "Grass1" items, of grassColumns items
    // along x; rows are grassSpacing / 2 apart, items in a row grassSpacing apart.
    int grassRows = 60;
    int grassColumns = 40;
    float grassSpacing = 0.3f;
    bool plantGrass = true; // false builds the same level without its grass items

    // A field of exactly items grass items, split into rows and columns as near a square as they go.
    static LevelSettings withItems(int items);

    float fieldWidth() const { return static_cast<float>(grassColumns) * grassSpacing; }
    float fieldDepth() const { return static_cast<float>((grassRows + 1) / 2) * grassSpacing; }
};

void buildLevelScene(lv::Scene& scene, const LevelSettings& settings);

} // namespace game::scenes
