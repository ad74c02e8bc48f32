/*
 * Reduces ground and water rectangles to one grid of free cells, then answers point, segment and
 * route queries from it. The constructor does all the painting and clearance work; the queries are
 * const and read what it stored. route builds on the others: free and clear settle the easy cases,
 * a breadth-first search leads a blocked start onto the free cells, A* finds a chain of cells, and
 * clear then thins that chain to its corners.
 */
#include "app/autopilot/ground_map.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>

namespace app {

GroundMap::GroundMap(const std::vector<Area>& ground, const std::vector<Area>& water, float clearance,
                     float cellSize)
    : cell_(cellSize) {
    // Without ground free_ stays empty, which cellOf tests first, so free, clear and route refuse
    // every point.
    if (ground.empty()) return;
    bounds_ = ground.front().rect;
    for (const Area& g : ground)
        bounds_ = bounds_.merged(g.rect);
    // The margin puts the outermost cell centres off the ground. Ground 2 wide with cells of 0.5
    // grows to 3, which makes 6 columns.
    bounds_ = bounds_.grown(cell_);
    width_ = std::max(1, static_cast<int>(std::ceil((bounds_.max.x - bounds_.min.x) / cell_)));
    depth_ = std::max(1, static_cast<int>(std::ceil((bounds_.max.y - bounds_.min.y) / cell_)));

    // Minus infinity marks a cell nothing covers, so ground at a negative height still counts as
    // ground.
    constexpr float None = -std::numeric_limits<float>::infinity();
    std::vector<float> groundTop(static_cast<size_t>(width_) * depth_, None);
    std::vector<float> waterTop(groundTop.size(), None);
    // A cell is covered when its centre lies in the rectangle. Taking the maximum makes the order
    // of overlapping areas irrelevant.
    auto paint = [&](const Area& a, std::vector<float>& top) {
        for (int z = 0; z < depth_; ++z)
            for (int x = 0; x < width_; ++x)
                if (a.rect.contains(centre(x, z))) top[index(x, z)] = std::max(top[index(x, z)], a.top);
    };
    for (const Area& g : ground)
        paint(g, groundTop);
    for (const Area& w : water)
        paint(w, waterTop);

    // Free: safe, and no unsafe cell within clearance (a square neighbourhood tested as a disc).
    std::vector<std::uint8_t> safe(groundTop.size());
    // Both comparisons are strict: ground level with the water is unsafe.
    for (size_t i = 0; i < safe.size(); ++i)
        safe[i] = groundTop[i] > None && groundTop[i] > waterTop[i];
    // The loop bound is rounded up, the disc test is not. A clearance of 2.5 cells gives reach 3
    // and reach2 6.25, so offset (2, 1) with 5 is tested while (2, 2) with 8 is skipped.
    const int reach = static_cast<int>(std::ceil(clearance / cell_));
    const float reach2 = (clearance / cell_) * (clearance / cell_);
    free_.assign(safe.size(), 0);
    for (int z = 0; z < depth_; ++z)
        for (int x = 0; x < width_; ++x) {
            if (!safe[index(x, z)]) continue;
            bool ok = true;
            for (int dz = -reach; dz <= reach && ok; ++dz)
                for (int dx = -reach; dx <= reach && ok; ++dx) {
                    if (static_cast<float>(dx * dx + dz * dz) > reach2) continue;
                    const int nx = x + dx, nz = z + dz;
                    // The bounds come before the lookup, as index would turn a column of -1 into a
                    // cell of the previous row.
                    ok = nx >= 0 && nz >= 0 && nx < width_ && nz < depth_ && safe[index(nx, nz)];
                }
            free_[index(x, z)] = ok;
        }
}

bool GroundMap::cellOf(lv::Vec2 p, int& x, int& z) const {
    if (free_.empty()) return false;
    // floor, not a bare cast: -0.3 would truncate to column 0, but floors to -1 and is refused.
    x = static_cast<int>(std::floor((p.x - bounds_.min.x) / cell_));
    z = static_cast<int>(std::floor((p.y - bounds_.min.y) / cell_));
    return x >= 0 && z >= 0 && x < width_ && z < depth_;
}

lv::Vec2 GroundMap::centre(int x, int z) const {
    return bounds_.min + (lv::Vec2(static_cast<float>(x), static_cast<float>(z)) + 0.5f) * cell_;
}

bool GroundMap::freeCell(int x, int z) const {
    return x >= 0 && z >= 0 && x < width_ && z < depth_ && free_[index(x, z)];
}

bool GroundMap::free(lv::Vec2 p) const {
    int x, z;
    return cellOf(p, x, z) && free_[index(x, z)];
}

bool GroundMap::clear(lv::Vec2 a, lv::Vec2 b) const {
    const float length = glm::length(b - a);
    // Samples lie at most half a cell apart, both ends included. A length of 1 with cells of 0.5
    // takes 4 steps, so 5 points. The minimum of one step avoids dividing by zero when a equals b.
    const int steps = std::max(1, static_cast<int>(std::ceil(length / (cell_ * 0.5f))));
    for (int i = 0; i <= steps; ++i)
        if (!free(a + (b - a) * (static_cast<float>(i) / static_cast<float>(steps)))) return false;
    return true;
}

int GroundMap::freeCells() const {
    return static_cast<int>(std::count(free_.begin(), free_.end(), 1));
}

std::optional<std::vector<lv::Vec2>> GroundMap::route(lv::Vec2 from, lv::Vec2 to) const {
    int gx, gz, sx, sz;
    // free has already accepted the point; cellOf is called again to fill gx and gz.
    if (!free(to) || !cellOf(to, gx, gz)) return std::nullopt;
    if (clear(from, to)) return std::vector<lv::Vec2>{to};
    if (!cellOf(from, sx, sz)) return std::nullopt;

    const size_t n = free_.size();
    std::vector<lv::Vec2> lead; // a start off the free cells goes to the nearest free one first
    if (!freeCell(sx, sz)) {
        // This search crosses cells that are not free, so the cell it finds is nearest in four-way
        // steps, not in straight distance. Marking cells when queued keeps them from being queued
        // twice.
        std::vector<std::uint8_t> seen(n, 0);
        std::queue<int> open;
        open.push(index(sx, sz));
        seen[static_cast<size_t>(index(sx, sz))] = 1;
        bool found = false;
        while (!open.empty() && !found) {
            const int i = open.front();
            open.pop();
            const int x = i % width_, z = i / width_;
            for (auto [dx, dz] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                const int nx = x + dx, nz = z + dz;
                if (nx < 0 || nz < 0 || nx >= width_ || nz >= depth_ ||
                    seen[static_cast<size_t>(index(nx, nz))])
                    continue;
                seen[static_cast<size_t>(index(nx, nz))] = 1;
                if (free_[index(nx, nz)]) {
                    sx = nx;
                    sz = nz;
                    found = true;
                    break;
                }
                open.push(index(nx, nz));
            }
        }
        if (!found) return std::nullopt;
        lead.push_back(centre(sx, sz));
        // The line checks below must start from a free point, or clear would fail at its first
        // sample.
        from = lead.back();
        if (clear(from, to)) {
            lead.push_back(to);
            return lead;
        }
    }

    // A* over free cells, eight neighbours, octile distances.
    constexpr float Diagonal = 1.41421356f;
    // The cost with nothing in the way, in cells: 5 across and 2 down gives 5 + 0.414 * 2, about
    // 5.83. It does not exceed the true cost, which A* needs to find a shortest chain.
    auto heuristic = [&](int x, int z) {
        const float dx = static_cast<float>(std::abs(x - gx)), dz = static_cast<float>(std::abs(z - gz));
        return std::max(dx, dz) + (Diagonal - 1) * std::min(dx, dz);
    };
    std::vector<float> cost(n, std::numeric_limits<float>::infinity());
    std::vector<int> previous(n, -1);
    using Entry = std::pair<float, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
    const int start = index(sx, sz), goal = index(gx, gz);
    cost[static_cast<size_t>(start)] = 0;
    open.push({heuristic(sx, sz), start});
    while (!open.empty()) {
        auto [f, i] = open.top();
        open.pop();
        if (i == goal) break;
        const int x = i % width_, z = i / width_;
        // An improved cell is pushed again and its old entry stays queued; that entry's larger f
        // gives it away here. The tolerance absorbs float rounding.
        if (f > cost[static_cast<size_t>(i)] + heuristic(x, z) + 1e-4f) continue;
        for (int dz = -1; dz <= 1; ++dz)
            for (int dx = -1; dx <= 1; ++dx) {
                if (!dx && !dz) continue;
                const int nx = x + dx, nz = z + dz;
                if (!freeCell(nx, nz)) continue;
                if (dx && dz && (!freeCell(x + dx, z) || !freeCell(x, z + dz))) continue; // no corner cutting
                const float c = cost[static_cast<size_t>(i)] + (dx && dz ? Diagonal : 1.0f);
                const size_t j = static_cast<size_t>(index(nx, nz));
                if (c < cost[j]) {
                    cost[j] = c;
                    previous[j] = i;
                    open.push({c + heuristic(nx, nz), index(nx, nz)});
                }
            }
    }
    // The start never gets a previous cell, so this case must leave before the test below takes it
    // for unreachable.
    if (goal == start) {
        lead.push_back(to);
        return lead;
    }
    if (previous[static_cast<size_t>(goal)] < 0) return std::nullopt;

    std::vector<lv::Vec2> cells;
    for (int i = goal; i != start; i = previous[static_cast<size_t>(i)])
        cells.push_back(centre(i % width_, i / width_));
    std::reverse(cells.begin(), cells.end());
    // The chain ends at the exact target instead of its cell's centre. cells has at least the
    // goal, since goal and start differ here.
    cells.back() = to;

    // Keep only the corners: from each kept point on, the last cell of the run still in a clear line.
    std::vector<lv::Vec2> out = lead;
    lv::Vec2 at = from;
    size_t k = 0;
    // far starts at k, so each round keeps one cell and the loop advances. If cells 0 to 3 are in
    // clear line and 4 is not, 3 is kept and the next round starts at 4.
    while (k < cells.size()) {
        size_t far = k;
        while (far + 1 < cells.size() && clear(at, cells[far + 1]))
            ++far;
        out.push_back(cells[far]);
        at = cells[far];
        k = far + 1;
    }
    return out;
}

float routeLength(lv::Vec2 from, const std::vector<lv::Vec2>& route) {
    float length = 0;
    for (lv::Vec2 p : route) {
        length += glm::length(p - from);
        from = p;
    }
    return length;
}

} // namespace app
