// The physics system: every enabled collider, a grid of the static ones, contact reports and queries.
//
// Each frame after the late updates it files the colliders whose transform or settings changed, lets
// each moving collider look up the static colliders near it in the grid (and the other moving ones),
// and reports the pairs that started or stopped touching: stops first, then starts, pairs in the order
// their colliders joined, each to both objects. Static pairs are never looked at: neither side moves.
//
// The colliders of a character controller are swept along the way its moves took since the last pass,
// however long the frame: samples of their shapes along it, no farther apart than half their
// thinnest side (at most 64 a frame), meet the static colliders. What touches at the end is in contact,
// as without a sweep; what was met only on the way (a grass item run over in one long frame) hears a
// start and then a stop in the same pass. Starts go out in the order they were met along the way, then
// by joining order; the stops of what was passed follow them. A collider moved by its transform (not by
// a move), and one that touches only other moving colliders, is taken where it stands.
//
// A collider that leaves (disabled, its object deactivated or destroyed) ends its contacts: the other
// side hears one stop. Its own object hears it too if it stays active (only the collider was switched
// off or destroyed); an object being destroyed, or inactive, hears nothing. The stops wait for the
// contact pass, except those of colliders that go with their object at the end of the frame: they go
// out at once, while the object can still be named. A collider that is to be destroyed at the end of
// the frame, or whose object is, starts no contact and ends its contacts at the contact pass.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/core/engine.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/collider.h"
#include "platform/physics/spatial_hash.h"

namespace lv {

struct RaycastHit {
    Collider* collider = nullptr; // good until the colliders change
    Vec3 point{0};
    Vec3 normal{0};
    float distance = 0;
};

// Counts of the last contact pass.
struct PhysicsStats {
    size_t staticColliders = 0;
    size_t movingColliders = 0;
    size_t candidates = 0; // static colliders the moving ones met in their grid cells and the wide list
    size_t shapeTests = 0; // exact overlap tests
    size_t contacts = 0;   // pairs touching
};

class PhysicsWorld final : public EngineSystem {
public:
    explicit PhysicsWorld(Engine& engine);
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    void afterLateUpdate() override;

    // The nearest non-trigger collider the ray enters within maxDistance; direction need not be unit
    // length. Colliders the ray starts inside are not hit.
    std::optional<RaycastHit> raycast(const Vec3& origin, const Vec3& direction,
                                      float maxDistance = math::Infinity);

    // The grid's cell edge (default 2): about the size of the moving volumes. Refiles everything.
    float cellSize() const { return grid_.cellSize(); }
    void setCellSize(float size);

    const PhysicsStats& stats() const { return stats_; }
    // Contact passes run so far: the moves of a controller since the last one make its way.
    std::uint64_t contactPasses() const { return passes_; }

private:
    friend class Collider;
    friend class Rigidbody;
    friend class CharacterController;

    enum class Filing : unsigned char { None, Grid, Wide, Moving };
    struct Entry {
        Collider* collider = nullptr; // null in a free slot
        std::uint64_t serial = 0;     // joining order
        const Component* body = nullptr;
        Shape shape;
        Aabb bounds;
        SpatialHash::CellRange cells;
        std::uint32_t stamp = 0;
        std::uint32_t index = 0; // in wide_ or moving_
        Filing filing = Filing::None;
        bool trigger = false;
        bool dirty = false;
    };
    // Ordered by when the colliders joined, older first: reports go out in that order.
    struct Pair {
        std::uint64_t first, second; // serials, first < second
        std::uint32_t a, b;          // their slots
        float met = 1;               // how far along the mover's way they first touched (1: at its end)
        bool operator==(const Pair& o) const { return first == o.first && second == o.second; }
        bool operator<(const Pair& o) const { return first != o.first ? first < o.first : second < o.second; }
    };
    struct Report {
        Ref<GameObject> target;
        Ref<GameObject> other;
        bool start;
    };

    // For the components.
    void add(Collider& collider);
    void remove(Collider& collider);
    void changed(Collider& collider);
    void bodyChanged(GameObject& object); // a body came or went on the object
    const std::vector<Shape>& solidsNear(const Aabb& region, const CharacterController& self);
    void sync(); // files what changed since the last time

    void markDirty(std::uint32_t slot);
    void refile(std::uint32_t slot);
    void unfile(std::uint32_t slot);
    const Component* bodyOf(const Collider& collider) const;
    std::uint32_t nextStamp();
    void findPairs();
    void consider(std::uint32_t slotA, const Entry& a, std::uint32_t slotB, const Entry& b);
    void considerAlong(std::uint32_t slotA, const Entry& a, std::uint32_t slotB, const Entry& b);
    size_t sweepOf(const Entry& mover);
    Pair pair(std::uint32_t slotA, std::uint32_t slotB) const;
    void queueReports(const Pair& pair, bool start);
    void reportChanges();
    void deliver();
    void walkGrid(const Vec3& origin, const Vec3& direction, float maxDistance,
                  std::optional<RaycastHit>& best);

    Engine& engine_;
    SpatialHash grid_;
    Aabb gridBounds_{Vec3(math::Infinity), Vec3(-math::Infinity)}; // of everything filed in the grid
    std::vector<Entry> entries_;
    std::vector<std::uint32_t> freeSlots_;
    std::vector<std::uint32_t> dirty_;
    std::vector<std::uint32_t> wide_;   // static colliders too big for the grid
    std::vector<std::uint32_t> moving_; // colliders of moving bodies
    std::vector<Pair> contacts_;        // sorted
    std::vector<Pair> found_;
    std::vector<Pair> passed_; // met on the way only
    std::vector<Pair> starts_;
    struct Sample {
        Shape shape;
        Aabb bounds;
    };
    std::vector<Sample> sweep_; // the mover's shape along its way, its place now last
    std::vector<Report> reports_;
    std::vector<Shape> solids_;
    std::vector<GameObject*> walk_;
    std::uint32_t stamp_ = 0;
    std::uint64_t serial_ = 0;
    std::uint64_t passes_ = 0;
    bool delivering_ = false;
    PhysicsStats stats_;
};

namespace Physics {
// The current engine's world.
std::optional<RaycastHit> raycast(const Vec3& origin, const Vec3& direction,
                                  float maxDistance = math::Infinity);
} // namespace Physics

} // namespace lv
