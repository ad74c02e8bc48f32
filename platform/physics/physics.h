// Physics: box, sphere and capsule colliders, trigger contacts, the character controller, ray casts.
#pragma once

#include "platform/physics/character_controller.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/shapes.h"
