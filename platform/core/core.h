// The engine core: objects, components, scenes, the frame loop, timers, routines, time, random numbers,
// input, the app and the log.
#pragma once

#include "platform/core/component.h"
#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/input.h"
#include "platform/core/log.h"
#include "platform/core/ref.h"
#include "platform/core/routine.h"
#include "platform/core/transform.h"
