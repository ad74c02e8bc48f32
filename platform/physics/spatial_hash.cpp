/*
 * Files ids under the grid cells their boxes touch. cellsOf turns a box into an inclusive range of
 * cells, and insert and erase visit each cell of such a range. The caller keeps the range: erase
 * needs the one given to insert, or the id stays behind in the cells it misses.
 */
#include "platform/physics/spatial_hash.h"

#include <algorithm>
#include <cmath>

namespace lv {

namespace {
constexpr int kCoordinateLimit = (1 << 20) - 1; // 21 bits per axis in a key
}

std::uint64_t SpatialHash::CellRange::cellCount() const {
    // Widened first: cellsOf gives at most 2097151 cells an axis, whose cube still fits in 63
    // bits.
    glm::i64vec3 span = glm::i64vec3(max) - glm::i64vec3(min) + glm::i64vec3(1);
    return static_cast<std::uint64_t>(span.x * span.y * span.z);
}

SpatialHash::SpatialHash(float cellSize) {
    setCellSize(cellSize);
}

void SpatialHash::setCellSize(float size) {
    cellSize_ = size > 0 ? size : 1.0f;
    inverse_ = 1.0f / cellSize_;
    // The filed ranges were counted in cells of the old size.
    cells_.clear();
}

int SpatialHash::coordinate(float v) const {
    // Rounds down, not towards zero: with cells of 2, -0.5 falls in cell -1 and 0.5 in cell 0.
    float c = std::floor(v * inverse_);
    if (!(c > -kCoordinateLimit)) return -kCoordinateLimit; // NaN lands here too
    if (!(c < kCoordinateLimit)) return kCoordinateLimit;
    return static_cast<int>(c);
}

std::uint64_t SpatialHash::key(int x, int y, int z) {
    // Keeps the low 21 bits, so -1 becomes 0x1FFFFF; coordinates within the limit never share a
    // key.
    auto bits = [](int v) { return static_cast<std::uint64_t>(static_cast<std::uint32_t>(v) & 0x1FFFFFu); };
    return bits(x) << 42 | bits(y) << 21 | bits(z);
}

SpatialHash::CellRange SpatialHash::cellsOf(const Aabb& box) const {
    return {{coordinate(box.min.x), coordinate(box.min.y), coordinate(box.min.z)},
            {coordinate(box.max.x), coordinate(box.max.y), coordinate(box.max.z)}};
}

void SpatialHash::insert(std::uint32_t id, const CellRange& r) {
    for (int x = r.min.x; x <= r.max.x; ++x)
        for (int y = r.min.y; y <= r.max.y; ++y)
            for (int z = r.min.z; z <= r.max.z; ++z) {
                Cell& cell = cells_[key(x, y, z)];
                cell.at = {x, y, z};
                cell.ids.push_back(id);
            }
}

void SpatialHash::erase(std::uint32_t id, const CellRange& r) {
    for (int x = r.min.x; x <= r.max.x; ++x)
        for (int y = r.min.y; y <= r.max.y; ++y)
            for (int z = r.min.z; z <= r.max.z; ++z) {
                auto it = cells_.find(key(x, y, z));
                if (it == cells_.end()) continue;
                auto& ids = it->second.ids;
                // Takes out one filing; the last id fills its place, so order is not kept.
                auto at = std::find(ids.begin(), ids.end(), id);
                if (at == ids.end()) continue;
                *at = ids.back();
                ids.pop_back();
            }
}

void SpatialHash::clear() {
    cells_.clear();
}

} // namespace lv
