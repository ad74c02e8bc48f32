// Marks the clipping template object of a field patch. No behaviour.
#pragma once

#include "platform/core/core.h"

namespace game {

class GrassParticle : public lv::Behaviour<GrassParticle> {};

} // namespace game
