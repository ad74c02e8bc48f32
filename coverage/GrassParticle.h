// Marks the clipping template object of a field patch. No behaviour.
#pragma once

#include "platform/core/core.h"

class GrassParticle : public lv::Behaviour<GrassParticle> {};
