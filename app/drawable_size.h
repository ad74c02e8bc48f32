// The window's GL drawable as the display server has it. SDL reports the size it last asked for:
// without a window manager a full-screen change that never happened leaves it at the screen's size
// while the window keeps its own.
#pragma once

struct SDL_Window;

namespace app {

// The drawable's size in pixels when the server can tell (an X11 window drawn through GLX, its
// context current); false otherwise, and SDL's reading stands.
bool serverDrawableSize(SDL_Window* window, int& width, int& height);

} // namespace app
