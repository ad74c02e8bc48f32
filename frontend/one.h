// Hides its cub object when told to.
#pragma once

#include "platform/core/core.h"

namespace game {

class one : public lv::Behaviour<one> {
public:
    static inline lv::Ref<one> Instance; // the last one started
    lv::Ref<lv::GameObject> cub;

    void start() override;
    void gate();
};

} // namespace game
