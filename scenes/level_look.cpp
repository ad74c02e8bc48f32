#include "scenes/level_look.h"

#include "gameplay/SavedProgress.h"

namespace scenes::look {

namespace {
constexpr lv::Vec4 rgb(int hex) {
    return {static_cast<float>((hex >> 16) & 255) / 255.0f, static_cast<float>((hex >> 8) & 255) / 255.0f,
            static_cast<float>(hex & 255) / 255.0f, 1};
}
} // namespace

// Each land shifts the grass and the water by a few degrees of hue from the first.
const std::vector<Palette> palettes = {
    {"Meadow", rgb(0x5EA83C), rgb(0x5C9A3A), rgb(0xE6D3A3), rgb(0x4FB7E0), rgb(0x2377A8), rgb(0x8FD0F2)},
    {"Orchard", rgb(0x72AC36), rgb(0x6E9A38), rgb(0xEBD49C), rgb(0x45C4CC), rgb(0x17808F), rgb(0x9CD6EC)},
    {"Garden", rgb(0x4FA048), rgb(0x4F8E44), rgb(0xDDD3B4), rgb(0x5AA6E6), rgb(0x2A5FA8), rgb(0x98C8F0)},
};

const Palette& paletteOf(int levelNumber) {
    const int n = static_cast<int>(palettes.size());
    return palettes[static_cast<size_t>(((levelNumber - 1) % n + n) % n)];
}

void LevelLook::start() {
    // A bad stored number is the level's own to warn of; the palette takes the first level's quietly.
    const int level = lv::saved::readsAsStored(lv::saved::LevelNo) ? lv::saved::read(lv::saved::LevelNo)
                                                                    : lv::saved::LevelNo.defaultValue;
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

} // namespace scenes::look
