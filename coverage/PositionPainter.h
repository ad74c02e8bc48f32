// On the mower's vehicle: while a field patch has switched painting on, stamps the bend brush on the
// bend canvas and the removal brush on the removal canvas along the path the vehicle travelled, at a
// fixed spacing, so that what is painted depends on the path and not on the frame rate.
#pragma once

#include <vector>

#include "platform/core/core.h"
#include "platform/paint/paint.h"

namespace game {

class PositionPainter : public lv::Behaviour<PositionPainter> {
public:
    lv::Brush _removeBrush;
    lv::Brush _bendBrush;
    lv::Ref<lv::PaintCanvas> _bendCanvas;   // written by the patch on entry
    lv::Ref<lv::PaintCanvas> _removeCanvas; // written by the patch on entry
    bool _isPainting = false;

    static constexpr float StampSpacing = 0.1f;   // of the stamp's radius, between stamps of a stroke
    static constexpr int MaxStampsPerFrame = 128; // a longer way in one frame is a jump, not a drive

    void update() override;

    // The world points this frame stamped on each canvas, in order.
    const std::vector<lv::Vec3>& removalStamps() const { return _removeStroke.stamps; }
    const std::vector<lv::Vec3>& bendStamps() const { return _bendStroke.stamps; }

private:
    // One canvas's stroke: where its last stamp went.
    struct Stroke {
        lv::Ref<lv::PaintCanvas> canvas;
        lv::Vec3 last{0};
        bool on = false;
        std::vector<lv::Vec3> stamps; // this frame's
    };
    static void paintAlong(Stroke& stroke, lv::PaintCanvas& canvas, const lv::Brush& brush, lv::Vec3 to);

    Stroke _bendStroke;
    Stroke _removeStroke;
};

} // namespace game
