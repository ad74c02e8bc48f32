/*
 * Sorts enabled renderers into grid cells or a flat list. add() and moved() only queue a renderer;
 * update() files the queue, so it must run before cells() or loose() is read, while remove() acts
 * at once. Each slot records where its renderer sits, so removal can move the last element into
 * the gap without a search, provided the moved element's slot is corrected too. A cell's bounds,
 * largest radius and reach only widen while it has members, so they may be too generous but still
 * cover everyone in it.
 */
#include "platform/render/render_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/render/render.h"

namespace lv {

// 0.87 is just over half the diagonal of a unit box (0.866), scaled by the longest axis. Scales of
// 1, 2 and 1 give 1.74, where the box's corners need only 1.22. Comparing squares leaves a single
// root to take.
float boundingRadius(const Mat4& model) {
    const auto squared = [&](int i) { return glm::dot(Vec3(model[i]), Vec3(model[i])); };
    return 0.87f * std::sqrt(std::max({squared(0), squared(1), squared(2)}));
}

float detailScale(float distance, float drawDistance) {
    if (drawDistance <= 0) return 1;
    // Written as a negation so that a NaN distance also gives 0.
    if (!(distance < drawDistance)) return 0;
    // With a draw distance of 20 the band is 3 wide: at 18.5 the result is 1.5 / 3 = 0.5, and at
    // 10 it is capped at 1.
    return std::min((drawDistance - distance) / (Renderer::FadeBand * drawDistance), 1.0f);
}

namespace {

// A draw distance of 0 means no limit, so it must become infinity to win the max that forms a
// cell's reach.
float reachOf(const Renderer& r) {
    return r.drawDistance() > 0 ? r.drawDistance() : std::numeric_limits<float>::infinity();
}

// Cells this far out (and non-finite places) are not worth a cell: such renderers go loose.
constexpr float FarthestCell = 1e6f;

} // namespace

RendererGrid* RendererGrid::of(const Engine& engine) {
    return engine.findSystem<RendererGrid>();
}

void RendererGrid::add(Renderer& r) {
    GridSlot& s = r.gridSlot;
    if (s.listed()) return;
    RendererGrid& grid = r.engine().system<RendererGrid>();
    s.state_ = GridSlot::Unfiled;
    // Joining again starts the count afresh, which is how a renderer in the flat list gets back
    // into a cell.
    s.moves_ = 0;
    s.pending_ = true;
    s.pendingAt_ = grid.pending_.size();
    grid.pending_.push_back(&r);
}

void RendererGrid::remove(Renderer& r) {
    GridSlot& s = r.gridSlot;
    if (!s.listed()) return;
    if (RendererGrid* grid = of(r.engine())) {
        grid->dropPending(r);
        grid->unfile(r);
    }
    // The slot is reset even when the engine has no grid, so the renderer can be added again
    // later.
    s.state_ = GridSlot::None;
    s.pending_ = false;
    s.cell_ = -1;
}

void RendererGrid::moved(Renderer& r) {
    GridSlot& s = r.gridSlot;
    if (s.state_ != GridSlot::Filed || s.pending_) return; // the flat list reads it every frame
    s.pending_ = true;
    s.pendingAt_ = pending_.size();
    pending_.push_back(&r);
}

void RendererGrid::reachChanged(Renderer& r) {
    const GridSlot& s = r.gridSlot;
    if (s.state_ == GridSlot::Filed) {
        Cell& c = cells_[static_cast<size_t>(s.cell_)];
        // Reach can only grow here: lowering a member from 50 to 10 leaves the cell at 50, which
        // costs extra tests but hides nothing. The member's own distance below is exact.
        c.reach = std::max(c.reach, reachOf(r));
        c.members[s.index_].drawDistance = r.drawDistance();
    }
}

void RendererGrid::dropPending(Renderer& r) {
    GridSlot& s = r.gridSlot;
    if (!s.pending_) return;
    // The last entry fills the gap, and its slot learns the new position. This also holds when r
    // is the last entry itself.
    Renderer* last = pending_.back();
    pending_[s.pendingAt_] = last;
    last->gridSlot.pendingAt_ = s.pendingAt_;
    pending_.pop_back();
    s.pending_ = false;
}

// Takes r out of its cell or the flat list; it stays listed, unfiled.
void RendererGrid::unfile(Renderer& r) {
    GridSlot& s = r.gridSlot;
    if (s.state_ == GridSlot::Filed) {
        Cell& c = cells_[static_cast<size_t>(s.cell_)];
        // An emptied cell stays in cells_, because removing it would shift the indexes kept in
        // cellAt_ and in other renderers' slots.
        if (c.members.size() == 1) {
            c.low = c.high = Vec3(0);
            c.largest = c.reach = 0;
            ++emptyCells_;
        }
        c.members[s.index_] = c.members.back();
        c.members[s.index_].renderer->gridSlot.index_ = s.index_;
        c.members.pop_back();
    } else if (s.state_ == GridSlot::Loose) {
        Renderer* last = loose_.back();
        loose_[s.index_] = last;
        last->gridSlot.index_ = s.index_;
        loose_.pop_back();
    }
    s.state_ = GridSlot::Unfiled;
    s.cell_ = -1;
}

void RendererGrid::file(Renderer& r) {
    GridSlot& s = r.gridSlot;
    const bool again = s.state_ != GridSlot::Unfiled;
    unfile(r);
    if (again) ++s.moves_;
    // Reading the matrix also asks the transform to tell of its next change.
    const Mat4& model = r.transform().localToWorld();
    const Vec3 centre(model[3]);
    const float radius = boundingRadius(model);
    // Floor rather than truncation: x = -3 belongs to cell -1, while truncating would put it in
    // cell 0 along with x = 3.
    const float x = std::floor(centre.x / CellSize), z = std::floor(centre.z / CellSize);
    const bool placed = std::isfinite(centre.y) && std::isfinite(radius) && std::abs(x) < FarthestCell &&
                        std::abs(z) < FarthestCell;
    // The first filing leaves moves_ at 0 and the next two reach 2, so the third refiling goes to
    // the flat list. The placed test also keeps the casts to int below within range.
    if (s.moves_ > MovesFiled || !placed || radius > CellSize) {
        s.state_ = GridSlot::Loose;
        s.index_ = loose_.size();
        loose_.push_back(&r);
        return;
    }
    // Going through uint32 stops a negative z from spreading its sign bits over x's half: cell
    // (-1, 2) packs to 0xFFFFFFFF00000002.
    const std::uint64_t key =
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(static_cast<int>(x))) << 32) |
        static_cast<std::uint32_t>(static_cast<int>(z));
    // Neighbours in the scene mostly share a cell: the last one found is tried first.
    bool made = false;
    if (lastCell_ < 0 || static_cast<size_t>(lastCell_) >= cells_.size() ||
        cells_[static_cast<size_t>(lastCell_)].key != key) {
        // The index offered is the one the new cell gets from emplace_back just below; an existing
        // key keeps its own.
        auto found = cellAt_.try_emplace(key, static_cast<int>(cells_.size()));
        made = found.second;
        if (made) cells_.emplace_back().key = key;
        lastCell_ = found.first->second;
    }
    const int index = lastCell_;
    Cell& c = cells_[static_cast<size_t>(index)];
    const Vec3 low = centre - Vec3(radius), high = centre + Vec3(radius);
    if (c.members.empty()) {
        // Only a reused cell was counted as empty; a new one never was. The bounds are then
        // assigned, since merging with the zeros left by unfile() would stretch them to the
        // origin.
        if (!made) --emptyCells_;
        c.low = low;
        c.high = high;
        c.largest = radius;
        c.reach = reachOf(r);
    } else {
        c.low = glm::min(c.low, low);
        c.high = glm::max(c.high, high);
        c.largest = std::max(c.largest, radius);
        c.reach = std::max(c.reach, reachOf(r));
    }
    s.state_ = GridSlot::Filed;
    s.cell_ = index;
    s.index_ = c.members.size();
    c.members.push_back({centre, radius, r.drawDistance(), &r});
}

void RendererGrid::update() {
    // Filing reads each transform, which may not tell the grid of a change again until then.
    for (Renderer* r : pending_) {
        // moved() ignores a renderer whose flag is set, so leaving it set would lose later moves.
        r->gridSlot.pending_ = false;
        file(*r);
    }
    pending_.clear();
    // Both conditions must hold: with 40 cells, 20 empty ones are kept and 21 trigger the rebuild.
    if (emptyCells_ > 16 && emptyCells_ * 2 > cells_.size()) compact();
}

// Drops the empty cells (scenes loaded one after another leave them).
void RendererGrid::compact() {
    std::vector<Cell> kept;
    kept.reserve(cells_.size() - emptyCells_);
    std::unordered_map<std::uint64_t, int> at;
    for (Cell& c : cells_) {
        if (c.members.empty()) continue;
        at.emplace(c.key, static_cast<int>(kept.size()));
        // Members keep their order, so only cell_ needs renumbering, not index_.
        for (const Member& m : c.members)
            m.renderer->gridSlot.cell_ = static_cast<int>(kept.size());
        kept.push_back(std::move(c));
    }
    cells_ = std::move(kept);
    cellAt_ = std::move(at);
    emptyCells_ = 0;
    // The old index could now name a different cell or none.
    lastCell_ = -1;
}

} // namespace lv
