/*
 * Draws a model into a square texture by casting one ray per texel. collect walks the object tree
 * and turns each drawable renderer into a Part; render fits a view round the corners of those
 * parts, then sends parallel rays through trace, which moves a ray into the part's unit-mesh space
 * and picks the shape test. The shape tests share one Hit and overwrite it only with a nearer t,
 * so the parts need no sorting. The winning part's colour and normal give the texel.
 */
#include "scenes/skin_preview.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace game::scenes::preview {

using lv::Mat4;
using lv::Vec3;
using lv::Vec4;

namespace {

// Infinity serves both as the distance of a ray that has hit nothing and as an open limit.
constexpr float None = std::numeric_limits<float>::infinity();

struct Part {
    lv::MeshKind mesh;
    Mat4 toLocal;      // world to the unit mesh's space
    glm::mat3 normals; // local normals to world ones
    Vec3 colour;
};

struct Hit {
    float t = None;
    Vec3 normal{0, 1, 0}; // in the mesh's space
};

// The nearest t > 0 where the ray o + t d meets the unit box.
void box(Vec3 o, Vec3 d, Hit& hit) {
    // Clips the ray against three pairs of faces: near is the latest entry, far the earliest exit,
    // and axis the pair entered last. With o.z = -2 and d.z = 1 the z pair gives a = 1.5 and b =
    // 2.5.
    float near = -None, far = None;
    int axis = 0;
    for (int i = 0; i < 3; ++i) {
        // Dividing by a near-zero d[i] is avoided: a ray parallel to the pair misses when outside
        // it and is otherwise not limited by it.
        if (std::abs(d[i]) < 1e-9f) {
            if (std::abs(o[i]) > 0.5f) return;
            continue;
        }
        float a = (-0.5f - o[i]) / d[i], b = (0.5f - o[i]) / d[i];
        if (a > b) std::swap(a, b);
        if (a > near) {
            near = a;
            axis = i;
        }
        far = std::min(far, b);
    }
    // An entry at or behind the start is a miss, so a ray that begins inside the box does not hit
    // it.
    if (near > far || near <= 0 || near >= hit.t) return;
    hit.t = near;
    hit.normal = Vec3(0);
    hit.normal[axis] = d[axis] > 0 ? -1.0f : 1.0f;
}

// A sphere of radius r at c.
void sphere(Vec3 o, Vec3 d, Vec3 c, float r, Hit& hit, float yFrom = -None, float yTo = None) {
    const Vec3 oc = o - c;
    // b is half the usual linear coefficient, which removes the factors 2 and 4 from the root
    // formula.
    const float a = glm::dot(d, d), b = glm::dot(oc, d), k = glm::dot(oc, oc) - r * r;
    const float disc = b * b - a * k;
    if (disc < 0) return;
    const float t = (-b - std::sqrt(disc)) / a;
    if (t <= 0 || t >= hit.t) return;
    const Vec3 p = o + d * t;
    // Only the nearer root is tried. The capsule uses these limits to keep just the outer half of
    // each end sphere.
    if (p.y < yFrom || p.y > yTo) return;
    hit.t = t;
    hit.normal = p - c;
}

// A cylinder round y of radius r from y0 to y1, with its caps.
void cylinder(Vec3 o, Vec3 d, float r, float y0, float y1, Hit& hit, bool caps = true) {
    const float a = d.x * d.x + d.z * d.z, b = o.x * d.x + o.z * d.z, k = o.x * o.x + o.z * o.z - r * r;
    // A ray along y has a near 0 and no side wall to meet; it can still hit the caps below.
    if (a > 1e-12f) {
        const float disc = b * b - a * k;
        if (disc >= 0) {
            const float t = (-b - std::sqrt(disc)) / a;
            const Vec3 p = o + d * t;
            if (t > 0 && t < hit.t && p.y >= y0 && p.y <= y1) {
                hit.t = t;
                hit.normal = {p.x, 0, p.z};
            }
        }
    }
    if (!caps || std::abs(d.y) < 1e-9f) return;
    for (float y : {y0, y1}) {
        const float t = (y - o.y) / d.y;
        const Vec3 p = o + d * t;
        if (t > 0 && t < hit.t && p.x * p.x + p.z * p.z <= r * r) {
            hit.t = t;
            hit.normal = {0, y == y1 ? 1.0f : -1.0f, 0};
        }
    }
}

// The unit cone: base radius 0.5 at y = -0.5, tip at y = 0.5.
void cone(Vec3 o, Vec3 d, Hit& hit) {
    // x^2 + z^2 = (0.5 - y)^2 / 4 for y in [-0.5, 0.5]
    const float m = 0.25f;
    // Along the ray 0.5 - y equals h - t * d.y; putting that into the equation above gives a, b
    // (again halved) and k.
    const float h = 0.5f - o.y;
    const float a = d.x * d.x + d.z * d.z - m * d.y * d.y;
    const float b = o.x * d.x + o.z * d.z + m * h * d.y;
    const float k = o.x * o.x + o.z * o.z - m * h * h;
    const float disc = b * b - a * k;
    if (std::abs(a) > 1e-12f && disc >= 0) {
        const float s = std::sqrt(disc);
        // With a > 0 the nearer root comes first. With a < 0 the order flips, but then one root
        // lies on the mirrored cone above the tip, which the height test drops, so stopping at the
        // first fit is still right.
        for (float t : {(-b - s) / a, (-b + s) / a}) {
            const Vec3 p = o + d * t;
            if (t > 0 && t < hit.t && p.y >= -0.5f && p.y <= 0.5f) {
                hit.t = t;
                const float radial = std::sqrt(p.x * p.x + p.z * p.z) + 1e-6f;
                // The side narrows by 0.5 for each unit of height, so its normal rises 0.5 for
                // each 1 outward. The small term in radial prevents a division by zero at the tip.
                hit.normal = {p.x / radial, 0.5f, p.z / radial};
                break;
            }
        }
    }
    if (std::abs(d.y) > 1e-9f) {
        const float t = (-0.5f - o.y) / d.y;
        const Vec3 p = o + d * t;
        if (t > 0 && t < hit.t && p.x * p.x + p.z * p.z <= 0.25f) {
            hit.t = t;
            hit.normal = {0, -1, 0};
        }
    }
}

void trace(const Part& part, Vec3 origin, Vec3 direction, Hit& hit) {
    // The direction is not normalised after the transform, so t means the same distance in world
    // and mesh space. That is what lets hits on differently scaled parts be compared.
    const Vec3 o(part.toLocal * Vec4(origin, 1)), d(part.toLocal * Vec4(direction, 0));
    switch (part.mesh) {
    case lv::MeshKind::Box:
        box(o, d, hit);
        break;
    case lv::MeshKind::Sphere:
        sphere(o, d, Vec3(0), 0.5f, hit);
        break;
    case lv::MeshKind::Cylinder:
        cylinder(o, d, 0.5f, -0.5f, 0.5f, hit);
        break;
    case lv::MeshKind::Capsule:
        cylinder(o, d, 0.25f, -0.25f, 0.25f, hit, false);
        sphere(o, d, {0, 0.25f, 0}, 0.25f, hit, 0.25f);
        sphere(o, d, {0, -0.25f, 0}, 0.25f, hit, -None, -0.25f);
        break;
    case lv::MeshKind::Cone:
        cone(o, d, hit);
        break;
    default: // planes, quads and blades: thin, seen edge on from here
        break;
    }
}

// Adds the renderers of o and of its whole subtree. It does not look at the active state, because
// the shop's models arrive switched off.
void collect(const lv::GameObject& o, std::vector<Part>& parts) {
    for (const lv::Renderer* r : o.getComponents<lv::Renderer>()) {
        if (r->mesh == lv::MeshKind::None) continue;
        const Mat4 model = r->transform().localToWorld();
        const Vec4 c = r->sharedMaterial() ? r->sharedMaterial()->color() : Vec4(0.8f);
        // The inverse transpose keeps normals perpendicular to surfaces that are stretched
        // unevenly, as the skins' bodies are.
        parts.push_back(
            {r->mesh, glm::inverse(model), glm::transpose(glm::inverse(glm::mat3(model))), Vec3(c)});
    }
    for (const lv::Transform* child : o.transform().children())
        collect(child->gameObject(), parts);
}

} // namespace

std::shared_ptr<lv::Texture> render(const lv::GameObject& model, int size) {
    size = std::max(size, 1);
    std::vector<Part> parts;
    collect(model, parts);
    auto texture = std::make_shared<lv::Texture>(model.name + "Preview", size, size);
    std::vector<std::uint8_t>& px = texture->pixels();
    std::fill(px.begin(), px.end(), 0);

    // Looking at the model from its front left, 30 degrees above: fit its bounds across the picture.
    const lv::Quat view = lv::math::euler(28, 215, 0);
    const Vec3 forward = view * lv::math::Forward, right = view * lv::math::Right, up = view * lv::math::Up;
    Vec3 lo(None), hi(-None);
    for (const Part& p : parts) {
        const Mat4 toWorld = glm::inverse(p.toLocal);
        // The eight corners of the unit box bound the mesh kinds that trace draws; measured along
        // right, up and forward they give the extent in the picture.
        for (int i = 0; i < 8; ++i) {
            const Vec3 corner((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f);
            const Vec3 w(toWorld * Vec4(corner, 1));
            const Vec3 v(glm::dot(w, right), glm::dot(w, up), glm::dot(w, forward));
            lo = glm::min(lo, v);
            hi = glm::max(hi, v);
        }
    }
    // Without parts lo and hi are still infinite, so the clear picture is returned before they are
    // used.
    if (parts.empty()) return texture;
    // The larger extent sets both directions, which keeps the proportions; 1.08 leaves about 4 %
    // free on either side of it.
    const float span = std::max(hi.x - lo.x, hi.y - lo.y) * 1.08f;
    // Rays start on a plane one unit in front of the nearest corner, so none begins inside a part.
    const Vec3 centre = right * ((lo.x + hi.x) / 2) + up * ((lo.y + hi.y) / 2) + forward * (lo.z - 1);
    const Vec3 sun = glm::normalize(Vec3(0.35f, 0.8f, 0.5f)); // from the viewer's side
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float u = ((static_cast<float>(x) + 0.5f) / static_cast<float>(size) - 0.5f) * span;
            const float v = ((static_cast<float>(y) + 0.5f) / static_cast<float>(size) - 0.5f) * span;
            const Vec3 origin = centre + right * u + up * v;
            Hit best;
            const Part* seen = nullptr;
            for (const Part& p : parts) {
                // trace lowers best.t only on a nearer hit, so a drop marks p as the part seen; on
                // a tie the earlier part stays.
                const float before = best.t;
                trace(p, origin, forward, best);
                if (best.t < before) seen = &p;
            }
            if (!seen) continue;
            const Vec3 n = glm::normalize(seen->normals * best.normal);
            // A face turned straight down gets 0.45 and one straight up about 0.45 + 0.2 + 0.44 =
            // 1.09, which is why the product with the colour is clamped below.
            const float light = 0.45f + 0.2f * (n.y * 0.5f + 0.5f) + 0.55f * std::max(glm::dot(n, sun), 0.0f);
            std::uint8_t* p = &px[static_cast<size_t>((y * size + x) * 4)];
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<std::uint8_t>(
                    std::lround(std::clamp(seen->colour[c] * light, 0.0f, 1.0f) * 255));
            p[3] = 255;
        }
    ++texture->version;
    return texture;
}

} // namespace game::scenes::preview
