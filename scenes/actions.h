// Names ("Class.operation") for the public operations the scenes bind to controls, so scripts and
// tools can run them.
#pragma once

namespace game::scenes {

void registerActions();

} // namespace game::scenes
