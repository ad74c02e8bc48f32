// Plants a rectangular grid of grass items from world x = 0, z = 0 when the scene starts.
#pragma once

#include "platform/core/core.h"

namespace game {

class GrassGroundEditor : public lv::Behaviour<GrassGroundEditor> {
public:
    int row = 0;    // along world z
    int column = 0; // along world x
    float num = 1;  // items per world unit
    lv::Ref<lv::GameObject> grassPrefab;
    lv::Ref<lv::GameObject> parent;

    void start() override;
};

} // namespace game
