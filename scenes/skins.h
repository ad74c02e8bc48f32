// The mower skins, numbered from 0 in this table's order: the shop's `players` and the level's
// `rings` are both built from it, so their order cannot drift.
#pragma once

#include <vector>

#include "platform/core/core.h"
#include "platform/render/render.h"

namespace scenes::skins {

enum class Sale { Default, Money, Score }; // Score: sold for score, or unlocked free from its pop-up

// A part of the model beside its body: where and how large, in metres, on the mower's frame.
struct Part {
    lv::MeshKind mesh;
    lv::Vec3 at;
    lv::Vec3 size;
    lv::Vec4 colour;
};

struct Skin {
    const char* name;
    Sale sale;
    lv::MeshKind body; // the model's own mesh
    lv::Vec3 bodySize;
    lv::Vec4 bodyColour;
    std::vector<Part> parts;
};

const std::vector<Skin>& table();
int count();

inline constexpr int MoneyPrice = 5000;
inline constexpr int ScorePrice = 10000;

// The model of skin n under parent: its root is drawn with the body mesh (the model's mesh filter)
// and sized as the body; the parts hang from it. Hidden when made.
lv::GameObject& buildModel(lv::Scene& scene, int n, lv::GameObject& parent, lv::Vec3 at, float scale = 1);

} // namespace scenes::skins
