// Kept apart from the window host: the X11 and GLX headers define names (None, Bool, Status) that
// would reach everything there.
#include "app/drawable_size.h"

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11) && __has_include(<epoxy/glx.h>)
#include <epoxy/glx.h>
#define LV_DRAWABLE_FROM_GLX 1
#endif

namespace app {

bool serverDrawableSize(SDL_Window* window, int& width, int& height) {
#ifdef LV_DRAWABLE_FROM_GLX
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    if (!display || !epoxy_has_glx(display)) return false;
    const GLXDrawable drawable = glXGetCurrentDrawable();
    if (drawable == 0 || drawable != info.info.x11.window) return false;
    unsigned w = 0, h = 0;
    glXQueryDrawable(display, drawable, GLX_WIDTH, &w);
    glXQueryDrawable(display, drawable, GLX_HEIGHT, &h);
    if (w == 0 || h == 0) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
#else
    (void)window;
    (void)width;
    (void)height;
    return false;
#endif
}

} // namespace app
