// On the mower's vehicle: while a field patch has switched painting on, stamps the bend brush on the
// bend canvas and the removal brush on the removal canvas under the vehicle, once each every frame.
#pragma once

#include "platform/core/core.h"
#include "platform/paint/paint.h"

class PositionPainter : public lv::Behaviour<PositionPainter> {
public:
    lv::Brush _removeBrush;
    lv::Brush _bendBrush;
    lv::Ref<lv::PaintCanvas> _bendCanvas;   // written by the patch on entry
    lv::Ref<lv::PaintCanvas> _removeCanvas; // written by the patch on entry
    bool _isPainting = false;

    void update() override;
};
