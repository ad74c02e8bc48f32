// Names ("Class.operation") for the public operations the scenes bind to controls, so scripts and
// tools can run them.
#pragma once

namespace scenes {

void registerActions();

} // namespace scenes
