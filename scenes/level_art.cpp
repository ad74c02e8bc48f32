/*
 * Holds the level's colour tables and turns them into materials and generated textures. The grass
 * table feeds both the grass materials and the registered box materials, so a look added there
 * reaches both. Textures are filled texel by texel on the processor, four bytes each, and draw
 * attaches a mesh and material to an object.
 */
#include "scenes/level_art.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace game::scenes::art {

// Filled during static initialisation, so a static initialiser in another file must not count on
// finding entries here.
const std::vector<GrassLook> grassLooks = {
    {"Meadow", {0.30f, 0.68f, 0.22f, 1}, {0.45f, 0.75f, 0.28f, 1}},
    {"Spring", {0.52f, 0.82f, 0.26f, 1}, {0.66f, 0.88f, 0.35f, 1}},
    {"Olive", {0.42f, 0.52f, 0.18f, 1}, {0.58f, 0.62f, 0.26f, 1}},
};

const std::vector<LandLook> landLooks = {
    {"Meadow Land", {0.40f, 0.74f, 0.25f, 1}},
    {"Orchard Land", {0.55f, 0.70f, 0.22f, 1}},
    {"Garden Land", {0.35f, 0.62f, 0.30f, 1}},
};

std::shared_ptr<lv::Material> material(std::string name, lv::Vec4 colour, std::string shader) {
    auto m = std::make_shared<lv::Material>(std::move(name), std::move(shader));
    m->setColor(colour);
    return m;
}

// Keeps the order of grassLooks, so an index means the same look in both. Each call makes new
// materials, shared with no earlier result.
std::vector<std::shared_ptr<lv::Material>> grassMaterials() {
    std::vector<std::shared_ptr<lv::Material>> out;
    for (const GrassLook& look : grassLooks)
        out.push_back(material(look.name, look.grass));
    return out;
}

std::vector<std::shared_ptr<lv::Material>> grassLandMaterials() {
    return {material("Soil", {0.36f, 0.55f, 0.20f, 1}), material("Loam", {0.30f, 0.47f, 0.18f, 1}),
            material("Clay", {0.42f, 0.50f, 0.22f, 1})};
}

std::vector<std::shared_ptr<lv::Material>> platformMaterials() {
    return {material("Planks", {0.62f, 0.45f, 0.28f, 1}), material("Stone", {0.62f, 0.62f, 0.60f, 1}),
            material("Brick", {0.70f, 0.38f, 0.30f, 1})};
}

namespace {
// Soft diagonal ripples. The water's shader works them out rather than reading them (lit.frag's
// water): change both together. The texture stays on the material, whose scrolling offset moves
// the waves.
std::shared_ptr<lv::Texture> ripples() {
    constexpr int Size = 32;
    auto texture = std::make_shared<lv::Texture>("Ripples", Size, Size);
    std::vector<std::uint8_t>& px = texture->pixels();
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x) {
            // The phase depends on x + y, which makes the bands diagonal. It completes one turn
            // every 32 texels along either axis, so the texture repeats without a seam as its
            // offset scrolls.
            const float wave = 0.5f + 0.5f * std::sin(static_cast<float>(x + y) * 2 * lv::math::Pi / Size);
            // Maps a wave of 0 to 200 and a wave of 1 to 255, the most a byte holds.
            const auto v = static_cast<std::uint8_t>(200 + 55 * wave);
            std::uint8_t* p = &px[static_cast<size_t>((y * Size + x) * 4)];
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    return texture;
}
} // namespace

std::vector<std::shared_ptr<lv::Material>> waterMaterials() {
    std::vector<std::shared_ptr<lv::Material>> out = {material("Lake", {0.20f, 0.50f, 0.85f, 1}, "Water"),
                                                      material("Lagoon", {0.16f, 0.62f, 0.70f, 1}, "Water")};
    // One texture serves all the water materials, so changing its pixels changes every one of
    // them.
    const std::shared_ptr<lv::Texture> texture = ripples();
    for (auto& m : out)
        m->setTexture("_MainTex", texture);
    return out;
}

std::shared_ptr<lv::Texture> grassColourTexture(int width, int height, lv::Vec4 grass) {
    auto texture = std::make_shared<lv::Texture>("GrassColours", width, height);
    std::vector<std::uint8_t>& px = texture->pixels();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Soft patches of a lighter and a darker green, as a lawn grows unevenly, and a grain from
            // a cheap integer hash. The field's shader (coverage/field.frag) works the same patches
            // out rather than reading them: change both together.
            const float fx = static_cast<float>(x) / static_cast<float>(width) * 2 * lv::math::Pi;
            // Both coordinates make one full turn across the texture, and the sines below use
            // whole multiples of them, so the patches meet at opposite edges.
            const float fy = static_cast<float>(y) / static_cast<float>(height) * 2 * lv::math::Pi;
            const float patches = std::sin(fx * 3 + std::sin(fy * 2) * 1.5f) * std::sin(fy * 4 + fx) * 0.07f;
            std::uint32_t h =
                static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u;
            // Unsigned arithmetic wraps, so overflow here is well defined, and the same texel gets
            // the same grain on every run.
            h = (h ^ (h >> 13)) * 0x5bd1e995u;
            // The top byte gives -0.04 at 0 and +0.04 at 255. With patches within 0.07 either way,
            // the shade stays between 0.89 and 1.11.
            const float grain = static_cast<float>(h >> 24) / 255.0f * 0.08f - 0.04f;
            const float shade = 1 + patches + grain;
            std::uint8_t* p = &px[static_cast<size_t>((y * width + x) * 4)];
            // Scaling all three channels by one shade keeps the hue. The clamp matters for bright
            // colours: 0.95 at a shade of 1.1 is 1.045, which would not fit a byte.
            for (int c = 0; c < 3; ++c)
                p[c] =
                    static_cast<std::uint8_t>(std::lround(std::clamp(grass[c] * shade, 0.0f, 1.0f) * 255.0f));
            p[3] = 255;
        }
    // The texels were written straight into the pixel vector, so the version is raised by hand.
    ++texture->version;
    return texture;
}

std::shared_ptr<lv::Texture> plainTexture(const char* name, int width, int height, lv::Vec4 colour) {
    auto texture = std::make_shared<lv::Texture>(name, width, height);
    texture->fill(colour);
    return texture;
}

void registerBoxMaterials() {
    for (const GrassLook& look : grassLooks)
        lv::Resources::add(std::string("Grass Box/") + look.name, material(look.name, look.box));
}

// Adds a new renderer on each call, so call it once per object.
lv::Renderer& draw(lv::GameObject& object, lv::MeshKind mesh, std::shared_ptr<lv::Material> m) {
    lv::Renderer& r = object.addComponent<lv::Renderer>();
    r.mesh = mesh;
    r.setSharedMaterial(std::move(m));
    return r;
}

} // namespace game::scenes::art
