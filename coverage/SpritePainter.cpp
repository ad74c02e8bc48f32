#include "coverage/SpritePainter.h"

#include <string>

namespace game {

void SpritePainter::start() {
    const std::shared_ptr<lv::Texture>& texture = _sr->sprite;
    if (!texture) throw lv::MissingReference("the sprite has no texture");
    lv::Log::info(std::to_string(texture->width()));
    lv::Log::info(std::to_string(texture->height()));
}

} // namespace game
