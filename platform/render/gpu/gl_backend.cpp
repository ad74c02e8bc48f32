// The OpenGL backend: immutable textures with a framebuffer each, shader storage buffers, compute
// programs introspected at link time. Calls stay within what OpenGL ES 3.1 also offers, except the
// unit and block assignment made when the GLSL leaves its bindings ambiguous (desktop GL only).
//
// Transfers and copies put back the framebuffer and texture bindings and the scissor test they touch;
// a dispatch puts back the program and the active texture unit, and leaves its image units, texture
// units and buffer bindings bound.
#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/render/gl/context.h"
#include "platform/render/gl/program.h"
#include "platform/render/gpu/internal.h"

namespace lv::gpu::gl {

namespace {

// With a borrowed context, display and context stay empty, which is how stop() knows there is
// nothing of its own to destroy.
struct Context {
    EGLDisplay display = EGL_NO_DISPLAY; // own context only
    EGLContext context = EGL_NO_CONTEXT;
    GLint maxTextureSize = 0;
    GLint savedViewport[4] = {};
};

// Allocated once and never freed, so it outlives static objects that release GL resources late.
Context& ctx() {
    static Context* c = new Context();
    return *c;
}

std::string hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

// Reads and clears the thread's last EGL error, so call it straight after the failing call, before
// another EGL call replaces it.
std::string eglFailure(const char* call) {
    return std::string(call) + " failed (EGL error " + hex(static_cast<unsigned>(eglGetError())) + ")";
}

// glGetString may return null, from which a std::string must not be built.
std::string glString(GLenum name) {
    const auto* s = reinterpret_cast<const char*>(glGetString(name));
    return s ? s : "";
}

// Clears errors left by earlier calls so that a later glGetError speaks for the calls in between.
// The limit of 16 ends the loop even if the context goes on reporting errors.
void drainErrors() {
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

// Takes one error off GL's queue, so a second call for the same failure would report something
// else. Out of memory reads as 0x0505.
std::string glFailure(const char* call) {
    return std::string(call) + " failed (GL error " + hex(glGetError()) + ")";
}

// A surfaceless EGL display and an OpenGL 4.3 core context on it (not made current).
bool makeContext(EGLDisplay& display, EGLContext& context, std::string& why) {
    lv::gl::SurfacelessContext made;
    if (!lv::gl::makeSurfacelessContext(4, 3, made, why)) return false;
    display = static_cast<EGLDisplay>(made.display);
    context = static_cast<EGLContext>(made.context);
    return true;
}

// The display stays initialised: terminating it unloads the driver, which costs the next select() a
// reload and strands the driver's own allocations (leak checkers report them).
void destroyContext(EGLDisplay& display, EGLContext& context) {
    if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
    display = EGL_NO_DISPLAY;
    context = EGL_NO_CONTEXT;
}

// epoxy gives the version as major * 10 + minor, so 43 is 4.3 and 31 is 3.1. The version call
// needs a current context.
bool computeCapable(std::string& why) {
    const int version = epoxy_gl_version();
    const bool desktop = epoxy_is_desktop_gl();
    if ((desktop && version >= 43) || (!desktop && version >= 31)) return true;
    why = "OpenGL " + glString(GL_VERSION) + " has no compute shaders (needs 4.3 or ES 3.1)";
    return false;
}

struct Format {
    GLenum internal;
    GLenum format;
    GLenum type;
};

Format formatOf(ColorFormat f) {
    switch (f) {
    case ColorFormat::RGBA8:
        return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
    case ColorFormat::RFloat:
        return {GL_R32F, GL_RED, GL_FLOAT};
    case ColorFormat::RGBAFloat:
        return {GL_RGBA32F, GL_RGBA, GL_FLOAT};
    }
    return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
}

// Rounds the bits up to a format: 1 to 16 give plain depth, 17 to 24 and anything above give depth
// with stencil. 0 means no depth buffer.
GLenum depthFormat(int bits) {
    if (bits <= 0) return 0;
    if (bits <= 16) return GL_DEPTH_COMPONENT16;
    if (bits <= 24) return GL_DEPTH24_STENCIL8;
    return GL_DEPTH32F_STENCIL8;
}

// Puts back the framebuffer and 2D texture bindings and the scissor test (off meanwhile).
class StateGuard {
public:
    // The texture binding saved is that of the active unit, so code under the guard must not
    // change the active unit. Scissor goes off because both framebuffer clears and blits obey it.
    StateGuard() {
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_);
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture_);
        scissor_ = glIsEnabled(GL_SCISSOR_TEST);
        if (scissor_) glDisable(GL_SCISSOR_TEST);
    }
    ~StateGuard() {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw_));
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture_));
        if (scissor_) glEnable(GL_SCISSOR_TEST);
    }
    StateGuard(const StateGuard&) = delete;
    StateGuard& operator=(const StateGuard&) = delete;

private:
    GLint read_ = 0;
    GLint draw_ = 0;
    GLint texture_ = 0;
    GLboolean scissor_ = GL_FALSE;
};

// Leaves the texture bound, so callers hold a StateGuard. The filters use no mipmaps, as textures
// have one level, and the edge clamp matches the CPU backend's blit.
void setFiltering(GLuint texture, bool linear) {
    glBindTexture(GL_TEXTURE_2D, texture);
    const GLint filter = linear ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// Released textures kept for reuse with their framebuffers, so a copy made every frame is cheap.
struct Pooled {
    int width;
    int height;
    ColorFormat format;
    // The format, not the bits asked for: requests for 20 and 24 bits can share an entry.
    // Filtering is left out of the key because reuse sets it again.
    GLenum depthFormat;
    // Colour texels only; the depth buffer is not counted towards the pool's limit.
    std::size_t bytes;
    GLuint texture;
    GLuint framebuffer;
    GLuint depth;
};

std::vector<Pooled>& texturePool() {
    static auto* pool = new std::vector<Pooled>();
    return *pool;
}

// Names that are 0 were never created and are skipped, so half-built textures can be passed too.
void deleteTexture(GLuint texture, GLuint framebuffer, GLuint depth) {
    if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
    if (depth) glDeleteRenderbuffers(1, &depth);
    if (texture) glDeleteTextures(1, &texture);
}

// The context that owns these names must be current.
void freePool() {
    for (const Pooled& p : texturePool())
        deleteTexture(p.texture, p.framebuffer, p.depth);
    texturePool().clear();
}

// Keeps its capacity between uploads, so repeated conversions of the same size allocate nothing.
std::vector<std::uint8_t>& scratch() {
    static auto* bytes = new std::vector<std::uint8_t>();
    return *bytes;
}

} // namespace

// ---------------------------------------------------------------- the context

bool start(bool useCurrentContext, std::string& description, std::string& why) {
    Context& c = ctx();
    if (useCurrentContext) {
        if (!glGetString(GL_VERSION)) {
            why = "no OpenGL context is current";
            return false;
        }
    } else {
        // A context of our own is made current without surfaces: drawing goes to framebuffer
        // objects only.
        if (!makeContext(c.display, c.context, why)) return false;
        if (!eglMakeCurrent(c.display, EGL_NO_SURFACE, EGL_NO_SURFACE, c.context)) {
            why = eglFailure("eglMakeCurrent");
            destroyContext(c.display, c.context);
            return false;
        }
    }
    // Checked only now because the version can be read only from a current context. A borrowed
    // context is left as it was; our own is unbound and destroyed.
    if (!computeCapable(why)) {
        if (!useCurrentContext) {
            eglMakeCurrent(c.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            destroyContext(c.display, c.context);
        }
        return false;
    }
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &c.maxTextureSize);
    description = "OpenGL " + glString(GL_VERSION) + " (" + glString(GL_RENDERER) + ")";
    return true;
}

// The pool goes first, while the context can still delete its textures. A borrowed context stays
// current and only our record of it is reset.
void stop() {
    Context& c = ctx();
    freePool();
    if (c.context != EGL_NO_CONTEXT) {
        eglMakeCurrent(c.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        destroyContext(c.display, c.context);
        eglReleaseThread();
    }
    c = Context{};
}

// Answers whether a context can be made without making it current, so the calling thread's current
// context stays in place.
bool probe(std::string& why) {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    if (!makeContext(display, context, why)) return false;
    destroyContext(display, context);
    return true;
}

// ---------------------------------------------------------------- textures

bool createTexture(RenderTexture::Storage& s, const RenderTextureDesc& desc, std::string& error) {
    const Context& c = ctx();
    if (desc.width > c.maxTextureSize || desc.height > c.maxTextureSize) {
        error = fmt::format("larger than this OpenGL's limit of {}", c.maxTextureSize);
        return false;
    }
    const GLenum depth = depthFormat(desc.depthBits);
    StateGuard guard;
    auto& pool = texturePool();
    for (size_t i = 0; i < pool.size(); ++i) {
        const Pooled& p = pool[i];
        // Size, colour format and depth format must match exactly, because immutable storage
        // cannot be resized or given another format.
        if (p.width == desc.width && p.height == desc.height && p.format == desc.format &&
            p.depthFormat == depth) {
            s.texture = p.texture;
            s.framebuffer = p.framebuffer;
            s.depth = p.depth;
            pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(i));
            // The former owner may have used the other filter.
            setFiltering(s.texture, desc.linearFiltering);
            return true;
        }
    }
    // Without this, an old error would be blamed on the allocation below and a good texture thrown
    // away.
    drainErrors();
    glGenTextures(1, &s.texture);
    glBindTexture(GL_TEXTURE_2D, s.texture);
    glTexStorage2D(GL_TEXTURE_2D, 1, formatOf(desc.format).internal, desc.width, desc.height);
    setFiltering(s.texture, desc.linearFiltering);
    if (glGetError() != GL_NO_ERROR) {
        error = "glTexStorage2D failed (out of memory?)";
        deleteTexture(s.texture, 0, 0);
        s.texture = 0;
        return false;
    }
    glGenFramebuffers(1, &s.framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.framebuffer);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s.texture, 0);
    if (depth) {
        // StateGuard does not cover the renderbuffer binding, so it is saved and put back here.
        GLint previous = 0;
        glGetIntegerv(GL_RENDERBUFFER_BINDING, &previous);
        glGenRenderbuffers(1, &s.depth);
        glBindRenderbuffer(GL_RENDERBUFFER, s.depth);
        glRenderbufferStorage(GL_RENDERBUFFER, depth, desc.width, desc.height);
        // The attachment point has to match the format: the 16-bit format has no stencil part, the
        // other two do.
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER,
                                  depth == GL_DEPTH_COMPONENT16 ? GL_DEPTH_ATTACHMENT
                                                                : GL_DEPTH_STENCIL_ATTACHMENT,
                                  GL_RENDERBUFFER, s.depth);
        glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(previous));
    }
    // The framebuffer stays attached to the texture for its whole life, pool included, so one
    // check at creation is enough.
    const GLenum status = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        error = "its framebuffer is incomplete (" + hex(status) + ")";
        deleteTexture(s.texture, s.framebuffer, s.depth);
        s.texture = s.framebuffer = s.depth = 0;
        return false;
    }
    return true;
}

// Hands the names to the pool instead of deleting them; desc must be the one the texture was
// created with, as it becomes the key for reuse.
void releaseTexture(RenderTexture::Storage& s, const RenderTextureDesc& desc) {
    constexpr size_t maxPooled = 8;
    constexpr size_t maxBytes = size_t{256} << 20;
    auto& pool = texturePool();
    pool.push_back({desc.width, desc.height, desc.format, depthFormat(desc.depthBits),
                    static_cast<size_t>(desc.width) * desc.height * bytesPerTexel(desc.format), s.texture,
                    s.framebuffer, s.depth});
    size_t kept = 0;
    for (const Pooled& p : pool)
        kept += p.bytes;
    // A 4096 x 4096 RGBAFloat texture is exactly 256 MiB: it stays but drives out the others.
    // Anything larger is deleted at once, since the loop runs on until it reaches the newest
    // entry.
    while (pool.size() > maxPooled || kept > maxBytes) { // the oldest go
        kept -= pool.front().bytes;
        deleteTexture(pool.front().texture, pool.front().framebuffer, pool.front().depth);
        pool.erase(pool.begin());
    }
    // The names now belong to the pool or are deleted, so the Storage must not use them again.
    s.texture = s.framebuffer = s.depth = 0;
}

// Sets colour to 0, depth to 1 (the far end) and stencil to 0.
void clearTexture(RenderTexture::Storage& s, const RenderTextureDesc& desc) {
    StateGuard guard;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.framebuffer);
    // glClearBuffer obeys the write masks, so a channel masked off by earlier drawing would keep
    // its old contents. The masks are opened for the clear and then put back.
    GLboolean colorMask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    const GLfloat zero[4] = {0, 0, 0, 0};
    glClearBufferfv(GL_COLOR, 0, zero);
    glColorMask(colorMask[0], colorMask[1], colorMask[2], colorMask[3]);
    if (s.depth) {
        GLboolean depthMask = GL_TRUE;
        GLint stencilMask = 0;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
        glGetIntegerv(GL_STENCIL_WRITEMASK, &stencilMask);
        glDepthMask(GL_TRUE);
        glStencilMask(0xFF);
        // Formats with stencil are cleared in one combined call, the plain depth format through
        // its own.
        if (depthFormat(desc.depthBits) == GL_DEPTH_COMPONENT16) {
            const GLfloat farDepth = 1;
            glClearBufferfv(GL_DEPTH, 0, &farDepth);
        } else {
            glClearBufferfi(GL_DEPTH_STENCIL, 0, 1.0f, 0);
        }
        glDepthMask(depthMask);
        glStencilMask(static_cast<GLuint>(stencilMask));
    }
}

// Returns the texels tightly packed, starting with the row at y = 0.
std::vector<std::uint8_t> readTexture(const RenderTexture::Storage& s, const RenderTextureDesc& desc) {
    const size_t texels = static_cast<size_t>(desc.width) * desc.height;
    std::vector<std::uint8_t> out(texels * static_cast<size_t>(bytesPerTexel(desc.format)));
    StateGuard guard;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s.framebuffer);
    // With a pack buffer bound, glReadPixels would take the pointer as an offset into that buffer.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    // Texels here are 4 or 16 bytes, so rows are multiples of 4 and this alignment adds no
    // padding.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    if (desc.format == ColorFormat::RFloat) { // RGBA is the float read every GL offers
        // Four floats per texel are read and only the red one is kept: texel i comes from rgba[i *
        // 4]. The temporary copy takes four times the size of the result.
        std::vector<float> rgba(texels * 4);
        glReadPixels(0, 0, desc.width, desc.height, GL_RGBA, GL_FLOAT, rgba.data());
        for (size_t i = 0; i < texels; ++i)
            std::memcpy(out.data() + i * 4, &rgba[i * 4], 4);
    } else {
        const Format f = formatOf(desc.format);
        glReadPixels(0, 0, desc.width, desc.height, f.format, f.type, out.data());
    }
    return out;
}

// Replaces the whole texture; bytes must hold width * height texels in the texture's own format,
// without gaps between rows.
void writeTexture(RenderTexture::Storage& s, const RenderTextureDesc& desc, const std::uint8_t* bytes) {
    StateGuard guard;
    glBindTexture(GL_TEXTURE_2D, s.texture);
    // With an unpack buffer bound, bytes would be taken as an offset into it instead of a pointer.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    const Format f = formatOf(desc.format);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, desc.width, desc.height, f.format, f.type, bytes);
}

// Other formats are converted on the CPU first, by the same code the CPU backend has; for RFloat
// that keeps the red channel only.
void uploadRgba8(RenderTexture::Storage& s, const RenderTextureDesc& desc, const std::uint8_t* rgba) {
    if (desc.format == ColorFormat::RGBA8) {
        writeTexture(s, desc, rgba);
        return;
    }
    const size_t texels = static_cast<size_t>(desc.width) * desc.height;
    std::vector<std::uint8_t>& converted = scratch();
    converted.resize(texels * static_cast<size_t>(bytesPerTexel(desc.format)));
    cpu::convert(rgba, ColorFormat::RGBA8, converted.data(), desc.format, texels);
    writeTexture(s, desc, converted.data());
}

// Picks the cheapest way: a texel copy for equal size and format, otherwise a blit, which can
// scale and convert. Only colour is copied.
void copy(const RenderTexture::Storage& src, const RenderTextureDesc& sd, RenderTexture::Storage& dst,
          const RenderTextureDesc& dd) {
    const bool same = sd.width == dd.width && sd.height == dd.height;
    if (same && sd.format == dd.format) {
        copyRect(src, dst, {0, 0, sd.width, sd.height});
        return;
    }
    StateGuard guard;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, src.framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, dst.framebuffer);
    // At equal size texel centres coincide, so nearest is exact. When scaling, the source's own
    // filter setting decides, as it does in the CPU blit.
    glBlitFramebuffer(0, 0, sd.width, sd.height, 0, 0, dd.width, dd.height, GL_COLOR_BUFFER_BIT,
                      same || !sd.linearFiltering ? GL_NEAREST : GL_LINEAR);
}

// Same size and format: a copy of texels, which needs no draw (a blit goes through the rasterizer).
void copyRect(const RenderTexture::Storage& src, RenderTexture::Storage& dst, PixelRect r) {
    glCopyImageSubData(src.texture, GL_TEXTURE_2D, 0, r.x0, r.y0, 0, dst.texture, GL_TEXTURE_2D, 0, r.x0,
                       r.y0, 0, r.width(), r.height(), 1);
}

// A null target means framebuffer 0; wasTexture says whether a texture was the target until now.
void bindTarget(const RenderTexture::Storage* target, int width, int height, bool wasTexture) {
    Context& c = ctx();
    if (target) {
        // Saved only on the way from the screen to a texture. Going from one texture to another
        // must not overwrite it with the first texture's viewport.
        if (!wasTexture) glGetIntegerv(GL_VIEWPORT, c.savedViewport);
        glBindFramebuffer(GL_FRAMEBUFFER, target->framebuffer);
        glViewport(0, 0, width, height);
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // If the screen was already the target, its viewport was not changed here and
        // savedViewport may be out of date.
        if (wasTexture)
            glViewport(c.savedViewport[0], c.savedViewport[1], c.savedViewport[2], c.savedViewport[3]);
    }
}

// ---------------------------------------------------------------- buffers

bool createBuffer(ComputeBuffer::Storage& s, std::string& error) {
    drainErrors();
    glGenBuffers(1, &s.buffer);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, s.buffer);
    // The data store gets at least 4 bytes, so a buffer of size 0 still has storage behind its
    // name.
    glBufferData(GL_SHADER_STORAGE_BUFFER, static_cast<GLsizeiptr>(std::max<size_t>(s.size, 4)), nullptr,
                 GL_DYNAMIC_READ);
    if (glGetError() != GL_NO_ERROR) {
        error = "glBufferData failed (out of memory?)";
        glDeleteBuffers(1, &s.buffer);
        s.buffer = 0;
        return false;
    }
    // Mapping a range of length 0 is an error in GL, so empty buffers skip the zeroing.
    if (s.size > 0) {
        // The old contents are undefined and about to be overwritten, so the driver is told it
        // need not keep them.
        void* p = glMapBufferRange(GL_SHADER_STORAGE_BUFFER, 0, static_cast<GLsizeiptr>(s.size),
                                   GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
        if (!p) {
            error = glFailure("glMapBufferRange");
            glDeleteBuffers(1, &s.buffer);
            s.buffer = 0;
            return false;
        }
        std::memset(p, 0, s.size);
        glUnmapBuffer(GL_SHADER_STORAGE_BUFFER);
    }
    return true;
}

// The name is set to 0 so that a second release does nothing.
void releaseBuffer(ComputeBuffer::Storage& s) {
    if (s.buffer) glDeleteBuffers(1, &s.buffer);
    s.buffer = 0;
}

// offset + bytes must lie within the buffer and out must have room for bytes. The map waits until
// the GPU has finished writing the buffer.
void readBuffer(const ComputeBuffer::Storage& s, void* out, std::size_t offset, std::size_t bytes) {
    // Shader writes to a storage buffer are not ordered before a mapping unless this barrier comes
    // between them.
    glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
    if (bytes == 0) return;
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, s.buffer);
    const void* p = glMapBufferRange(GL_SHADER_STORAGE_BUFFER, static_cast<GLintptr>(offset),
                                     static_cast<GLsizeiptr>(bytes), GL_MAP_READ_BIT);
    if (!p) throw std::runtime_error("ComputeBuffer read-back: " + glFailure("glMapBufferRange"));
    std::memcpy(out, p, bytes);
    glUnmapBuffer(GL_SHADER_STORAGE_BUFFER);
}

// Reads all rows through one mapping, so there is one wait for the GPU instead of one per row. out
// uses the same pitch as the buffer, and the bytes between rows are left untouched. rows must be
// at least 1 and offset at most s.size, since the subtractions are unsigned.
void readRows(const ComputeBuffer::Storage& s, std::uint8_t* out, std::size_t offset, std::size_t rowBytes,
              std::size_t pitch, std::size_t rows) {
    glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
    // The last row needs no padding after it: 3 rows of 100 bytes at pitch 256 span 2 * 256 + 100
    // = 612 bytes. If only 600 remain in the buffer, the last row copies 600 - 512 = 88.
    const std::size_t span = std::min((rows - 1) * pitch + rowBytes, s.size - offset);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, s.buffer);
    const auto* p = static_cast<const std::uint8_t*>(
        glMapBufferRange(GL_SHADER_STORAGE_BUFFER, static_cast<GLintptr>(offset),
                         static_cast<GLsizeiptr>(span), GL_MAP_READ_BIT));
    if (!p) throw std::runtime_error("ComputeBuffer read-back: " + glFailure("glMapBufferRange"));
    for (std::size_t r = 0; r < rows; ++r)
        std::memcpy(out + r * pitch, p + r * pitch, std::min(rowBytes, span - r * pitch));
    glUnmapBuffer(GL_SHADER_STORAGE_BUFFER);
}

// Writes from the start of the buffer; what lies beyond bytes keeps its contents. bytes must not
// exceed the buffer's size.
void writeBuffer(ComputeBuffer::Storage& s, const void* data, std::size_t bytes) {
    if (bytes == 0) return;
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, s.buffer);
    glBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data);
}

// ---------------------------------------------------------------- programs

namespace {

using Program = ComputeShader::Program;

std::string resourceName(GLuint program, GLenum iface, GLuint index) {
    const GLenum prop = GL_NAME_LENGTH;
    GLint length = 0;
    glGetProgramResourceiv(program, iface, index, 1, &prop, 1, nullptr, &length);
    // GL_NAME_LENGTH counts the closing zero but written does not, so the string is made with room
    // for it and then cut back.
    std::string name(static_cast<size_t>(std::max(length, 1)), '\0');
    GLsizei written = 0;
    glGetProgramResourceName(program, iface, index, static_cast<GLsizei>(name.size()), &written, name.data());
    name.resize(static_cast<size_t>(std::max(written, 0)));
    return name;
}

const char* glslKind(GlResource::Kind kind) {
    switch (kind) {
    case GlResource::Kind::Float:
        return "float";
    case GlResource::Kind::Image:
        return "image2D";
    case GlResource::Kind::Sampler:
        return "sampler2D";
    case GlResource::Kind::Block:
        return "buffer block";
    }
    return "?";
}

// Images and samplers are both bound as textures by the caller; only the GLSL tells them apart.
Binding::Kind bindingKind(GlResource::Kind kind) {
    switch (kind) {
    case GlResource::Kind::Float:
        return Binding::Kind::Float;
    case GlResource::Kind::Block:
        return Binding::Kind::Buffer;
    default:
        return Binding::Kind::Texture;
    }
}

// Keeps the GLSL's units of one kind when they are distinct, else numbers them 0, 1, 2, ...
void assignDistinct(GLuint program, std::vector<GlResource>& resources, GlResource::Kind kind) {
    bool distinct = true;
    for (size_t i = 0; i < resources.size() && distinct; ++i)
        for (size_t j = 0; j < i && distinct; ++j)
            if (resources[i].kind == kind && resources[j].kind == kind &&
                resources[i].unit == resources[j].unit)
                distinct = false;
    if (distinct) return;
    GLint next = 0;
    for (GlResource& r : resources) {
        if (r.kind != kind) continue;
        // The new number goes both into the program and into r.unit, which dispatch() binds to;
        // the two must agree.
        r.unit = next++;
        if (kind == GlResource::Kind::Block)
            glShaderStorageBlockBinding(program, r.index, static_cast<GLuint>(r.unit));
        else
            glProgramUniform1i(program, r.location, r.unit);
    }
}

// Lists what the program needs bound. GL reports active resources only, so a uniform the compiler
// dropped is not listed and needs no binding. A throw leaves p.resources partly filled, which
// link() cleans up.
void introspect(Program& p, GLuint program) {
    GLint blocks = 0;
    glGetProgramInterfaceiv(program, GL_UNIFORM_BLOCK, GL_ACTIVE_RESOURCES, &blocks);
    if (blocks > 0)
        throw std::runtime_error(p.label + ": uniform blocks cannot be bound; use plain uniforms");
    GLint count = 0;
    glGetProgramInterfaceiv(program, GL_UNIFORM, GL_ACTIVE_RESOURCES, &count);
    for (GLint i = 0; i < count; ++i) {
        // The values come back in this order: v[0] is the type, v[1] the location, v[2] the array
        // size.
        const GLenum props[] = {GL_TYPE, GL_LOCATION, GL_ARRAY_SIZE};
        GLint v[3] = {};
        glGetProgramResourceiv(program, GL_UNIFORM, static_cast<GLuint>(i), 3, props, 3, nullptr, v);
        GlResource r;
        r.name = resourceName(program, GL_UNIFORM, static_cast<GLuint>(i));
        // Built-in variables may be listed as uniforms, but they cannot be set from outside.
        if (r.name.starts_with("gl_")) continue;
        r.location = v[1];
        // The size test turns away longer arrays, which would need several values or units under
        // one name.
        if (v[2] == 1 && v[0] == GL_FLOAT) {
            r.kind = GlResource::Kind::Float;
        } else if (v[2] == 1 && (v[0] == GL_IMAGE_2D || v[0] == GL_SAMPLER_2D)) {
            r.kind = v[0] == GL_IMAGE_2D ? GlResource::Kind::Image : GlResource::Kind::Sampler;
            // The value of an image or sampler uniform is its unit, so this reads the one given in
            // the GLSL, or 0.
            glGetUniformiv(program, r.location, &r.unit);
        } else {
            throw std::runtime_error(p.label + ": uniform '" + r.name +
                                     "' has a type that cannot be bound (float, image2D and sampler2D can)");
        }
        p.resources.push_back(std::move(r));
    }
    glGetProgramInterfaceiv(program, GL_SHADER_STORAGE_BLOCK, GL_ACTIVE_RESOURCES, &count);
    for (GLint i = 0; i < count; ++i) {
        GlResource r;
        r.kind = GlResource::Kind::Block;
        r.index = static_cast<GLuint>(i);
        r.name = resourceName(program, GL_SHADER_STORAGE_BLOCK, r.index);
        const GLenum prop = GL_BUFFER_BINDING;
        glGetProgramResourceiv(program, GL_SHADER_STORAGE_BLOCK, r.index, 1, &prop, 1, nullptr, &r.unit);
        p.resources.push_back(std::move(r));
    }
    // Runs after both lists are complete, since a clash can be seen only with every unit known.
    for (GlResource::Kind kind :
         {GlResource::Kind::Image, GlResource::Kind::Sampler, GlResource::Kind::Block})
        assignDistinct(program, p.resources, kind);
}

// Returns a program whose ownership passes to the caller, or throws; on a throw after the build
// the program is deleted and the resource list emptied.
GLuint link(Program& p, const KernelSource& source) {
    if (source.glsl.empty()) throw std::runtime_error(p.label + " has no GLSL source for the OpenGL backend");
    std::string error;
    const GLuint program = lv::gl::buildProgram({{GL_COMPUTE_SHADER, source.glsl, p.label}}, error);
    if (!program) throw std::runtime_error(error); // a kernel that does not build is a fault of the game
    try {
        GLint size[3] = {};
        glGetProgramiv(program, GL_COMPUTE_WORK_GROUP_SIZE, size);
        // Group counts only mean the same number of texels on both backends if the GLSL has the
        // fixed group size: 10 x 5 groups cover 80 x 40 texels.
        if (size[0] != 8 || size[1] != 8 || size[2] != 1)
            throw std::runtime_error(
                fmt::format("{}: local size is {} x {} x {}; kernels run in groups of 8 x 8 x 1", p.label,
                            size[0], size[1], size[2]));
        introspect(p, program);
    } catch (...) {
        glDeleteProgram(program);
        p.resources.clear();
        throw;
    }
    return program;
}

// Builds on first use and again after the device's generation changes. A failed build is
// remembered, so later dispatches in the same generation throw the stored message without
// compiling again.
void ensureProgram(Program& p, const KernelSource& source) {
    const std::uint64_t generation = device().generation;
    if (p.generation == generation) {
        if (!p.error.empty()) throw std::runtime_error(p.error);
        // A program released within this generation has neither error nor name, and falls through
        // to be built again.
        if (p.program) return;
    }
    p.program = 0; // an older context's name is dropped unused
    p.resources.clear();
    p.error.clear();
    // Set before linking so that a failure counts as this generation's result too.
    p.generation = generation;
    try {
        p.program = link(p, source);
    } catch (const std::runtime_error& e) {
        p.error = e.what();
        throw;
    }
}

// The pointer goes into p.bindings and is good only until that vector changes.
Binding* findBinding(Program& p, const std::string& name) {
    for (Binding& b : p.bindings)
        if (b.name == name) return &b;
    return nullptr;
}

// Puts back the program and the active texture unit a dispatch changes.
class ProgramGuard {
public:
    // Being a destructor's work, the restoring also happens when a missing or mismatched binding
    // throws halfway through dispatch().
    ProgramGuard() {
        glGetIntegerv(GL_CURRENT_PROGRAM, &program_);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &unit_);
    }
    ~ProgramGuard() {
        glUseProgram(static_cast<GLuint>(program_));
        glActiveTexture(static_cast<GLenum>(unit_));
    }
    ProgramGuard(const ProgramGuard&) = delete;
    ProgramGuard& operator=(const ProgramGuard&) = delete;

private:
    GLint program_ = 0;
    GLint unit_ = GL_TEXTURE0;
};

} // namespace

// Builds the program if needed, binds what the GLSL asks for, launches the groups and then marks
// written textures as changed. The loop follows the program's resources, so bindings the GLSL does
// not use are ignored; a missing one or one of the wrong kind throws before anything is launched.
void dispatch(Program& p, const KernelSource& source, int gx, int gy, int gz) {
    ensureProgram(p, source);
    ProgramGuard guard;
    glUseProgram(p.program);
    for (const GlResource& r : p.resources) {
        Binding* b = findBinding(p, r.name);
        if (!b)
            throw std::runtime_error(p.label + ": nothing bound to '" + r.name + "' (a " + glslKind(r.kind) +
                                     " in the GLSL)");
        if (b->kind != bindingKind(r.kind))
            throw std::runtime_error(p.label + ": '" + r.name + "' is a " + glslKind(r.kind) +
                                     " in the GLSL, bound as a " + kindName(b->kind));
        switch (r.kind) {
        case GlResource::Kind::Float:
            glUniform1f(r.location, b->value);
            break;
        case GlResource::Kind::Image: {
            const RenderTexture::Storage& s = liveTexture(*b->texture);
            // Binds level 0 as a single 2D image. The format passed is the texture's own, so loads
            // and stores address whole texels.
            glBindImageTexture(static_cast<GLuint>(r.unit), s.texture, 0, GL_FALSE, 0,
                               b->readOnly ? GL_READ_ONLY : GL_READ_WRITE,
                               formatOf(b->texture->descriptor().format).internal);
            break;
        }
        case GlResource::Kind::Sampler: {
            const RenderTexture::Storage& s = liveTexture(*b->texture);
            // Changes the active unit, which ProgramGuard puts back; the texture itself stays
            // bound on its unit.
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(r.unit));
            glBindTexture(GL_TEXTURE_2D, s.texture);
            break;
        }
        case GlResource::Kind::Block: {
            const ComputeBuffer::Storage& s = liveBuffer(*b->buffer);
            glBindBufferBase(GL_SHADER_STORAGE_BUFFER, static_cast<GLuint>(r.unit), s.buffer);
            break;
        }
        }
    }
    glDispatchCompute(static_cast<GLuint>(gx), static_cast<GLuint>(gy), static_cast<GLuint>(gz));
    // Shader writes to images and buffers are not ordered by GL itself. With this barrier later
    // dispatches, draws, copies and read-backs see them without a barrier of their own kind.
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
    for (const GlResource& r : p.resources)
        if (r.kind == GlResource::Kind::Image) {
            // Cannot be null: the loop above threw if the binding was missing. Samplers are passed
            // over because a shader cannot write through them.
            Binding& b = *findBinding(p, r.name);
            if (!b.readOnly) ++b.texture->contentVersion;
        }
}

void releaseProgram(Program& p) {
    const Device& d = device();
    // A name is valid only in the context that made it. After a change of generation the same
    // number may belong to another program, so it is forgotten, not deleted.
    if (p.program && d.backend == Backend::OpenGL && p.generation == d.generation) glDeleteProgram(p.program);
    p.program = 0;
}

} // namespace lv::gpu::gl
