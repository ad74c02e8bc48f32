// Where the enabled renderers stand, for culling without visiting every one each frame. Those that
// stay put are filed in a uniform grid of square cells over x and z, so that a frame tests a cell's
// bounds before its members; those that move (and the very large) sit in a flat list tested one by
// one. A renderer joins and leaves with EnabledList<Renderer>, and its transform tells when it moves:
// a filed one that moves is filed again, one that keeps moving goes to the flat list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/fresh_on_copy.h"
#include "platform/math/math.h"

namespace lv {

class Renderer;

// A sphere round a unit mesh drawn with model (the unit box's corners, scaled).
float boundingRadius(const Mat4& model);

// The share of its height a renderer with drawDistance is drawn at, at distance from the camera: 1
// nearer than the fade band (always, with no draw distance), falling to 0 over the band, and 0 (not
// drawn) from the draw distance on.
float detailScale(float distance, float drawDistance);

class RendererGrid final : public EngineSystem {
public:
    static constexpr float CellSize = 4.0f; // world units
    // A renderer filed again this many times after it first was goes to the flat list.
    static constexpr int MovesFiled = 2;

    explicit RendererGrid(Engine&) {}

    // A filed renderer and what the culling needs of it, as it was filed: a filed renderer that
    // moves is filed again, so these hold until it does.
    struct Member {
        Vec3 centre{0};         // of its bounding sphere: the world pose's origin
        float radius = 0;       // boundingRadius of its world pose
        float drawDistance = 0; // the renderer's
        Renderer* renderer = nullptr;
    };
    struct Cell {
        Vec3 low{0}, high{0}; // the bounds of the members' spheres, when it has members
        float largest = 0;    // the largest member's radius
        float reach = 0;      // the largest member's draw distance; infinite when one has none
        std::vector<Member> members;
        std::uint64_t key = 0; // its packed x and z
    };

    // The grid of engine, or null when no renderer was ever enabled there.
    static RendererGrid* of(const Engine& engine);

    // From the renderer's onEnable and onDisable.
    static void add(Renderer& renderer);
    static void remove(Renderer& renderer);
    // From the renderer's transform: its world pose changed since it was filed.
    void moved(Renderer& renderer);
    // The renderer's draw distance changed.
    void reachChanged(Renderer& renderer);

    // Files what joined or moved since the last call. The cells and the flat list are then current
    // until a renderer joins, leaves or moves.
    void update();
    const std::vector<Cell>& cells() const { return cells_; }
    const std::vector<Renderer*>& loose() const { return loose_; }

private:
    void unfile(Renderer& renderer);
    void file(Renderer& renderer);
    void dropPending(Renderer& renderer);
    void compact();
    std::vector<Cell> cells_;
    std::unordered_map<std::uint64_t, int> cellAt_; // by the cell's packed x and z
    std::vector<Renderer*> loose_;
    std::vector<Renderer*> pending_; // joined or moved, to file at the next update
    size_t emptyCells_ = 0;
    int lastCell_ = -1; // the cell filed into last
};

// A renderer's place in its engine's RendererGrid.
class GridPlace {
public:
    bool listed() const { return state_ != None; }
    bool loose() const { return state_ == Loose; }

private:
    friend class RendererGrid;
    enum State : std::uint8_t { None, Unfiled, Filed, Loose };
    State state_ = None;
    bool pending_ = false;
    int cell_ = -1;
    int moves_ = 0;        // times filed again since it joined
    size_t index_ = 0;     // in its cell's members or the flat list
    size_t pendingAt_ = 0; // in the pending list
};
// A copy has no place.
using GridSlot = detail::FreshOnCopy<GridPlace>;

} // namespace lv
