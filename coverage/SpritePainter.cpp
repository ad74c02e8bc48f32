/*
 * Reads the sprite's texture once at start and logs its size, throwing first if there is none.
 */
#include "coverage/SpritePainter.h"

#include <fmt/format.h>

namespace game {

void SpritePainter::start() {
    const std::shared_ptr<lv::Texture>& texture = _sr->sprite;
    if (!texture) throw lv::MissingReference("the sprite has no texture");
    lv::Log::info(fmt::format("{}", texture->width()));
    lv::Log::info(fmt::format("{}", texture->height()));
}

} // namespace game
