// Where the mower may drive: a grid over the ground plane (world x and z) of the cells it can stand
// on without ending in the water, grown inward by a clearance, with straight-line checks and routes
// (A* over the cells, then cut short wherever a straight line is clear).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/math/math.h"

namespace app {

struct Rect {
    lv::Vec2 min{0};
    lv::Vec2 max{0};

    bool contains(lv::Vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
    Rect grown(float by) const { return {min - lv::Vec2(by), max + lv::Vec2(by)}; }
    Rect merged(const Rect& o) const { return {glm::min(min, o.min), glm::max(max, o.max)}; }
};

class GroundMap {
public:
    // What stands in an area: ground at a height, or water whose surface is at a height.
    struct Area {
        Rect rect;
        float top = 0;
    };

    // A cell is safe when ground covers it higher than any water that covers it. Cells within
    // clearance of an unsafe cell (or of the map's edge) are not free.
    GroundMap(const std::vector<Area>& ground, const std::vector<Area>& water, float clearance,
              float cellSize = 0.1f);

    bool free(lv::Vec2 p) const;
    // Whether every point of the segment from a to b is free.
    bool clear(lv::Vec2 a, lv::Vec2 b) const;
    // The points to drive through after from, ending at to; none when to is not free or cannot be
    // reached. A start that is not free leaves by the nearest free cell.
    std::optional<std::vector<lv::Vec2>> route(lv::Vec2 from, lv::Vec2 to) const;
    // Free cells, for tests.
    int freeCells() const;

private:
    int index(int x, int z) const { return z * width_ + x; }
    bool cellOf(lv::Vec2 p, int& x, int& z) const;
    lv::Vec2 centre(int x, int z) const;
    bool freeCell(int x, int z) const;

    Rect bounds_;
    float cell_;
    int width_ = 0, depth_ = 0;
    std::vector<std::uint8_t> free_;
};

float routeLength(lv::Vec2 from, const std::vector<lv::Vec2>& route);

} // namespace app
