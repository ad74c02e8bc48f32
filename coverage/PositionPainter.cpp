#include "coverage/PositionPainter.h"

#include <cmath>

namespace game {

namespace {

// Whether point lies over the canvas's surface, by the same arithmetic as
// PaintCanvas::textureCoordinate, with the canvas's worldToLocal() worked out once for a stroke.
bool onSurface(const lv::Mat4& worldToLocal, lv::Vec3 point) {
    const lv::Vec3 local(worldToLocal * lv::Vec4(point, 1));
    const lv::Vec2 uv(local.x + 0.5f, local.z + 0.5f);
    return uv.x >= 0 && uv.x <= 1 && uv.y >= 0 && uv.y <= 1;
}

} // namespace

// Each stamp goes at the vehicle's x and z and the canvas's own height.
void PositionPainter::update() {
    _bendStroke.stamps.clear();
    _removeStroke.stamps.clear();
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
// all of a frame's in one call; a vehicle standing still stamps nothing more. The stroke is clipped
// to the canvas: a place off its surface (a long frame's way out past the patch's edge) is stepped
// over and not stamped.
void PositionPainter::paintAlong(Stroke& stroke, lv::PaintCanvas& canvas, const lv::Brush& brush,
                                 lv::Vec3 to) {
    const float spacing = StampSpacing * canvas.stampRadius(brush);
    const bool finite = std::isfinite(to.x) && std::isfinite(to.y) && std::isfinite(to.z);
    const lv::Mat4 toLocal = canvas.transform().worldToLocal();
    if (!stroke.on || stroke.canvas != &canvas || !(spacing > 0) || !finite) {
        if (!finite) {
            canvas.paint(brush, to); // a warning
        } else if (onSurface(toLocal, to)) {
            stroke.stamps.push_back(to);
            canvas.paint(brush, stroke.stamps);
        }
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
        if (onSurface(toLocal, to)) {
            stroke.stamps.push_back(to);
            canvas.paint(brush, stroke.stamps);
        }
        stroke.last = to;
        return;
    }
    const int count = static_cast<int>(steps);
    const lv::Vec3 from = stroke.last, step = way / length * spacing;
    for (int k = 1; k <= count; ++k) {
        const lv::Vec3 at = from + step * static_cast<float>(k);
        if (onSurface(toLocal, at)) stroke.stamps.push_back(at);
    }
    if (!stroke.stamps.empty()) canvas.paint(brush, stroke.stamps);
    stroke.last = from + step * static_cast<float>(count);
}

} // namespace game
