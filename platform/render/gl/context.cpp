#include "platform/render/gl/context.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/render/gl/gl_api.h"
#include <fmt/format.h>
#ifndef __EMSCRIPTEN__
#include <epoxy/egl.h>
#endif

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO_FALLBACK
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wcast-align"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace lv::gl {

namespace {

#ifndef __EMSCRIPTEN__
std::string hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04x", value);
    return text;
}

std::string eglFailure(const char* call) {
    return std::string(call) + " failed (EGL error " + hex(static_cast<unsigned>(eglGetError())) + ")";
}

} // namespace

// The display stays initialised: terminating it unloads the driver and strands the driver's own
// allocations, which leak checkers then report.
HeadlessContext::~HeadlessContext() {
    if (!display_) return;
    auto display = static_cast<EGLDisplay>(display_);
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context_) eglDestroyContext(display, static_cast<EGLContext>(context_));
    eglReleaseThread();
}

bool makeSurfacelessContext(int major, int minor, SurfacelessContext& out, std::string& why, bool es) {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    if (!epoxy_has_egl()) {
        why = "no EGL library";
        return false;
    }
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!client || !epoxy_extension_in_string(client, "EGL_EXT_platform_base") ||
        !epoxy_extension_in_string(client, "EGL_MESA_platform_surfaceless")) {
        why = "EGL offers no surfaceless platform (EGL_MESA_platform_surfaceless)";
        return false;
    }
    display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) {
        why = eglFailure("eglGetPlatformDisplayEXT");
        return false;
    }
    EGLint eglMajor = 0, eglMinor = 0;
    if (!eglInitialize(display, &eglMajor, &eglMinor)) {
        why = eglFailure("eglInitialize");
        display = EGL_NO_DISPLAY;
        return false;
    }
    auto fail = [&](std::string reason) {
        why = std::move(reason);
        display = EGL_NO_DISPLAY;
        return false;
    };
    if (!epoxy_has_egl_extension(display, "EGL_KHR_surfaceless_context"))
        return fail("EGL cannot make a context current without a surface (EGL_KHR_surfaceless_context)");
    const std::string kind =
        es ? fmt::format("OpenGL ES {}.{}", major, minor) : fmt::format("OpenGL {}.{} core", major, minor);
    const EGLenum previousApi = eglQueryAPI();
    const EGLenum api = es ? EGL_OPENGL_ES_API : EGL_OPENGL_API;
    if (!eglBindAPI(api))
        return fail(eglFailure(es ? "eglBindAPI(EGL_OPENGL_ES_API)" : "eglBindAPI(EGL_OPENGL_API)"));
    EGLConfig config = EGL_NO_CONFIG_KHR;
    if (!epoxy_has_egl_extension(display, "EGL_KHR_no_config_context")) {
        const EGLint wanted[] = {EGL_RENDERABLE_TYPE, es ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_BIT, EGL_NONE};
        EGLint found = 0;
        if (!eglChooseConfig(display, wanted, &config, 1, &found) || found < 1) {
            eglBindAPI(previousApi);
            return fail(fmt::format("EGL has no {} configuration", es ? "OpenGL ES 3" : "OpenGL"));
        }
    }
    const EGLint core[] = {EGL_CONTEXT_MAJOR_VERSION,
                           major,
                           EGL_CONTEXT_MINOR_VERSION,
                           minor,
                           EGL_CONTEXT_OPENGL_PROFILE_MASK,
                           EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                           EGL_NONE};
    const EGLint embedded[] = {EGL_CONTEXT_MAJOR_VERSION, major, EGL_CONTEXT_MINOR_VERSION, minor, EGL_NONE};
    context = eglCreateContext(display, config, EGL_NO_CONTEXT, es ? embedded : core);
    if (context == EGL_NO_CONTEXT) {
        std::string reason = eglFailure(fmt::format("eglCreateContext ({})", kind).c_str());
        eglBindAPI(previousApi);
        return fail(reason);
    }
    eglBindAPI(previousApi);
    out.display = display;
    out.context = context;
    return true;
}

bool currentContextIsEs() {
    if (!epoxy_has_egl()) return false;
    const EGLContext context = eglGetCurrentContext();
    if (context == EGL_NO_CONTEXT) return false;
    EGLint type = 0;
    return eglQueryContext(eglGetCurrentDisplay(), context, EGL_CONTEXT_CLIENT_TYPE, &type) &&
           type == EGL_OPENGL_ES_API;
}

bool HeadlessContext::makeCurrent(int major, int minor, bool es, std::string& why) {
    SurfacelessContext made;
    if (!makeSurfacelessContext(major, minor, made, why, es)) return false;
    auto display = static_cast<EGLDisplay>(made.display);
    auto context = static_cast<EGLContext>(made.context);
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        why = eglFailure("eglMakeCurrent");
        eglDestroyContext(display, context);
        return false;
    }
    display_ = display;
    context_ = context;
    return true;
}

bool HeadlessContext::create(std::string& error) {
    std::string why43;
    for (const auto& [major, minor] : {std::pair{4, 3}, std::pair{3, 3}}) {
        std::string why;
        if (makeCurrent(major, minor, false, why)) return true;
        if (why43.empty()) why43 = why;
    }
    error = "no OpenGL 3.3 core context: " + why43;
    return false;
}

bool HeadlessContext::createEs(std::string& error) {
    std::string why;
    if (makeCurrent(3, 0, true, why)) return true;
    error = "no OpenGL ES 3.0 context: " + why;
    return false;
}

#else
} // namespace

// The browser has no EGL: the page's canvas is the only context.
HeadlessContext::~HeadlessContext() = default;

bool makeSurfacelessContext(int, int, SurfacelessContext&, std::string& why, bool) {
    why = "no EGL in the browser";
    return false;
}

bool currentContextIsEs() {
    return true;
}

bool HeadlessContext::create(std::string& error) {
    error = "no headless OpenGL context in the browser";
    return false;
}

bool HeadlessContext::createEs(std::string& error) {
    error = "no headless OpenGL context in the browser";
    return false;
}
#endif

Framebuffer::~Framebuffer() {
    if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
    if (colour_) glDeleteRenderbuffers(1, &colour_);
    if (depth_) glDeleteRenderbuffers(1, &depth_);
}

bool Framebuffer::create(int width, int height, std::string& error) {
    width_ = width;
    height_ = height;
    glGenFramebuffers(1, &framebuffer_);
    glGenRenderbuffers(1, &colour_);
    glGenRenderbuffers(1, &depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, colour_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        error = fmt::format("the offscreen framebuffer of {}x{} is not complete", width, height);
        return false;
    }
    return true;
}

void Framebuffer::bind() const {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
}

std::string contextDescription() {
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return std::string("OpenGL ") + (version ? version : "?") + " (" + (renderer ? renderer : "?") + ")";
}

std::vector<std::uint8_t> readPixels(int x, int y, int width, int height) {
    std::vector<std::uint8_t> bottomUp(static_cast<size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<std::uint8_t> topDown(bottomUp.size());
    const size_t row = static_cast<size_t>(width) * 4;
    for (int r = 0; r < height; ++r)
        std::memcpy(&topDown[static_cast<size_t>(r) * row],
                    &bottomUp[static_cast<size_t>(height - 1 - r) * row], row);
    for (size_t i = 3; i < topDown.size(); i += 4)
        topDown[i] = 255; // the picture is opaque whatever the blending left in alpha
    return topDown;
}

bool writePng(const std::string& file, int width, int height, const std::vector<std::uint8_t>& rgba,
              std::string& error) {
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) {
        error = "cannot write the screenshot " + file;
        return false;
    }
    struct Sink {
        std::FILE* file;
        bool failed = false;
    } sink{out};
    const int ok = stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            auto* s = static_cast<Sink*>(context);
            if (std::fwrite(data, 1, static_cast<size_t>(size), s->file) != static_cast<size_t>(size))
                s->failed = true;
        },
        &sink, width, height, 4, rgba.data(), width * 4);
    const bool closed = std::fclose(out) == 0;
    if (!ok || sink.failed || !closed) {
        error = "writing the screenshot " + file + " failed";
        return false;
    }
    return true;
}

} // namespace lv::gl
