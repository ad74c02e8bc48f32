// The skin display: shows the selected skin's model on the mower when the level starts, and gives
// the children of every object named "P2" the mesh of the first skin model.
#pragma once

#include <string>
#include <vector>

#include "platform/core/core.h"

namespace game {

class SetRing : public lv::Behaviour<SetRing> {
public:
    std::vector<lv::Ref<lv::GameObject>> rings;
    std::vector<lv::Ref<lv::GameObject>> goList;

    void start() override;

private:
    std::string nameToAdd = "P2";
};

} // namespace game
