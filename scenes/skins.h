// The mower skins, numbered from 0 in this table's order: the shop's `players` and the level's
// `rings` are both built from it, so their order cannot drift.
//
// Every skin is the same ride-on mower, about 0.7 m wide and 1 m long: four wheels, a cutting deck
// under the middle, a seat, a steering wheel and a rack for the boxes behind the seat. Skins differ
// in the body on the chassis (its mesh, size and colour) and in their trim.
#pragma once

#include <vector>

#include "platform/core/core.h"
#include "platform/render/render.h"

namespace game::scenes::skins {

enum class Sale { Default, Money, Score }; // Score: sold for score, or unlocked free from its pop-up

// A part of the model beside its body: where and how large, in metres, on the mower's frame (origin
// on the ground under the mower's centre, +z forward).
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

// The mower's frame, in metres.
inline constexpr float BodyCentreY = 0.3f; // the body's centre above the ground
inline constexpr float RearWheelRadius = 0.15f;
inline constexpr float FrontWheelRadius = 0.11f;
inline constexpr float Width = 0.7f; // over the rear wheels
inline constexpr float Length = 1.0f;
// The rack over the body's back, behind the seat, where the boxes stack.
inline constexpr float RackZ = -0.36f;
inline constexpr float RackTop = 0.45f;

// The model of skin n under parent, its frame's origin at `at` (on the ground) and sized by scale:
// the root is drawn with the body mesh (the model's mesh filter) and sized as the body; a "Frame"
// under it, of unit scale again, holds the chassis and the parts. wheelSpin (degrees a second at
// the wheels' rim speed for the rear ones) makes the wheels turn while the mower is driven; 0 keeps
// them still. Hidden when made.
lv::GameObject& buildModel(lv::Scene& scene, int n, lv::GameObject& parent, lv::Vec3 at, float scale = 1,
                           float wheelSpin = 0);

} // namespace game::scenes::skins
