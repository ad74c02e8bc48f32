// The level's look: materials, the three grass looks with their box materials, and small helpers
// that give an object a mesh. Meshes are unit sized and centred on their object; the object's scale
// sizes them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/core.h"
#include "platform/render/render.h"

namespace game::scenes::art {

// One grass look: the grass material's name (and its box material's, under "Grass Box/") and colours.
struct GrassLook {
    const char* name;
    lv::Vec4 grass;
    lv::Vec4 box;
};
// One grass land: the ground model's name and the colour of its clippings.
struct LandLook {
    const char* name;
    lv::Vec4 clippings;
};

extern const std::vector<GrassLook> grassLooks;
extern const std::vector<LandLook> landLooks;

std::shared_ptr<lv::Material> material(std::string name, lv::Vec4 colour, std::string shader = "Standard");

// The candidates the level generator draws from.
std::vector<std::shared_ptr<lv::Material>> grassMaterials();
std::vector<std::shared_ptr<lv::Material>> grassLandMaterials();
std::vector<std::shared_ptr<lv::Material>> platformMaterials();
std::vector<std::shared_ptr<lv::Material>> waterMaterials();

// The painted field's grass colours: the look's grass colour in mowing stripes along z, with a little
// grain, width x height texels.
std::shared_ptr<lv::Texture> grassColourTexture(int width, int height, lv::Vec4 grass);
// A texture of width x height texels of one colour.
std::shared_ptr<lv::Texture> plainTexture(const char* name, int width, int height, lv::Vec4 colour);

// Registers "Grass Box/<name>" for every grass look.
void registerBoxMaterials();

// Draws mesh on object with material (shared, as assigned in a scene).
lv::Renderer& draw(lv::GameObject& object, lv::MeshKind mesh, std::shared_ptr<lv::Material> material);

} // namespace game::scenes::art
