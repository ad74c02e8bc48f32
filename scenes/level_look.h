// The level's palette by level: the grass, the ground round the field, the shore's sand, the water
// from shallow to deep and the sky at the horizon (the fog's colour). Level 1 takes the first, each
// level after the next, round the table, so that two levels in a row never look alike.
#pragma once

#include <memory>
#include <vector>

#include "platform/core/core.h"
#include "platform/render/render.h"

namespace game::scenes::look {

struct Palette {
    const char* name;
    lv::Vec4 grass, ground, sand, shallow, deep, sky;
};

extern const std::vector<Palette> palettes;
// The palette of level number n (from 1).
const Palette& paletteOf(int levelNumber);

// Applies the stored level's palette when it starts: after the generator and the canvases have put
// their materials in place, so it tints those (each renderer's own instance, or the shared ones).
class LevelLook : public lv::Behaviour<LevelLook> {
public:
    std::shared_ptr<lv::Material> grass; // the grass items' material, shared by all of them
    std::shared_ptr<lv::Material> sand;  // the shores', shared
    lv::Ref<lv::Renderer> field;         // the painted field
    lv::Ref<lv::Renderer> water;
    lv::Ref<lv::Camera> camera;
    // Where the water is shallow: the islands' rectangles (x0, z0, x1, z1) on the water's material.
    lv::Vec4 island{0}, platform{0};

    void start() override;
};

} // namespace game::scenes::look
