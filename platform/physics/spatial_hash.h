// A uniform grid over space, stored sparsely: each occupied cell lists the ids filed in it.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/physics/shapes.h"

namespace lv {

class SpatialHash {
public:
    struct CellRange {
        glm::ivec3 min{0};
        glm::ivec3 max{0};
        bool operator==(const CellRange&) const = default;
        std::uint64_t cellCount() const;
    };

    explicit SpatialHash(float cellSize = 2.0f);
    float cellSize() const { return cellSize_; }
    void setCellSize(float size); // empties the grid

    CellRange cellsOf(const Aabb& box) const;
    void insert(std::uint32_t id, const CellRange& cells);
    void erase(std::uint32_t id, const CellRange& cells);
    void clear();
    size_t occupiedCells() const { return cells_.size(); }

    // Calls visit(id) for each id filed in the cells, once per cell it is filed in.
    template <class F> void forEach(const CellRange& range, F&& visit) const {
        if (range.cellCount() > cells_.size()) { // a range wider than what is filed: walk what is filed
            for (const auto& [k, cell] : cells_)
                if (glm::all(glm::greaterThanEqual(cell.at, range.min)) &&
                    glm::all(glm::lessThanEqual(cell.at, range.max)))
                    for (std::uint32_t id : cell.ids)
                        visit(id);
            return;
        }
        for (int x = range.min.x; x <= range.max.x; ++x)
            for (int y = range.min.y; y <= range.max.y; ++y)
                for (int z = range.min.z; z <= range.max.z; ++z) {
                    auto it = cells_.find(key(x, y, z));
                    if (it == cells_.end()) continue;
                    for (std::uint32_t id : it->second.ids)
                        visit(id);
                }
    }

private:
    struct Cell {
        glm::ivec3 at{0};
        std::vector<std::uint32_t> ids;
    };
    static std::uint64_t key(int x, int y, int z);
    int coordinate(float v) const;

    float cellSize_;
    float inverse_;
    std::unordered_map<std::uint64_t, Cell> cells_; // emptied cells stay, so refiling does not allocate
};

} // namespace lv
