// A picture of a model as the shop's tiles show it: every renderer under the model (shown or not)
// traced through a camera from the front left and above, lit by a sun and a sky, on a clear
// background. Made on the CPU, once, so it is the same in every host, windowed or headless.
#pragma once

#include <memory>

#include "platform/core/core.h"
#include "platform/render/render.h"

namespace game::scenes::preview {

// size x size texels, the model framed whole with a small margin.
std::shared_ptr<lv::Texture> render(const lv::GameObject& model, int size);

} // namespace game::scenes::preview
