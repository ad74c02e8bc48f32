#include "scenes/skins.h"

#include <string>

#include "scenes/level_art.h"

namespace scenes::skins {

using lv::MeshKind;
using lv::Vec3;
using lv::Vec4;

namespace {
constexpr Vec4 Black{0.1f, 0.1f, 0.1f, 1};
constexpr Vec4 Glass{0.6f, 0.85f, 1.0f, 1};
constexpr Vec4 White{0.95f, 0.95f, 0.95f, 1};
constexpr Vec4 Gold{1.0f, 0.78f, 0.2f, 1};

const std::vector<Skin> skins = {
    {"Classic",
     Sale::Default,
     MeshKind::Box,
     {0.55f, 0.25f, 0.8f},
     {0.85f, 0.2f, 0.15f, 1},
     {{MeshKind::Box, {0, 0.25f, 0.05f}, {0.3f, 0.25f, 0.2f}, Black}}},
    {"Racer",
     Sale::Money,
     MeshKind::Box,
     {0.5f, 0.15f, 0.95f},
     {0.3f, 0.8f, 0.25f, 1},
     {{MeshKind::Box, {0, 0.2f, -0.38f}, {0.56f, 0.05f, 0.14f}, Black},
      {MeshKind::Box, {0, 0.14f, 0.05f}, {0.26f, 0.14f, 0.22f}, White}}},
    {"Bubble",
     Sale::Money,
     MeshKind::Sphere,
     {0.6f, 0.4f, 0.8f},
     {0.25f, 0.45f, 0.95f, 1},
     {{MeshKind::Sphere, {0, 0.25f, 0}, {0.32f, 0.28f, 0.32f}, Glass}}},
    {"Barrel",
     Sale::Money,
     MeshKind::Cylinder,
     {0.5f, 0.4f, 0.5f},
     {0.95f, 0.5f, 0.1f, 1},
     {{MeshKind::Cylinder, {0, 0.24f, 0}, {0.56f, 0.06f, 0.56f}, Black},
      {MeshKind::Box, {0, 0, 0.34f}, {0.4f, 0.18f, 0.2f}, {0.95f, 0.5f, 0.1f, 1}}}},
    {"Capsule",
     Sale::Money,
     MeshKind::Capsule,
     {0.45f, 0.5f, 0.45f},
     {0.6f, 0.3f, 0.85f, 1},
     {{MeshKind::Box, {0, -0.05f, 0.05f}, {0.6f, 0.12f, 0.85f}, {0.35f, 0.15f, 0.5f, 1}}}},
    {"Tractor",
     Sale::Money,
     MeshKind::Box,
     {0.55f, 0.3f, 0.65f},
     {0.95f, 0.85f, 0.15f, 1},
     {{MeshKind::Box, {0, 0.38f, -0.1f}, {0.42f, 0.45f, 0.36f}, Glass},
      {MeshKind::Box, {0, 0.62f, -0.1f}, {0.48f, 0.05f, 0.42f}, {0.95f, 0.85f, 0.15f, 1}},
      {MeshKind::Cylinder, {0.15f, 0.3f, 0.25f}, {0.06f, 0.4f, 0.06f}, Black}}},
    {"Rocket",
     Sale::Score,
     MeshKind::Cone,
     {0.5f, 0.6f, 0.5f},
     White,
     {{MeshKind::Box, {0, -0.12f, 0}, {0.6f, 0.12f, 0.85f}, {0.9f, 0.15f, 0.2f, 1}},
      {MeshKind::Sphere, {0, 0.05f, 0.2f}, Vec3(0.14f), Glass}}},
    {"Ladybird",
     Sale::Score,
     MeshKind::Sphere,
     {0.6f, 0.35f, 0.85f},
     {0.9f, 0.1f, 0.1f, 1},
     {{MeshKind::Sphere, {0, 0.05f, 0.42f}, {0.3f, 0.22f, 0.2f}, Black},
      {MeshKind::Sphere, {0.14f, 0.15f, 0.1f}, Vec3(0.12f), Black},
      {MeshKind::Sphere, {-0.14f, 0.15f, -0.12f}, Vec3(0.12f), Black}}},
    {"Iceberg",
     Sale::Score,
     MeshKind::Box,
     {0.6f, 0.3f, 0.85f},
     {0.55f, 0.9f, 0.95f, 1},
     {{MeshKind::Cone, {0, 0.35f, 0}, {0.45f, 0.4f, 0.45f}, White}}},
    {"Golden",
     Sale::Score,
     MeshKind::Capsule,
     {0.5f, 0.35f, 0.5f},
     Gold,
     {{MeshKind::Box, {0, -0.04f, 0}, {0.58f, 0.1f, 0.85f}, Gold},
      {MeshKind::Cone, {0, 0.3f, 0}, Vec3(0.18f), White}}},
    {"Panda",
     Sale::Score,
     MeshKind::Box,
     {0.55f, 0.35f, 0.75f},
     White,
     {{MeshKind::Sphere, {0, 0.32f, 0.15f}, Vec3(0.32f), White},
      {MeshKind::Sphere, {0.13f, 0.45f, 0.15f}, Vec3(0.1f), Black},
      {MeshKind::Sphere, {-0.13f, 0.45f, 0.15f}, Vec3(0.1f), Black}}},
    {"Neon",
     Sale::Score,
     MeshKind::Cylinder,
     {0.6f, 0.2f, 0.6f},
     {1.0f, 0.3f, 0.75f, 1},
     {{MeshKind::Cylinder, {0, 0.2f, 0}, {0.3f, 0.3f, 0.3f}, {0.3f, 1.0f, 0.9f, 1}},
      {MeshKind::Sphere, {0, 0.4f, 0}, Vec3(0.16f), White}}},
};
} // namespace

const std::vector<Skin>& table() {
    return skins;
}

int count() {
    return static_cast<int>(skins.size());
}

lv::GameObject& buildModel(lv::Scene& scene, int n, lv::GameObject& parent, Vec3 at, float scale) {
    const Skin& skin = skins.at(static_cast<size_t>(n));
    lv::GameObject& root = scene.create("Skin" + std::to_string(n), &parent);
    root.transform().setLocalPosition(at);
    root.transform().setLocalScale(skin.bodySize * scale);
    art::draw(root, skin.body, art::material(std::string("Skin") + skin.name, skin.bodyColour));
    int k = 0;
    for (const Part& p : skin.parts) {
        // Parts are given on the mower's frame; the root's scale is the body's size.
        lv::GameObject& o = scene.create(std::string(skin.name) + "Part" + std::to_string(k++), &root);
        o.transform().setLocalPosition(p.at / skin.bodySize);
        o.transform().setLocalScale(p.size / skin.bodySize);
        art::draw(o, p.mesh, art::material(std::string(skin.name) + "Trim", p.colour));
    }
    root.setActive(false);
    return root;
}

} // namespace scenes::skins
