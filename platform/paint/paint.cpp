#include "platform/paint/paint.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <fmt/format.h>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/render/shaders.h"

namespace lv {

namespace {

constexpr int MaxPaintSide = 16384; // keeps the kernel's integer arithmetic within 32 bits

bool finite(Vec2 v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}
bool finite(Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
int toByte(float v) {
    return std::isfinite(v) ? static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)) : 0;
}
int readInt(const gpu::KernelContext& ctx, std::string_view name) {
    return static_cast<int>(ctx.getFloat(name));
}

struct Ivec4 {
    int r, g, b, a;
};

// A bound texture's texels as bytes. RGBA8 texels are read and written as they are; other formats
// go through floats as the GLSL does: floor(v * 255 + 0.5) on load, imageStore(o / 255) on store.
// For RGBA8 the two agree on every byte b: the float load gives b / 255 within a relative 2^-23, so
// b / 255 * 255 + 0.5 floors to b, and a stored o / 255 rounds back to o the same way.
class ByteTexels {
public:
    explicit ByteTexels(const gpu::TextureView& view)
        : view_(view), direct_(view.data != nullptr && view.format == gpu::ColorFormat::RGBA8) {}

    int width() const { return view_.width; }
    int height() const { return view_.height; }
    // Row y's bytes of an RGBA8 texture held in memory, else null.
    std::uint8_t* row(int y) const { return direct_ ? at(0, y) : nullptr; }
    // Clamped to the edges, as TextureView::load.
    Ivec4 load(int x, int y) const {
        if (!direct_) {
            const Vec4 v = view_.load(x, y);
            return {static_cast<int>(std::floor(v.x * 255.0f + 0.5f)),
                    static_cast<int>(std::floor(v.y * 255.0f + 0.5f)),
                    static_cast<int>(std::floor(v.z * 255.0f + 0.5f)),
                    static_cast<int>(std::floor(v.w * 255.0f + 0.5f))};
        }
        const std::uint8_t* p = at(std::clamp(x, 0, view_.width - 1), std::clamp(y, 0, view_.height - 1));
        return {p[0], p[1], p[2], p[3]};
    }
    // o in 0..255; ignored outside the texture, as TextureView::store.
    void store(int x, int y, Ivec4 o) const {
        if (!direct_) {
            view_.store(x, y,
                        Vec4(static_cast<float>(o.r), static_cast<float>(o.g), static_cast<float>(o.b),
                             static_cast<float>(o.a)) /
                            255.0f);
            return;
        }
        if (x < 0 || y < 0 || x >= view_.width || y >= view_.height) return;
        std::uint8_t* p = at(x, y);
        p[0] = static_cast<std::uint8_t>(o.r);
        p[1] = static_cast<std::uint8_t>(o.g);
        p[2] = static_cast<std::uint8_t>(o.b);
        p[3] = static_cast<std::uint8_t>(o.a);
    }

private:
    std::uint8_t* at(int x, int y) const {
        return view_.data + (static_cast<std::size_t>(y) * static_cast<std::size_t>(view_.width) +
                             static_cast<std::size_t>(x)) *
                                4;
    }
    gpu::TextureView view_;
    bool direct_;
};

// v / 255 for v >= 0, as the GLSL's: every value the stamp divides is a sum of products of bytes (the
// tint comes in as bytes, see stamp()). Unsigned, it is a multiply and a shift.
int div255(int v) {
    return static_cast<int>(static_cast<unsigned>(v) / 255u);
}

// What one launch of the stamp kernel was given.
struct StampParams {
    int offsetX, offsetY, rectW, rectH, centerX, centerY, size, c, s;
    Ivec4 tint;
    int blend, shape;
    explicit StampParams(const gpu::KernelContext& ctx)
        : offsetX(readInt(ctx, "_OffsetX")), offsetY(readInt(ctx, "_OffsetY")), rectW(readInt(ctx, "_RectW")),
          rectH(readInt(ctx, "_RectH")), centerX(readInt(ctx, "_CenterX")), centerY(readInt(ctx, "_CenterY")),
          size(readInt(ctx, "_Size")), c(readInt(ctx, "_Cos")),
          s(readInt(ctx, "_Sin")), tint{readInt(ctx, "_ColorR"), readInt(ctx, "_ColorG"),
                                        readInt(ctx, "_ColorB"), readInt(ctx, "_ColorA")},
          blend(readInt(ctx, "_Blend")), shape(readInt(ctx, "_Shape")) {}
    StampParams(int offsetX, int offsetY, int rectW, int rectH, int centerX, int centerY, int size, int c,
                int s, Ivec4 tint, int blend, int shape)
        : offsetX(offsetX), offsetY(offsetY), rectW(rectW), rectH(rectH), centerX(centerX), centerY(centerY),
          size(size), c(c), s(s), tint(tint), blend(blend), shape(shape) {}
};

// The tinted stamp colour at stamp coordinates (tX, tY) in 0..4095; false where the round dot is empty.
bool stampColour(const StampParams& p, const ByteTexels& brush, int tX, int tY, Ivec4& src) {
    const int bw = brush.width(), bh = brush.height();
    if (p.shape == 0) {
        const int rx = tX - 2048, ry = tY - 2048;
        const int f = 4194304 - (rx * rx + ry * ry);
        if (f <= 0) return false;
        const int q = f >> 11;
        src = {255, 255, 255, (q * q * 255 + 2097152) >> 22};
    } else if (p.shape == 1) {
        src = brush.load((tX * bw) >> 12, (tY * bh) >> 12);
    } else {
        const int bx = ((tX * bw) >> 4) - 128, by = ((tY * bh) >> 4) - 128;
        const int ix = bx >> 8, iy = by >> 8;
        const int fx = bx & 255, fy = by & 255;
        const Ivec4 v00 = brush.load(ix, iy), v10 = brush.load(ix + 1, iy);
        const Ivec4 v01 = brush.load(ix, iy + 1), v11 = brush.load(ix + 1, iy + 1);
        const int w00 = (256 - fx) * (256 - fy), w10 = fx * (256 - fy);
        const int w01 = (256 - fx) * fy, w11 = fx * fy;
        auto mix = [&](int Ivec4::*ch) {
            return (v00.*ch * w00 + v10.*ch * w10 + v01.*ch * w01 + v11.*ch * w11 + 32768) >> 16;
        };
        src = {mix(&Ivec4::r), mix(&Ivec4::g), mix(&Ivec4::b), mix(&Ivec4::a)};
    }
    src = {div255(src.r * p.tint.r + 127), div255(src.g * p.tint.g + 127), div255(src.b * p.tint.b + 127),
           div255(src.a * p.tint.a + 127)};
    return true;
}

// The stamp colour src laid over the pixel dst by the blend mode.
Ivec4 blended(int blend, Ivec4 src, Ivec4 dst) {
    const int a = src.a;
    auto pre = [a](int sc) { return div255(sc * a + 127); };
    switch (blend) {
    case 1:
        return src;
    case 2:
        return {std::min(dst.r + pre(src.r), 255), std::min(dst.g + pre(src.g), 255),
                std::min(dst.b + pre(src.b), 255), std::min(dst.a + a, 255)};
    case 3: {
        auto m = [a](int sc) { return div255(sc * a + 255 * (255 - a) + 127); };
        return {div255(dst.r * m(src.r) + 127), div255(dst.g * m(src.g) + 127),
                div255(dst.b * m(src.b) + 127), dst.a};
    }
    case 4:
        return {std::max(dst.r, pre(src.r)), std::max(dst.g, pre(src.g)), std::max(dst.b, pre(src.b)),
                std::max(dst.a, a)};
    default: {
        auto over = [a](int sc, int dc) { return div255(sc * a + dc * (255 - a) + 127); };
        return {over(src.r, dst.r), over(src.g, dst.g), over(src.b, dst.b), over(255, dst.a)};
    }
    }
}

// v / size rounded down, kept as quotient and remainder while v steps by a fixed amount: no division a
// step. Where v >= 0 the quotient is the GLSL's v / size.
class Quotient {
public:
    Quotient(int v, int step, int size) : size_(size) {
        split(v, q_, r_);
        split(step, stepQ_, stepR_);
    }
    int value() const { return q_; }
    void advance() {
        q_ += stepQ_;
        r_ += stepR_;
        if (r_ >= size_) {
            r_ -= size_;
            ++q_;
        }
    }

private:
    void split(int v, int& q, int& r) const {
        q = v / size_;
        r = v % size_;
        if (r < 0) {
            r += size_;
            --q;
        }
    }
    int size_, q_ = 0, r_ = 0, stepQ_ = 0, stepR_ = 0;
};

bool simdStamp = true;

#if defined(__SSE2__)
// floor(v / 255) in each 16-bit lane, for v <= 65152 (every sum the stamp divides).
__m128i div255x8(__m128i v) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(v, _mm_set1_epi16(1)), _mm_srli_epi16(v, 8)), 8);
}

// The soft round dot, unturned and laid over by alpha (the stamps the game makes), eight pixels of
// a group row at once in 16-bit lanes: the same integers as stampColour and blended. A pixel the
// scalar path skips gets alpha 0 here, which lays it over as it is. rows is the group's rows in
// reach (the group's columns are all in the texture).
void dotRows(const StampParams& p, const ByteTexels& target, int px0, int py0, int rows) {
    const int span = p.size * 4096;
    const int dx0 = px0 * 16 + 8 - p.centerX;
    alignas(16) std::int32_t rx2[8]; // (tX - 2048)^2 of each column; out of reach: past the dot
    for (int tx = 0; tx < 8; ++tx) {
        const int lx = (dx0 + 16 * tx) * 4096 + p.size * 2048;
        const int r = lx / std::max(p.size, 1) - 2048;
        rx2[tx] = lx < 0 || lx >= span ? 4194304 : r * r;
    }
    const __m128i columns0 = _mm_load_si128(reinterpret_cast<const __m128i*>(rx2));
    const __m128i columns1 = _mm_load_si128(reinterpret_cast<const __m128i*>(rx2 + 4));
    const __m128i tintA = _mm_set1_epi16(static_cast<short>(p.tint.a));
    const __m128i half = _mm_set1_epi16(127);
    const __m128i full = _mm_set1_epi16(255);
    // The tinted colour, the alpha channel's source 255: src.rgb = div255(255 t + 127) = t.
    const __m128i colour = _mm_setr_epi16(static_cast<short>(p.tint.r), static_cast<short>(p.tint.g),
                                          static_cast<short>(p.tint.b), 255, static_cast<short>(p.tint.r),
                                          static_cast<short>(p.tint.g), static_cast<short>(p.tint.b), 255);
    const __m128i zero = _mm_setzero_si128();
    for (int ty = 0; ty < rows; ++ty) {
        const int py = py0 + ty;
        const int ly = (py * 16 + 8 - p.centerY) * 4096 + p.size * 2048;
        if (ly < 0 || ly >= span) continue;
        const int ry = ly / p.size - 2048;
        const __m128i base = _mm_set1_epi32(4194304 - ry * ry);
        // f = 4194304 - rx^2 - ry^2; q = f >> 11 where f > 0, else 0; a = (q q 255 + 2^21) >> 22.
        __m128i f0 = _mm_sub_epi32(base, columns0), f1 = _mm_sub_epi32(base, columns1);
        f0 = _mm_and_si128(f0, _mm_cmpgt_epi32(f0, zero));
        f1 = _mm_and_si128(f1, _mm_cmpgt_epi32(f1, zero));
        const __m128i q = _mm_packs_epi32(_mm_srai_epi32(f0, 11), _mm_srai_epi32(f1, 11)); // 0..2048
        const __m128i lo = _mm_mullo_epi16(q, q), hi = _mm_mulhi_epu16(q, q);
        __m128i qq0 = _mm_unpacklo_epi16(lo, hi), qq1 = _mm_unpackhi_epi16(lo, hi); // q^2, 32 bits
        const __m128i round = _mm_set1_epi32(2097152);
        qq0 = _mm_srli_epi32(_mm_add_epi32(_mm_sub_epi32(_mm_slli_epi32(qq0, 8), qq0), round), 22);
        qq1 = _mm_srli_epi32(_mm_add_epi32(_mm_sub_epi32(_mm_slli_epi32(qq1, 8), qq1), round), 22);
        const __m128i dot = _mm_packs_epi32(qq0, qq1);                                // 0..255
        const __m128i a = div255x8(_mm_add_epi16(_mm_mullo_epi16(dot, tintA), half)); // src.a
        // Each pixel's alpha in its four lanes, two pixels a register.
        const __m128i a01 = _mm_unpacklo_epi16(a, a), a23 = _mm_unpackhi_epi16(a, a);
        const __m128i spread[4] = {_mm_unpacklo_epi32(a01, a01), _mm_unpackhi_epi32(a01, a01),
                                   _mm_unpacklo_epi32(a23, a23), _mm_unpackhi_epi32(a23, a23)};
        std::uint8_t* pixels = target.row(py) + static_cast<std::size_t>(px0) * 4;
        for (int half4 = 0; half4 < 2; ++half4) {
            __m128i* at = reinterpret_cast<__m128i*>(pixels + 16 * half4);
            const __m128i dst = _mm_loadu_si128(at);
            __m128i out[2];
            for (int k = 0; k < 2; ++k) {
                const __m128i d = k == 0 ? _mm_unpacklo_epi8(dst, zero) : _mm_unpackhi_epi8(dst, zero);
                const __m128i alpha = spread[half4 * 2 + k];
                // div255(s a + d (255 - a) + 127)
                const __m128i sum =
                    _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(colour, alpha),
                                                _mm_mullo_epi16(d, _mm_sub_epi16(full, alpha))),
                                  half);
                out[k] = div255x8(sum);
            }
            _mm_storeu_si128(at, _mm_packus_epi16(out[0], out[1]));
        }
    }
}
#endif

// The C++ twin of platform/paint/stamp.comp: the same integer steps, thread by thread. Along a row the
// turned coordinates step by (16 cos, -16 sin) a pixel, and so the same integers the GLSL finds afresh.
// The bindings are read once for the whole range of groups.
void stampRange(const StampParams& p, const ByteTexels& source, const ByteTexels& target,
                const ByteTexels& brush, const gpu::GroupRange& range) {
    const int span = p.size * 4096;
#if defined(__SSE2__)
    const bool dot = simdStamp && p.shape == 0 && p.c == 4096 && p.s == 0 && p.blend == 0 &&
                     target.row(0) != nullptr && source.row(0) == target.row(0);
#endif
    range.forEach([&](int groupX, int groupY) {
        const int gx0 = groupX * 8;
        const int columns = std::min(8, p.rectW - gx0);
        const int px0 = gx0 + p.offsetX;
#if defined(__SSE2__)
        const int py0 = groupY * 8 + p.offsetY;
        if (dot && columns == 8 && px0 >= 0 && px0 + 8 <= target.width() && py0 >= 0) {
            const int rows = std::min({8, p.rectH - groupY * 8, target.height() - py0});
            if (rows > 0) dotRows(p, target, px0, py0, rows);
            return;
        }
#endif

        for (int ty = 0; ty < 8; ++ty) {
            const int gy = groupY * 8 + ty;
            if (gy >= p.rectH) break;
            const int py = gy + p.offsetY;
            const int dx0 = px0 * 16 + 8 - p.centerX;
            const int dy = py * 16 + 8 - p.centerY;
            int lx = dx0 * p.c + dy * p.s + p.size * 2048;
            int ly = dy * p.c - dx0 * p.s + p.size * 2048;
            Quotient tX(lx, 16 * p.c, p.size), tY(ly, -16 * p.s, p.size);
            for (int tx = 0; tx < columns; ++tx, lx += 16 * p.c, ly -= 16 * p.s, tX.advance(), tY.advance()) {
                if (lx < 0 || ly < 0 || lx >= span || ly >= span) continue;
                Ivec4 src;
                if (!stampColour(p, brush, tX.value(), tY.value(), src)) continue;
                if (src.a == 0 && p.blend != 1) continue;
                const int px = px0 + tx;
                target.store(px, py, blended(p.blend, src, source.load(px, py)));
            }
        }
    });
}

// The whole stamp on one thread, over texels held in memory: the game's dot eight columns at a time
// down the whole rectangle (columns past the rectangle are past the dot: alpha 0 lays them over as
// they are), what is left at the texture's right edge group by group as stampRange lays it. Each
// pixel gets the same bytes either way.
void stampInPlace(const StampParams& p, const ByteTexels& pixels) {
    const int groupsX = (p.rectW + 7) / 8, groupsY = (p.rectH + 7) / 8;
    [[maybe_unused]] const bool dot = simdStamp && p.shape == 0 && p.c == 4096 && p.s == 0 && p.blend == 0;
    for (int gx = 0; gx < groupsX; ++gx) {
#if defined(__SSE2__)
        const int px0 = p.offsetX + gx * 8;
        if (dot && px0 >= 0 && px0 + 8 <= pixels.width() && p.offsetY >= 0) {
            const int rows = std::min(p.rectH, pixels.height() - p.offsetY);
            if (rows > 0) dotRows(p, pixels, px0, p.offsetY, rows);
            continue;
        }
#endif
        for (int gy = 0; gy < groupsY; ++gy) {
            const std::int64_t i = static_cast<std::int64_t>(gy) * groupsX + gx;
            stampRange(p, pixels, pixels, ByteTexels(gpu::TextureView{}), gpu::GroupRange{i, i + 1, groupsX});
        }
    }
}

void stampGroups(const gpu::KernelContext& ctx, const gpu::GroupRange& range) {
    stampRange(StampParams(ctx), ByteTexels(ctx.texture("_Source")), ByteTexels(ctx.texture("_Target")),
               ByteTexels(ctx.texture("_Brush")), range);
}

gpu::RenderTextureDesc paintDesc(const Texture& like) {
    gpu::RenderTextureDesc d;
    d.width = like.width();
    d.height = like.height();
    d.depthBits = 0;
    d.format = gpu::ColorFormat::RGBA8;
    d.linear = true;
    d.linearFiltering = like.linearFiltering;
    d.enableRandomWrite = true;
    return d;
}

// The stamp kernel of one backend, its 1 x 1 stand-in brush and the uploaded brush textures.
struct StampState {
    gpu::Backend backend;
    std::unique_ptr<gpu::ComputeShader> shader;
    int kernel = 0;
    std::shared_ptr<gpu::RenderTexture> placeholder;
    struct Upload {
        std::weak_ptr<Texture> source;
        std::uint64_t version = 0;
        std::shared_ptr<gpu::RenderTexture> texture;
    };
    std::unordered_map<const Texture*, Upload> uploads;
};

// Never destroyed: at exit the backend may already be gone.
std::unique_ptr<StampState>& stampState() {
    static auto* state = new std::unique_ptr<StampState>();
    return *state;
}

StampState& stampKernel() {
    auto& state = stampState();
    const gpu::Backend backend = gpu::current();
    if (state && state->backend == backend) return *state;
    state.reset();
    auto made = std::make_unique<StampState>();
    made->backend = backend;
    std::vector<gpu::KernelSource> kernels;
    kernels.push_back({"Stamp", std::string(shaders::source("platform/paint/stamp.comp")), {}, stampGroups});
    made->shader = std::make_unique<gpu::ComputeShader>("Paint stamp", std::move(kernels));
    made->kernel = made->shader->findKernel("Stamp");
    gpu::RenderTextureDesc d;
    d.width = d.height = 1;
    d.enableRandomWrite = true;
    made->placeholder = std::make_shared<gpu::RenderTexture>("Paint brush placeholder", d);
    made->placeholder->create();
    state = std::move(made);
    return *state;
}

// The brush texture as a render texture the kernel can read, uploaded once and kept.
std::shared_ptr<gpu::RenderTexture> brushTexture(StampState& state, const std::shared_ptr<Texture>& texture) {
    if (auto rt = std::dynamic_pointer_cast<gpu::RenderTexture>(texture);
        rt && rt->descriptor().format == gpu::ColorFormat::RGBA8)
        return rt;
    auto it = state.uploads.find(texture.get());
    if (it != state.uploads.end() && it->second.source.lock() == texture) {
        // Uploaded again when the pixels changed or the storage went with an ended backend.
        if (it->second.version != texture->version || !it->second.texture->isCreated()) {
            gpu::Graphics::copyTexture(*texture, *it->second.texture);
            it->second.version = texture->version;
        }
        return it->second.texture;
    }
    std::erase_if(state.uploads, [](const auto& entry) { return entry.second.source.expired(); });
    auto rt = std::make_shared<gpu::RenderTexture>(texture->name() + " (brush)", paintDesc(*texture));
    rt->create();
    gpu::Graphics::copyTexture(*texture, *rt);
    state.uploads[texture.get()] = {texture, texture->version, rt};
    return rt;
}

std::string quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

} // namespace

// ---------------------------------------------------------------- stamping

namespace paint {

bool stamp(gpu::RenderTexture& target, const Brush& brush, Vec2 uv, gpu::PixelRect* touched) {
    if (touched) *touched = {};
    const gpu::RenderTextureDesc& desc = target.descriptor();
    if (desc.format != gpu::ColorFormat::RGBA8 || !desc.enableRandomWrite || !target.isCreated()) {
        Log::error("Paint: cannot stamp into " + quoted(target.name()) +
                   ": it must be a created RGBA8 render texture with random write");
        return false;
    }
    const int width = target.width(), height = target.height();
    if (width > MaxPaintSide || height > MaxPaintSide) {
        Log::error(fmt::format("Paint: cannot stamp into {}: larger than {} pixels a side",
                               quoted(target.name()), MaxPaintSide));
        return false;
    }
    if (!finite(uv)) return false;
    uv = glm::clamp(uv, Vec2(-1), Vec2(2));

    const float scale = std::isfinite(brush.scale) ? std::clamp(brush.scale, 0.0f, 1.0f) : 0.0f;
    const int size = static_cast<int>(std::lround(scale * static_cast<float>(width) * 16.0f));
    if (size < 1) return false;
    const double angle =
        std::isfinite(brush.rotateAngle) ? std::fmod(static_cast<double>(brush.rotateAngle), 360.0) : 0.0;
    const double radians = angle * 3.14159265358979323846 / 180.0;
    // Unturned (the game's stamps): cos 1 and sin 0 without the calls.
    const int cosQ = angle == 0 ? 4096 : static_cast<int>(std::lround(std::cos(radians) * 4096.0));
    const int sinQ = angle == 0 ? 0 : static_cast<int>(std::lround(std::sin(radians) * 4096.0));
    const int centerX = static_cast<int>(std::lround(uv.x * static_cast<float>(width) * 16.0f));
    const int centerY = static_cast<int>(std::lround(uv.y * static_cast<float>(height) * 16.0f));

    // Bounding square of the turned stamp, in pixels, with a pixel to spare, cut to the texture.
    const double half = size / 16.0 * (std::abs(cosQ) + std::abs(sinQ)) / 4096.0 / 2.0 + 1.0;
    const int x0 = std::max(0, static_cast<int>(std::floor(centerX / 16.0 - half)));
    const int y0 = std::max(0, static_cast<int>(std::floor(centerY / 16.0 - half)));
    const int x1 = std::min(width, static_cast<int>(std::ceil(centerX / 16.0 + half)));
    const int y1 = std::min(height, static_cast<int>(std::ceil(centerY / 16.0 + half)));
    if (x0 >= x1 || y0 >= y1) return false;

    const Ivec4 tint{toByte(brush.color.x), toByte(brush.color.y), toByte(brush.color.z),
                     toByte(brush.color.w)};
    const int blend = static_cast<int>(brush.colorBlend);
    // The game's stamp on the CPU backend: the kernel's own C++ twin run in place over the target's
    // texels, one thread, without the bindings of a dispatch. Stamps of 512 groups or more go to the
    // dispatch, which spreads them over threads.
    const std::int64_t groups = static_cast<std::int64_t>((x1 - x0 + 7) / 8) * ((y1 - y0 + 7) / 8);
    if (!brush.texture && groups < 512 && gpu::current() == gpu::Backend::Cpu) {
        if (std::uint8_t* texels = target.cpuTexelsToWrite()) {
            const std::uint64_t before = target.contentVersion - 1;
            const StampParams p(x0, y0, x1 - x0, y1 - y0, centerX, centerY, size, cosQ, sinQ, tint, blend, 0);
            const ByteTexels pixels(gpu::TextureView{texels, width, height, gpu::ColorFormat::RGBA8});
            stampInPlace(p, pixels);
            target.markChanged(before, {x0, y0, x1, y1});
            if (touched) *touched = {x0, y0, x1, y1};
            return true;
        }
    }

    StampState& state = stampKernel();
    gpu::ComputeShader& shader = *state.shader;
    const int k = state.kernel;
    int shape = 0;
    std::shared_ptr<gpu::RenderTexture> brushRt = state.placeholder;
    if (brush.texture) {
        brushRt = brushTexture(state, brush.texture);
        shape = brush.texture->linearFiltering ? 2 : 1;
    }
    const std::pair<std::string_view, int> values[] = {
        {"_OffsetX", x0},      {"_OffsetY", y0},      {"_RectW", x1 - x0}, {"_RectH", y1 - y0},
        {"_CenterX", centerX}, {"_CenterY", centerY}, {"_Size", size},     {"_Cos", cosQ},
        {"_Sin", sinQ},        {"_ColorR", tint.r},   {"_ColorG", tint.g}, {"_ColorB", tint.b},
        {"_ColorA", tint.a},   {"_Blend", blend},     {"_Shape", shape},
    };
    for (const auto& [name, value] : values)
        shader.setFloat(k, name, static_cast<float>(value));
    // The target is bound through a handle that does not own it, and unbound again on the way out.
    struct Unbind {
        gpu::ComputeShader& shader;
        int kernel;
        ~Unbind() {
            try {
                shader.setTexture(kernel, "_Source", nullptr);
                shader.setTexture(kernel, "_Target", nullptr);
            } catch (...) { // nothing more to do here
            }
        }
    } unbind{shader, k};
    std::shared_ptr<gpu::RenderTexture> borrowed(std::shared_ptr<gpu::RenderTexture>(), &target);
    shader.setTexture(k, "_Source", borrowed);
    shader.setTexture(k, "_Target", borrowed);
    shader.setTexture(k, "_Brush", brushRt);
    const std::uint64_t before = target.contentVersion;
    shader.dispatch(k, (x1 - x0 + 7) / 8, (y1 - y0 + 7) / 8, 1);
    target.markChanged(before, {x0, y0, x1, y1});
    if (touched) *touched = {x0, y0, x1, y1};
    return true;
}

void releaseResources() {
    stampState().reset();
}

void setSimdStamp(bool on) {
    simdStamp = on;
}

} // namespace paint

// ---------------------------------------------------------------- canvas

void PaintCanvas::start() {
    install(true);
}

void PaintCanvas::onDestroy() {
    releaseTargets();
    installed_.clear();
    initialized_ = false;
}

void PaintCanvas::releaseTargets() {
    for (size_t i = 0; i < installed_.size(); ++i) {
        Installed& in = installed_[i];
        if (!in.target) continue;
        in.target->release();
        if (in.material && i < paintSets.size() && in.material->texture(paintSets[i].property) == in.target)
            in.material->setTexture(paintSets[i].property, in.original);
        in.target.reset();
        in.material.reset();
    }
}

void PaintCanvas::install(bool fromMaterials) {
    Renderer* renderer = getComponent<Renderer>();
    if (!renderer) {
        Log::warning("PaintCanvas on " + quoted(name()) + ": no Renderer on the object; nothing is painted");
        initialized_ = false;
        return;
    }
    if (paintSets.empty())
        Log::warning("PaintCanvas on " + quoted(name()) + ": no paint sets; nothing is painted");
    if (fromMaterials) installed_.assign(paintSets.size(), {});
    Material& material = renderer->material();
    const std::shared_ptr<Material>& instance = renderer->sharedMaterial();
    for (size_t i = 0; i < paintSets.size() && i < installed_.size(); ++i) {
        const PaintSet& set = paintSets[i];
        Installed& in = installed_[i];
        if (set.materialIndex != 0) {
            Log::warning(
                fmt::format("PaintCanvas on {}: the renderer has no material {}; nothing is painted there",
                            quoted(name()), set.materialIndex));
            continue;
        }
        if (fromMaterials) in.original = material.texture(set.property);
        if (!in.original) {
            Log::warning("PaintCanvas on " + quoted(name()) + ": material " + quoted(material.name) +
                         " has no texture in " + quoted(set.property) + "; nothing is painted there");
            continue;
        }
        try {
            auto target = std::make_shared<gpu::RenderTexture>(in.original->name() + " (painted)",
                                                               paintDesc(*in.original));
            if (!target->create()) {
                Log::error("PaintCanvas on " + quoted(name()) + ": could not create a render texture for " +
                           quoted(set.property));
                continue;
            }
            gpu::Graphics::copyTexture(*in.original, *target);
            material.setTexture(set.property, target);
            in.target = std::move(target);
            in.material = instance;
        } catch (const std::exception& e) {
            Log::error("PaintCanvas on " + quoted(name()) + ": could not set up " + quoted(set.property) +
                       ": " + e.what());
        }
    }
    initialized_ = true;
}

bool PaintCanvas::paint(const Brush& brush, Vec3 worldPoint) {
    return paint(brush, std::span<const Vec3>(&worldPoint, 1)) > 0;
}

int PaintCanvas::paint(const Brush& brush, std::span<const Vec3> worldPoints) {
    if (!initialized_) return 0;
    places_.clear();
    bool unplaced = false, off = false;
    const Mat4 toLocal = transform().worldToLocal(); // once for all the points
    for (const Vec3& point : worldPoints) {
        const Vec3 local(toLocal * Vec4(point, 1));
        if (!finite(point) || !finite(local)) {
            unplaced = true;
            continue;
        }
        bool offMesh = false;
        places_.push_back(surfacePoint(local, offMesh));
        off = off || offMesh;
    }
    if (unplaced)
        Log::warning("Paint point cannot be placed on the canvas (not a finite position); nothing painted");
    if (off) Log::warning("Paint point off the canvas surface; painting at the nearest point");
    int stamps = 0;
    for (Installed& in : installed_) {
        if (!in.target) continue;
        const std::uint64_t before = in.target->contentVersion;
        gpu::PixelRect all;
        int made = 0;
        try {
            for (const Vec2& place : places_) {
                gpu::PixelRect touched;
                if (!lv::paint::stamp(*in.target, brush, place, &touched)) continue;
                ++made;
                all = all.united(touched);
            }
        } catch (const std::exception& e) {
            Log::error("PaintCanvas on " + quoted(name()) + ": stamp failed: " + e.what());
            all = in.target->bounds(); // what the failed stamp changed is not known
        }
        if (places_.size() > 1 && !all.empty()) in.target->markChanged(before, all);
        stamps = std::max(stamps, made);
    }
    return stamps;
}

void PaintCanvas::resetCanvas() {
    if (!initialized_) return;
    for (Installed& in : installed_) {
        if (!in.target) continue;
        in.target->release();
        in.target.reset();
    }
    install(false);
}

std::shared_ptr<gpu::RenderTexture> PaintCanvas::renderTexture(size_t i) const {
    return i < installed_.size() ? installed_[i].target : nullptr;
}

Vec2 PaintCanvas::textureCoordinate(Vec3 worldPoint, bool& offMesh) const {
    return surfacePoint(transform().inverseTransformPoint(worldPoint), offMesh);
}

Vec2 PaintCanvas::surfacePoint(Vec3 local, bool& offMesh) {
    const Vec2 uv(local.x + 0.5f, local.z + 0.5f);
    if (!finite(uv)) {
        offMesh = true;
        return Vec2(0.5f);
    }
    const Vec2 clamped = glm::clamp(uv, Vec2(0), Vec2(1));
    offMesh = clamped != uv;
    return clamped;
}

float PaintCanvas::stampRadius(const Brush& brush) const {
    const float scale = std::isfinite(brush.scale) ? std::clamp(brush.scale, 0.0f, 1.0f) : 0.0f;
    const float width = std::abs(transform().lossyScale().x);
    return std::isfinite(width) ? scale * width * 0.5f : 0.0f;
}

void PaintCanvas::resetAll() {
    Engine* engine = Engine::current();
    if (!engine) return;
    int count = 0;
    for (PaintCanvas* canvas : engine->findObjectsOfType<PaintCanvas>()) {
        if (!canvas->initialized_) continue;
        canvas->resetCanvas();
        ++count;
    }
    Log::info(fmt::format("Paint: reset {} {}", count, count == 1 ? "canvas" : "canvases"));
}

} // namespace lv
