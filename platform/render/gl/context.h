// GL contexts and targets outside a window: a headless EGL context, an offscreen framebuffer, and
// reading the drawn pixels back into a PNG file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lv::gl {

// The one maker of a windowless context: an OpenGL core context of major.minor (or, with es, an
// OpenGL ES one) on Mesa's surfaceless EGL platform, not made current (the GPU module makes its own
// with it). False with the reason.
struct SurfacelessContext {
    void* display = nullptr; // EGLDisplay, left initialised
    void* context = nullptr; // EGLContext
};
bool makeSurfacelessContext(int major, int minor, SurfacelessContext& out, std::string& why, bool es = false);

// Whether the current context is OpenGL ES: always in the browser (WebGL2), on the desktop an EGL
// context made as one; false with no context current.
bool currentContextIsEs();

// An OpenGL core context on Mesa's surfaceless EGL platform: 4.3 when it can be had, else 3.3.
class HeadlessContext {
public:
    HeadlessContext() = default;
    ~HeadlessContext();
    HeadlessContext(const HeadlessContext&) = delete;
    HeadlessContext& operator=(const HeadlessContext&) = delete;

    // Makes the context and makes it current; false with the reason when there is none to be had.
    bool create(std::string& error);
    // The same with an OpenGL ES 3.0 context, the browser's WebGL2 on the desktop: shaders built while
    // it is current are the browser's text (versioned()).
    bool createEs(std::string& error);

private:
    bool makeCurrent(int major, int minor, bool es, std::string& why);
    void* display_ = nullptr;
    void* context_ = nullptr;
};

// A colour and depth framebuffer of its own size.
class Framebuffer {
public:
    Framebuffer() = default;
    ~Framebuffer();
    Framebuffer(const Framebuffer&) = delete;
    Framebuffer& operator=(const Framebuffer&) = delete;

    bool create(int width, int height, std::string& error);
    void bind() const;
    int width() const { return width_; }
    int height() const { return height_; }

private:
    unsigned framebuffer_ = 0, colour_ = 0, depth_ = 0;
    int width_ = 0, height_ = 0;
};

// The GL version and renderer of the current context, as one line.
std::string contextDescription();

// RGBA8 pixels of a rectangle of the bound framebuffer, top row first.
std::vector<std::uint8_t> readPixels(int x, int y, int width, int height);
// Writes top-row-first RGBA8 pixels as a PNG; false with the reason.
bool writePng(const std::string& file, int width, int height, const std::vector<std::uint8_t>& rgba,
              std::string& error);

} // namespace lv::gl
