// Draws the level's look when the scene wakes: the grass land and the materials of grass, boxes,
// clippings, ground, platform, bridge and water.
#pragma once

#include <memory>
#include <vector>

#include "platform/core/core.h"
#include "platform/fx/fx.h"
#include "platform/render/render.h"

namespace game {

class RandomLevelGenerator : public lv::Behaviour<RandomLevelGenerator> {
public:
    static constexpr const char* BoxMaterialFolder = "Grass Box/";

    lv::Ref<lv::GameObject> platform;
    lv::Ref<lv::GameObject> bridge;
    lv::Ref<lv::ParticleSystem> grassCutParticle;
    std::vector<lv::Ref<lv::GameObject>> grassLands; // templates
    std::vector<std::shared_ptr<lv::Material>> grassLandMaterials;
    std::vector<std::shared_ptr<lv::Material>> grassMaterials;
    std::vector<std::shared_ptr<lv::Material>> platformMaterials;
    std::vector<std::shared_ptr<lv::Material>> waterMaterials;
    std::shared_ptr<lv::Material> grassMat;
    std::shared_ptr<lv::Material> grassBoxMat;
    int levelNumber = 0;
    static inline lv::Ref<RandomLevelGenerator> instance;

    void awake() override;
};

} // namespace game
