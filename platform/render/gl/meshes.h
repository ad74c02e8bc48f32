// The meshes of render.h's MeshKind, built in code. Each is unit sized and centred on its object:
// plane and quad lie in the x-z plane facing up (u along x, v along z); box, sphere (diameter 1),
// cylinder and capsule (along y, height 1), cone (base at y = -0.5, tip at y = 0.5), blades (a clump
// standing on y = -0.5, the tallest tip at y = 0.5; v is the height along a blade, 0 at its foot).
// Triangles are clockwise seen from outside, as the engine's left-handed frame draws front faces.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/math/math.h"
#include "platform/render/render.h"

namespace lv::gl {

struct MeshVertex {
    Vec3 position;
    Vec3 normal;
    Vec2 uv;
};

struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<std::uint32_t> indices;
};

MeshData buildMesh(MeshKind kind);

} // namespace lv::gl
