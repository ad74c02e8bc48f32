/*
 * Measures the grass mask by its red bytes, through two routes that have to agree. The group
 * functions are the CPU side of the two compute shaders built at the end; they read textures
 * through Texels and write rows of eight elements into a bound buffer. The scan functions skip the
 * dispatch when the texels lie in CPU memory, and return false when they cannot. scanChanges lists
 * the changed pixels and brings the previous copy up to date; its caller can publish that list as
 * a feed, which a reader finds by mask and version and passes to applyFeed.
 */
#include "coverage/Kernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "coverage/PixelChange.h"
#include "platform/render/shaders.h"

namespace game::kernels {

namespace {

constexpr float ByteStep = 0.0039215688593685626983642578125f; // the float nearest 1 / 255, as in the GLSL
// GrassPatchActivator.cpp writes the same factor as 1.0f / 255.0f for its cut and its colours, so
// the literal has to be that very float for both routes to agree at the threshold.
static_assert(ByteStep == 1.0f / 255.0f);

// A bound texture read as bytes: straight from the CPU backend's RGBA8 texels, else through load().
class Texels {
public:
    // Keeps a reference to the context and a view of the name, so a Texels must not outlive
    // either. direct_ is worked out from view_ and relies on being declared after it.
    Texels(const lv::gpu::KernelContext& context, std::string_view name)
        : context_(context), name_(name), view_(context.texture(name)),
          direct_(view_.data != nullptr && view_.format == lv::gpu::ColorFormat::RGBA8) {}

    bool direct() const { return direct_; }
    int height() const { return view_.data ? view_.height : static_cast<int>(context_.textureSize(name_).y); }
    // Row y of a direct texture.
    const std::uint8_t* row(int y) const {
        // Assumes four bytes a texel and rows without padding, which holds only when direct() is
        // true. y is not checked.
        return view_.data + static_cast<std::size_t>(y) * static_cast<std::size_t>(view_.width) * 4;
    }
    // Channel c of texel (x, y) as a byte, as GLSL's floor(v * 255 + 0.5).
    int byte(int x, int y, int c) const {
        if (direct_) return row(y)[static_cast<std::size_t>(x) * 4 + static_cast<std::size_t>(c)];
        // A view in another format converts through its own load; with no view at all the context
        // loads by name.
        const lv::Vec4 v = view_.data ? view_.load(x, y) : context_.load(name_, x, y);
        // Adding a half before the floor rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128.
        return static_cast<int>(std::floor(v[c] * 255.0f + 0.5f));
    }

private:
    const lv::gpu::KernelContext& context_;
    std::string_view name_;
    lv::gpu::TextureView view_;
    bool direct_;
};

std::string glsl(const char* path) {
    return std::string(lv::shaders::source(path));
}

// A pixel counts 1 when its red byte is 128 or more, else 0 (see coverage.comp). The bindings are read
// once for the whole range of groups.
void coverageGroups(const lv::gpu::KernelContext& context, const lv::gpu::GroupRange& range) {
    const int resolution = static_cast<int>(context.getFloat("resolution"));
    // The origins arrive in pixels and become whole groups: originX 24 gives 3, so the dispatch's
    // group 0 covers columns 24 to 31. They have to be multiples of 8, since 20 would be cut down
    // to group 2 and start at column 16.
    const int originX = static_cast<int>(context.getFloat("originX")) / 8;
    const int originY = static_cast<int>(context.getFloat("originY")) / 8;
    const Texels input(context, "Input");
    std::uint8_t* out = context.buffer("diffSum");
    const std::size_t count = context.bufferSize("diffSum") / sizeof(float);
    range.forEach([&](int groupX, int groupY) {
        groupX += originX;
        groupY += originY;
        for (int ty = 0; ty < 8; ++ty) {
            const int y = groupY * 8 + ty;
            const int x0 = groupX * 8;
            const std::size_t first = static_cast<std::size_t>(y) * static_cast<std::size_t>(resolution) +
                                      static_cast<std::size_t>(x0);
            // A row whose eight elements would run past the buffer's end is dropped whole, before
            // its texels are read.
            if (first + 8 > count) continue;
            float amounts[8];
            if (input.direct()) {
                const std::uint8_t* texel = input.row(y) + static_cast<std::size_t>(x0) * 4;
                for (int tx = 0; tx < 8; ++tx)
                    amounts[tx] = texel[tx * 4] >= 128 ? 1.0f : 0.0f;
            } else {
                for (int tx = 0; tx < 8; ++tx)
                    amounts[tx] = input.byte(x0 + tx, y, 0) >= 128 ? 1.0f : 0.0f;
            }
            std::memcpy(out + first * sizeof(float), amounts, sizeof amounts);
        }
    });
}

// v * ByteStep for v in -255..255, each the same float the product gives.
struct ByteSteps {
    // The difference of two bytes has 511 possible values: -255 lands at index 0, 0 at 255 and 255
    // at 510. The lookup does not check its argument.
    float of[511];
    ByteSteps() {
        for (int v = -255; v <= 255; ++v)
            of[v + 255] = static_cast<float>(v) * ByteStep;
    }
    float operator()(int v) const { return of[v + 255]; }
};

// The bindings are read once for the whole range of groups.
void pixelChangeGroups(const lv::gpu::KernelContext& context, const lv::gpu::GroupRange& range) {
    const int width = static_cast<int>(context.getFloat("width"));
    const int txtW = static_cast<int>(context.getFloat("txtW"));
    const int txtH = static_cast<int>(context.getFloat("txtH"));
    const int originX = static_cast<int>(context.getFloat("originX")) / 8;
    const int originY = static_cast<int>(context.getFloat("originY")) / 8;
    const Texels grass(context, "GrassTXT");
    const Texels input(context, "InputTXT");
    const Texels last(context, "LastInputTXT");
    // The height comes from the bound mask, not from a uniform as the width does; it scales mask
    // rows to grass rows below.
    const int height = input.height();
    std::uint8_t* out = context.buffer("results");
    const std::size_t count = context.bufferSize("results") / sizeof(PixelChange);
    // One texture that is not direct sends all three down the byte() path, which gives the same
    // bytes and so the same records, only more slowly.
    const bool direct = grass.direct() && input.direct() && last.direct();
    // Built on the first call and only read afterwards.
    static const ByteSteps steps;

    range.forEach([&](int groupX, int groupY) {
        groupX += originX;
        groupY += originY;
        const int x0 = groupX * 8;
        int grassX[8]; // the nearest grass column of each of the group's columns
        // Multiplying before dividing keeps the position: with txtW 256 and width 1024, column 10
        // gives 2560 / 1024 = 2. playFrameChanges maps mask to grass by the same formula, so both
        // routes tint a clipping alike.
        for (int tx = 0; tx < 8; ++tx)
            grassX[tx] = (x0 + tx) * txtW / width;
        for (int ty = 0; ty < 8; ++ty) {
            const int y = groupY * 8 + ty;
            const std::size_t first =
                static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x0);
            if (first + 8 > count) continue;
            const int gy = y * txtH / height;
            const float fy = static_cast<float>(y);
            PixelChange row[8];
            if (direct) {
                const std::uint8_t* now = input.row(y) + static_cast<std::size_t>(x0) * 4;
                const std::uint8_t* before = last.row(y) + static_cast<std::size_t>(x0) * 4;
                const std::uint8_t* colours = grass.row(gy);
                for (int tx = 0; tx < 8; ++tx) {
                    const std::uint8_t* colour = colours + static_cast<std::size_t>(grassX[tx]) * 4;
                    // The bytes are subtracted as ints, so the change keeps its sign: 200 before
                    // and 140 now give -60, about -0.235. playChange takes the absolute value, so
                    // falls count as well as rises.
                    row[tx] = {static_cast<float>(x0 + tx),
                               fy,
                               steps(now[tx * 4] - before[tx * 4]),
                               steps(colour[0]),
                               steps(colour[1]),
                               steps(colour[2])};
                }
            } else {
                for (int tx = 0; tx < 8; ++tx) {
                    const int x = x0 + tx, gx = grassX[tx];
                    row[tx] = {static_cast<float>(x),
                               fy,
                               static_cast<float>(input.byte(x, y, 0) - last.byte(x, y, 0)) * ByteStep,
                               static_cast<float>(grass.byte(gx, gy, 0)) * ByteStep,
                               static_cast<float>(grass.byte(gx, gy, 1)) * ByteStep,
                               static_cast<float>(grass.byte(gx, gy, 2)) * ByteStep};
                }
            }
            std::memcpy(out + first * sizeof(PixelChange), row, sizeof row);
        }
    });
}

} // namespace

namespace {

// Lists a changed pixel and tallies it: crossed when bit 7 of its red byte flipped (128 or more on one
// side only), cut when it moved by cutFrom or more.
class Lister {
public:
    // Starts the tally afresh but appends to the list of changes, which the caller has to clear.
    // Old entries of last stay in place; cuts tells how many are valid.
    Lister(std::vector<ChangedPixel>& changed, ScanTally& tally) : changed_(changed), tally_(tally) {
        tally_.crossed.clear();
        tally_.cuts = 0;
    }
    // Until this runs tally_.cuts reads 0, whatever has been added.
    void finish() { tally_.cuts = cuts_; }

    void add(std::uint32_t index, int now, int was) {
        const int change = now - was;
        changed_.push_back({index, change});
        // Crossing is independent of the size of the change: 120 to 130 crosses, while 130 to 250
        // does not.
        if (((now ^ was) & 128) != 0) tally_.crossed.push_back(index);
        // With the activator's threshold of 0.1 cutFrom is 26, as 25 / 255 is about 0.098 and 26 /
        // 255 about 0.102. Changes of 26 and -26 are cuts, 25 is not.
        if (change >= tally_.cutFrom || -change >= tally_.cutFrom) {
            // A ring: cut n goes to slot n % Kept, so with Kept at 40 the cut numbered 40
            // overwrites number 0. playFrameChanges reads the slots back by the same rule.
            tally_.last[static_cast<std::size_t>(at_)] = {index, change};
            at_ = at_ + 1 == ScanTally::Kept ? 0 : at_ + 1;
            ++cuts_;
        }
    }

private:
    std::vector<ChangedPixel>& changed_;
    ScanTally& tally_;
    std::int64_t cuts_ = 0;
    int at_ = 0; // cuts_ % Kept
};

} // namespace

// Does the kernel's comparison and the copy into last in a single pass, listing changes in index
// order. On false nothing has been written to last, changed or tally, so the caller can still
// dispatch the kernel over the same rectangle.
bool scanChanges(const lv::gpu::ComputeShader& shader, const lv::gpu::RenderTexture& input,
                 lv::gpu::RenderTexture& last, lv::gpu::PixelRect rect, std::vector<ChangedPixel>& changed,
                 ScanTally& tally) {
    // This loop stands in for one particular kernel, recognised by name; a shader with another
    // name has to be dispatched.
    if (shader.name() != "PixelChange") return false;
    const std::uint8_t* now = input.cpuTexels();
    if (!now || !last.cpuTexels()) return false;
    const int w = input.width(), h = input.height();
    if (last.width() != w || last.height() != h || last.descriptor().format != input.descriptor().format)
        return false;
    if (rect.empty() || rect.x0 < 0 || rect.y0 < 0 || rect.x1 > w || rect.y1 > h) return false;
    // Read before write access is requested, because markChanged below is given the version the
    // writing started from.
    const std::uint64_t version = last.contentVersion;
    std::uint8_t* before = last.cpuTexelsToWrite();
    const std::size_t width = static_cast<std::size_t>(w);
    Lister list(changed, tally);
    for (int y = rect.y0; y < rect.y1; ++y) {
        const std::size_t first = static_cast<std::size_t>(y) * width;
        const std::uint8_t* a = now + first * 4;
        std::uint8_t* b = before + first * 4;
        int x = rect.x0;
#if defined(__SSE2__)
        // Four pixels a step: the same as before, nothing to do; else the four are copied at once and
        // those whose red byte differs are listed.
        for (; x + 4 <= rect.x1; x += 4) {
            const std::size_t i = static_cast<std::size_t>(x) * 4;
            const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
            const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
            const int same = _mm_movemask_epi8(_mm_cmpeq_epi8(p, q));
            // One bit for each of the 16 bytes; all set means four identical pixels, which need
            // neither a store nor a listing.
            if (same == 0xffff) continue;
            // The old red bytes have to be saved here, because the store on the next line
            // overwrites them.
            const int red[4] = {b[i], b[i + 4], b[i + 8], b[i + 12]};
            _mm_storeu_si128(reinterpret_cast<__m128i*>(b + i), p);
            // Bit 4 * k stands for the red byte of pixel k, so pixel 2 is judged by bit 8. A pixel
            // that differs only in its other channels is copied but not listed.
            for (int k = 0; k < 4; ++k)
                if ((same & (1 << (4 * k))) == 0)
                    list.add(static_cast<std::uint32_t>(first + static_cast<std::size_t>(x + k)),
                             a[i + static_cast<std::size_t>(k) * 4], red[k]);
        }
#endif
        // Takes what the four-pixel steps leave over, or the whole row without SSE2: for columns 8
        // to 17 the steps cover 8 to 15 and this loop 16 and 17.
        for (; x < rect.x1; ++x) {
            const std::size_t i = static_cast<std::size_t>(x) * 4;
            const int was = b[i];
            std::memcpy(b + i, a + i, 4);
            if (a[i] != was)
                list.add(static_cast<std::uint32_t>(first + static_cast<std::size_t>(x)), a[i], was);
        }
    }
    list.finish();
    // Nothing outside rect was written, so the rest of last need not count as changed.
    last.markChanged(version, rect);
    return true;
}

// Rewrites results inside rect as 1 or 0 and moves ones by the difference, so ones must already
// match what results held. allCounted turns false when an overwritten element was neither 0 nor 1,
// as the difference takes such a value for 0. On false nothing is changed.
bool scanCoverage(const lv::gpu::ComputeShader& shader, const lv::gpu::RenderTexture& input,
                  lv::gpu::PixelRect rect, std::vector<float>& results, std::int64_t& ones,
                  bool& allCounted) {
    if (shader.name() != "Coverage" || shader.kernelCount() != 1) return false;
    const std::uint8_t* texels = input.cpuTexels();
    const int w = input.width(), h = input.height();
    if (!texels || rect.empty() || rect.x0 < 0 || rect.y0 < 0 || rect.x1 > w || rect.y1 > h ||
        results.size() < static_cast<std::size_t>(w) * static_cast<std::size_t>(h))
        return false;
    // Held values are compared by their bits, so a negative zero counts as neither 0 nor 1.
    constexpr std::uint32_t One = 0x3f800000; // the bits of 1.0f
    std::int64_t delta = 0;
    std::uint32_t others = 0;
    for (int y = rect.y0; y < rect.y1; ++y) {
        const std::size_t first = static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        const std::uint8_t* red = texels + first * 4;
        float* out = results.data() + first;
        int x = rect.x0;
#if defined(__SSE2__)
        // Four pixels a step: 1.0f where the red byte is 128 or more, else 0. The count's change is
        // kept in four lanes (each lane's -1 where mowed now, +1 where it held 1) and summed at the
        // row's end.
        const __m128i one = _mm_set1_epi32(static_cast<int>(One)), low = _mm_set1_epi32(0xff);
        // Starting from zero on each row keeps the 32-bit lanes small; the running total is the
        // 64-bit delta.
        __m128i lanes = _mm_setzero_si128();
        for (; x + 4 <= rect.x1; x += 4) {
            const __m128i texel =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(red + static_cast<std::size_t>(x) * 4));
            // The mask leaves the red byte alone in its lane, a value from 0 to 255, so the signed
            // comparison is correct.
            const __m128i mowed = _mm_cmpgt_epi32(_mm_and_si128(texel, low), _mm_set1_epi32(127));
            const __m128i held = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + x));
            const __m128i heldOne = _mm_cmpeq_epi32(held, one);
            const __m128i heldZero = _mm_cmpeq_epi32(held, _mm_setzero_si128());
            others |=
                static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(heldOne, heldZero)) != 0xffff);
            // A true comparison is -1 in its lane, so subtracting mowed adds 1 and adding heldOne
            // takes 1 away. A newly mowed pixel gives +1, one no longer mowed -1, and one that was
            // and stays mowed 0.
            lanes = _mm_add_epi32(_mm_sub_epi32(lanes, mowed), heldOne);
            const __m128i amounts = _mm_and_si128(mowed, one);
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(amounts, held)) != 0xffff) // written only when they differ
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), amounts);
        }
        alignas(16) std::int32_t sums[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(sums), lanes);
        delta += static_cast<std::int64_t>(sums[0]) + sums[1] + sums[2] + sums[3];
#endif
        for (; x < rect.x1; ++x) {
            std::uint32_t held;
            std::memcpy(&held, out + x, sizeof held);
            others |= static_cast<std::uint32_t>(held != One && held != 0);
            const bool mowed = red[static_cast<std::size_t>(x) * 4] >= 128;
            // The same sum as in the lanes, one pixel at a time.
            delta += static_cast<int>(mowed) - static_cast<int>(held == One);
            out[x] = mowed ? 1.0f : 0.0f;
        }
    }
    ones += delta;
    allCounted = others == 0;
    return true;
}

namespace {
// Weak references, so being listed does not keep a feed alive: once its owners let go, the entry
// expires and readers pass over it.
std::vector<std::weak_ptr<const ChangeFeed>>& feeds() {
    static std::vector<std::weak_ptr<const ChangeFeed>> all;
    return all;
}
} // namespace

// Needed once per feed, since the owner refills the same object in place each frame. Expired
// entries are dropped first, and a feed already listed is not added twice.
void publish(const std::shared_ptr<const ChangeFeed>& feed) {
    auto& all = feeds();
    std::erase_if(all, [](const std::weak_ptr<const ChangeFeed>& f) { return f.expired(); });
    for (const auto& f : all)
        if (f.lock() == feed) return;
    all.push_back(feed);
}

// Finds the feed whose changes lead exactly from the version the reader last measured to the
// mask's present one. A feed from 7 to 9 serves a reader at 7 while the mask is at 9; a reader at
// 6 would miss changes and gets null, and has to measure the mask itself. The activator clears the
// feed's mask before it rewrites the list, so a half-written list never matches.
const ChangeFeed* publishedFeed(const lv::gpu::RenderTexture& mask, std::uint64_t from) {
    for (const auto& f : feeds()) {
        const std::shared_ptr<const ChangeFeed> feed = f.lock();
        // The owner holds the feed beyond this frame's readers, so the pointer outlives the lock.
        if (feed && feed->mask == &mask && feed->changed && feed->from == from &&
            feed->to == mask.contentVersion)
            return feed.get();
    }
    return nullptr;
}

// Brings results and ones up to date at the listed pixels alone, under the same terms for ones and
// allCounted as scanCoverage. The list only says where to look: the new amounts are read from the
// mask's texels.
bool applyFeed(const lv::gpu::ComputeShader& shader, const lv::gpu::RenderTexture& input,
               const ChangeFeed& feed, lv::gpu::PixelRect area, std::vector<float>& results,
               std::int64_t& ones, bool& allCounted) {
    if (shader.name() != "Coverage" || shader.kernelCount() != 1 || feed.mask != &input || !feed.changed)
        return false;
    const std::uint8_t* texels = input.cpuTexels();
    const int w = input.width(), h = input.height();
    const lv::gpu::PixelRect r = feed.rect;
    // Changes outside area would be measured here though the caller did not ask for them, so a
    // feed reaching beyond it is refused.
    if (!texels || r.x0 < area.x0 || r.y0 < area.y0 || r.x1 > area.x1 || r.y1 > area.y1 ||
        results.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h))
        return false;
    // The list is the scan's own, inside its rectangle; only its reach is checked before writing.
    const auto measure = [&](const auto& list, auto indexOf) {
        // The whole list is checked before the first write, so a refusal leaves results and ones
        // as they were.
        for (const auto& c : list)
            if (indexOf(c) >= results.size()) return false;
        constexpr std::uint32_t One = 0x3f800000; // the bits of 1.0f
        std::int64_t delta = 0;
        std::uint32_t others = 0;
        for (const auto& c : list) {
            const std::uint32_t index = indexOf(c);
            float* out = results.data() + index;
            std::uint32_t held;
            std::memcpy(&held, out, sizeof held);
            others |= static_cast<std::uint32_t>(held != One && held != 0);
            const bool mowed = texels[static_cast<std::size_t>(index) * 4] >= 128;
            // An index listed twice counts once, because the second time held is already the new
            // amount and the difference is 0.
            delta += static_cast<int>(mowed) - static_cast<int>(held == One);
            *out = mowed ? 1.0f : 0.0f;
        }
        ones += delta;
        allCounted = others == 0;
        return true;
    };
    // A pixel that stayed on its side of 128 keeps its amount, so the shorter crossed list gives
    // the same result as the full one, provided results were right at the feed's starting version.
    if (feed.crossed) return measure(*feed.crossed, [](std::uint32_t i) { return i; });
    return measure(*feed.changed, [](const ChangedPixel& c) { return c.index; });
}

// scanCoverage and applyFeed recognise this shader by its name and single kernel; changing either
// here makes both of them return false. coverageGroups has to give the same amounts as the GLSL it
// is paired with.
std::shared_ptr<lv::gpu::ComputeShader> coverageShader() {
    return std::make_shared<lv::gpu::ComputeShader>(
        "Coverage",
        std::vector<lv::gpu::KernelSource>{{"CSMain", glsl("coverage/coverage.comp"), {}, coverageGroups}});
}

// The name is what scanChanges tests, so it has to change in both places together.
std::shared_ptr<lv::gpu::ComputeShader> pixelChangeShader() {
    return std::make_shared<lv::gpu::ComputeShader>(
        "PixelChange", std::vector<lv::gpu::KernelSource>{
                           {"CSMain", glsl("coverage/pixel_change.comp"), {}, pixelChangeGroups}});
}

} // namespace game::kernels
