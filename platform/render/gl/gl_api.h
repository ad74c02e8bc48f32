// The OpenGL entry points: epoxy's on the desktop, OpenGL ES 3.0's (WebGL2) in the browser build.
#pragma once

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif
