#include "gameplay/RandomLevelGenerator.h"

#include <string>

#include "gameplay/Water.h"

namespace game {

namespace {

// A random entry: an index drawn in [0, length). An empty array is a fault of the scene data.
template <class T> const T& pick(const std::vector<T>& entries) {
    return entries.at(static_cast<size_t>(lv::Random::range(0, static_cast<int>(entries.size()))));
}

// The object's renderer, or with inChildren the first one found in it or below it.
lv::Renderer& rendererOf(const lv::GameObject& object, bool inChildren = false) {
    lv::Renderer* renderer =
        inChildren ? object.getComponentInChildren<lv::Renderer>() : object.getComponent<lv::Renderer>();
    if (!renderer) throw lv::MissingReference("no renderer on \"" + object.name + "\"");
    return *renderer;
}

// A material the scene must supply: a missing one throws, like a missing reference.
lv::Material& required(const std::shared_ptr<lv::Material>& material, const char* what) {
    if (!material) throw lv::MissingReference(std::string(what) + " is not set");
    return *material;
}

} // namespace

void RandomLevelGenerator::awake() {
    instance = *this;
    levelNumber = lv::Random::range(0, static_cast<int>(grassLands.size()));

    const lv::Material& g = required(pick(grassMaterials), "a grass material");
    required(grassMat, "grassMat").copyPropertiesFrom(g);
    lv::Log::info(g.name);

    const std::string boxPath = BoxMaterialFolder + g.name;
    const std::shared_ptr<lv::Material> box = lv::Resources::loadMaterial(boxPath);
    if (!box) throw lv::MissingReference("no material at \"" + boxPath + "\"");
    required(grassBoxMat, "grassBoxMat").copyPropertiesFrom(*box);

    grassCutParticle->rendererMaterial = grassBoxMat;

    lv::GameObject& land = lv::instantiate(*grassLands.at(static_cast<size_t>(levelNumber)),
                                           transform().position(), transform().rotation());
    rendererOf(land, true).setMaterial(pick(grassLandMaterials));

    const std::shared_ptr<lv::Material>& p = pick(platformMaterials);
    rendererOf(*platform).setMaterial(p);
    rendererOf(*bridge).setMaterial(p);

    Water* water = lv::findObjectOfType<Water>();
    if (!water) throw lv::MissingReference("no Water in the scene");
    rendererOf(water->gameObject()).setMaterial(pick(waterMaterials));
}

} // namespace game
