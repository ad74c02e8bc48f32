#include "platform/render/gl/meshes.h"

#include <cmath>

namespace lv::gl {

namespace {

constexpr float Tau = 2 * math::Pi;

struct Builder {
    MeshData mesh;

    std::uint32_t vertex(Vec3 p, Vec3 n, Vec2 uv) {
        mesh.vertices.push_back({p, n, uv});
        return static_cast<std::uint32_t>(mesh.vertices.size() - 1);
    }
    // Orders the corners so the face is clockwise seen from the side its normals point to.
    void triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        const MeshVertex &va = mesh.vertices[a], &vb = mesh.vertices[b], &vc = mesh.vertices[c];
        const Vec3 facing = va.normal + vb.normal + vc.normal;
        const Vec3 cross = glm::cross(vb.position - va.position, vc.position - va.position);
        if (glm::dot(cross, facing) < 0) std::swap(b, c);
        mesh.indices.insert(mesh.indices.end(), {a, b, c});
    }
    void quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
        triangle(a, b, c);
        triangle(a, c, d);
    }
    // A flat face with corners centre +- u +- v.
    void face(Vec3 centre, Vec3 u, Vec3 v, Vec3 normal) {
        const std::uint32_t a = vertex(centre - u - v, normal, {0, 0});
        const std::uint32_t b = vertex(centre + u - v, normal, {1, 0});
        const std::uint32_t c = vertex(centre + u + v, normal, {1, 1});
        const std::uint32_t d = vertex(centre - u + v, normal, {0, 1});
        quad(a, b, c, d);
    }
    // A disc at height y facing normal (up or down).
    void disc(float y, float radius, Vec3 normal, int segments) {
        const std::uint32_t centre = vertex({0, y, 0}, normal, {0.5f, 0.5f});
        const std::uint32_t first = static_cast<std::uint32_t>(mesh.vertices.size());
        for (int i = 0; i <= segments; ++i) {
            const float a = Tau * static_cast<float>(i) / static_cast<float>(segments);
            vertex({radius * std::cos(a), y, radius * std::sin(a)}, normal,
                   {0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
        }
        for (int i = 0; i < segments; ++i)
            triangle(centre, first + static_cast<std::uint32_t>(i),
                     first + static_cast<std::uint32_t>(i + 1));
    }
    // A surface of revolution about y through the profile points (radius, height), with the normals
    // given per profile point.
    void lathe(const std::vector<Vec2>& profile, const std::vector<Vec2>& normals, int segments) {
        const auto rings = static_cast<std::uint32_t>(profile.size());
        const std::uint32_t first = static_cast<std::uint32_t>(mesh.vertices.size());
        for (int i = 0; i <= segments; ++i) {
            const float a = Tau * static_cast<float>(i) / static_cast<float>(segments);
            const float c = std::cos(a), s = std::sin(a);
            for (std::uint32_t r = 0; r < rings; ++r) {
                const Vec2 p = profile[r], n = normals[r];
                vertex({p.x * c, p.y, p.x * s}, glm::normalize(Vec3(n.x * c, n.y, n.x * s)),
                       {static_cast<float>(i) / static_cast<float>(segments),
                        static_cast<float>(r) / static_cast<float>(rings - 1)});
            }
        }
        for (int i = 0; i < segments; ++i)
            for (std::uint32_t r = 0; r + 1 < rings; ++r) {
                const std::uint32_t a = first + static_cast<std::uint32_t>(i) * rings + r;
                const std::uint32_t b = a + rings;
                if (profile[r].x > 0 || profile[r + 1].x > 0) {
                    if (profile[r].x <= 0)
                        triangle(a, b + 1, a + 1);
                    else if (profile[r + 1].x <= 0)
                        triangle(a, b, a + 1);
                    else
                        quad(a, b, b + 1, a + 1);
                }
            }
    }
};

// A half circle of radius r centred at height y: the profile of a sphere or a capsule's cap.
void arc(std::vector<Vec2>& profile, std::vector<Vec2>& normals, float r, float y, float from, float to,
         int steps) {
    for (int i = 0; i <= steps; ++i) {
        const float a = from + (to - from) * static_cast<float>(i) / static_cast<float>(steps);
        profile.push_back({r * std::cos(a), y + r * std::sin(a)});
        normals.push_back({std::cos(a), std::sin(a)});
    }
}

// A clump of thin blades, each one tapered triangle leaning out from the clump's centre, with both
// faces (the lit programs cull back faces): ten triangles, fewer than a cone. Normals lean up, so a
// blade is lit like the lawn it stands in rather than like a card.
void blades(Builder& b) {
    constexpr int Count = 5;
    // Each blade's height (of the unit) and lean out, fixed so that the clump looks the same everywhere.
    constexpr float Heights[Count] = {1.0f, 0.74f, 0.88f, 0.66f, 0.8f};
    constexpr float Leans[Count] = {0.2f, 0.38f, 0.28f, 0.42f, 0.32f};
    for (int i = 0; i < Count; ++i) {
        const float a = Tau * (static_cast<float>(i) + 0.35f * static_cast<float>(i % 2)) / Count;
        const Vec3 out(std::cos(a), 0, std::sin(a));
        const Vec3 across(-out.z, 0, out.x);
        constexpr float Width = 0.2f;
        const Vec3 foot = out * 0.1f + Vec3(0, -0.5f, 0);
        const Vec3 tip = foot + out * Leans[i] + Vec3(0, Heights[i], 0);
        for (float side : {1.0f, -1.0f}) {
            const Vec3 n = glm::normalize(math::Up + out * (0.35f * side));
            const std::uint32_t l = b.vertex(foot - across * Width, n, {0, 0});
            const std::uint32_t r = b.vertex(foot + across * Width, n, {1, 0});
            const std::uint32_t t = b.vertex(tip, n, {0.5f, 1});
            b.triangle(l, r, t);
        }
    }
}

} // namespace

MeshData buildMesh(MeshKind kind) {
    Builder b;
    const float h = 0.5f;
    switch (kind) {
    case MeshKind::None:
        break;
    case MeshKind::Plane:
    case MeshKind::Quad:
        b.face({0, 0, 0}, {h, 0, 0}, {0, 0, h}, math::Up);
        break;
    case MeshKind::Box:
        b.face({h, 0, 0}, {0, 0, h}, {0, h, 0}, {1, 0, 0});
        b.face({-h, 0, 0}, {0, 0, -h}, {0, h, 0}, {-1, 0, 0});
        b.face({0, h, 0}, {h, 0, 0}, {0, 0, h}, {0, 1, 0});
        b.face({0, -h, 0}, {h, 0, 0}, {0, 0, -h}, {0, -1, 0});
        b.face({0, 0, h}, {-h, 0, 0}, {0, h, 0}, {0, 0, 1});
        b.face({0, 0, -h}, {h, 0, 0}, {0, h, 0}, {0, 0, -1});
        break;
    case MeshKind::Cylinder:
        b.lathe({{h, -h}, {h, h}}, {{1, 0}, {1, 0}}, 24);
        b.disc(h, h, math::Up, 24);
        b.disc(-h, h, -math::Up, 24);
        break;
    case MeshKind::Sphere: {
        std::vector<Vec2> profile, normals;
        arc(profile, normals, h, 0, -math::Pi / 2, math::Pi / 2, 12);
        b.lathe(profile, normals, 24);
        break;
    }
    case MeshKind::Capsule: {
        const float r = 0.25f;
        std::vector<Vec2> profile, normals;
        arc(profile, normals, r, -h + r, -math::Pi / 2, 0, 6);
        arc(profile, normals, r, h - r, 0, math::Pi / 2, 6);
        b.lathe(profile, normals, 20);
        break;
    }
    case MeshKind::Blades:
        blades(b);
        break;
    case MeshKind::Cone: {
        // The side's normal leans up by the slope's angle.
        const Vec2 n = glm::normalize(Vec2(1, h));
        b.lathe({{h, -h}, {0, h}}, {n, n}, 8);
        b.disc(-h, h, -math::Up, 8);
        break;
    }
    }
    return b.mesh;
}

} // namespace lv::gl
