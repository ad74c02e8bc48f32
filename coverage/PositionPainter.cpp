#include "coverage/PositionPainter.h"

#include <cmath>

namespace game {

// Each stamp goes at the vehicle's x and z and the canvas's own height.
void PositionPainter::update() {
    if (!_isPainting) {
        _bendStroke.on = _removeStroke.on = false;
        return;
    }
    const lv::Vec3 bendAt = transform().position();
    paintAlong(_bendStroke, *_bendCanvas, _bendBrush,
               {bendAt.x, _bendCanvas->transform().position().y, bendAt.z});
    const lv::Vec3 removeAt = transform().position();
    paintAlong(_removeStroke, *_removeCanvas, _removeBrush,
               {removeAt.x, _removeCanvas->transform().position().y, removeAt.z});
}

// A new stroke stamps where it starts. Then, from the last stamp towards to, one stamp every spacing,
// all of a frame's in one call; a vehicle standing still stamps nothing more.
void PositionPainter::paintAlong(Stroke& stroke, lv::PaintCanvas& canvas, const lv::Brush& brush,
                                 lv::Vec3 to) {
    const float spacing = StampSpacing * canvas.stampRadius(brush);
    const bool finite = std::isfinite(to.x) && std::isfinite(to.y) && std::isfinite(to.z);
    if (!stroke.on || stroke.canvas != &canvas || !(spacing > 0) || !finite) {
        canvas.paint(brush, to);
        stroke.canvas = &canvas;
        stroke.last = to;
        stroke.on = finite;
        return;
    }
    const lv::Vec3 way = to - stroke.last;
    const float length = glm::length(way);
    const float steps = std::floor(length / spacing);
    if (steps < 1) return;
    if (steps > MaxStampsPerFrame) {
        canvas.paint(brush, to);
        stroke.last = to;
        return;
    }
    const int count = static_cast<int>(steps);
    const lv::Vec3 from = stroke.last, step = way / length * spacing;
    stroke.stamps.clear();
    for (int k = 1; k <= count; ++k)
        stroke.stamps.push_back(from + step * static_cast<float>(k));
    canvas.paint(brush, stroke.stamps);
    stroke.last = stroke.stamps.back();
}

} // namespace game
