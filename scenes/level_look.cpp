#include "scenes/level_look.h"

#include "gameplay/SavedProgress.h"

namespace game::scenes::look {

namespace {
constexpr lv::Vec4 rgb(int hex) {
    return {static_cast<float>((hex >> 16) & 255) / 255.0f, static_cast<float>((hex >> 8) & 255) / 255.0f,
            static_cast<float>(hex & 255) / 255.0f, 1};
}
} // namespace

// Each land shifts the grass and the water by some degrees of hue from the first, and has its own sand.
// The sand and the ground are given darker than they show: the sun lights them up.
const std::vector<Palette> palettes = {
    {"Meadow", rgb(0x5EA83C), rgb(0x4A8430), rgb(0xC4AE82), rgb(0x4FB7E0), rgb(0x2377A8), rgb(0x8FD0F2)},
    {"Orchard", rgb(0x8BAE38), rgb(0x748E2E), rgb(0xCFA36A), rgb(0x3FC7C0), rgb(0x12808A), rgb(0xA8DCEA)},
    {"Garden", rgb(0x3E9B5A), rgb(0x367646), rgb(0xA9A69C), rgb(0x5C9CE8), rgb(0x28489E), rgb(0x92C0F0)},
};

const Palette& paletteOf(int levelNumber) {
    const int n = static_cast<int>(palettes.size());
    return palettes[static_cast<size_t>(((levelNumber - 1) % n + n) % n)];
}

void LevelLook::start() {
    // A bad stored number is the level's own to warn of; the palette takes the first level's quietly.
    const int level =
        saved::readsAsStored(saved::LevelNo) ? saved::read(saved::LevelNo) : saved::LevelNo.defaultValue;
    const Palette& p = paletteOf(level);
    if (grass) grass->setColor(p.grass);
    if (sand) sand->setColor(p.sand);
    if (lv::Renderer* f = field.get()) f->material().setColor("_GrassColor", p.grass);
    if (lv::Renderer* w = water.get()) {
        lv::Material& m = w->material();
        m.setColor(p.shallow);
        m.setColor("_DeepColor", p.deep);
        m.setColor("_Island", island);
        m.setColor("_Platform", platform);
    }
    if (lv::Camera* c = camera.get()) c->background = p.sky;
    // The land the generator laid: its ground, the only one shown.
    for (lv::GameObject* o : lv::Engine::current()->objects())
        if (o->activeInHierarchy() && o->name == "Ground")
            if (lv::Renderer* r = o->getComponent<lv::Renderer>()) r->material().setColor(p.ground);
}

} // namespace game::scenes::look
