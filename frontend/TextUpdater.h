// Shows a progress value (0..1) as a percentage with two decimals: 0.5 shows "50.00%".
#pragma once

#include "platform/core/core.h"
#include "platform/ui/ui.h"

namespace game {

class TextUpdater : public lv::Behaviour<TextUpdater> {
public:
    lv::Ref<lv::Text> Text;

    void SetText(float Progress);
};

} // namespace game
