#include "coverage/PositionPainter.h"

// Each stamp goes at the vehicle's x and z and the canvas's own height.
void PositionPainter::update() {
    if (!_isPainting) return;
    const lv::Vec3 bendAt = transform().position();
    _bendCanvas->paint(_bendBrush, {bendAt.x, _bendCanvas->transform().position().y, bendAt.z});
    const lv::Vec3 removeAt = transform().position();
    _removeCanvas->paint(_removeBrush, {removeAt.x, _removeCanvas->transform().position().y, removeAt.z});
}
