/*
 * Turns characters into distance-field glyphs packed in one growing texture, and measures text
 * with them. The first use of the shared state loads both faces. After that a glyph request looks
 * in the face's cache, and on a miss measures the ink, takes room on a shelf of the atlas, draws
 * the field there and caches the result. Advances, kerning and glyph boxes are in ems, so a caller
 * scales them by its text size. Lookups change the caches and the atlas without a lock, so calls
 * have to come from one thread at a time.
 */
#include "platform/render/gl/font.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wcast-align"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#include <stb/stb_truetype.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include "platform/render/fonts.h"

namespace lv::gl::font {

namespace {

// Indexed by the value of Face, so the order here has to match that enum.
constexpr const char* FaceFiles[] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"};
constexpr int InitialAtlasHeight = 256;
constexpr int Gap = 1; // texels between glyphs
constexpr char32_t Missing = '?';

struct FaceData {
    stbtt_fontinfo info{};
    // After makeState() this is true for both faces or for neither.
    bool ok = false;
    float emScale = 0; // ems per font unit
    std::unordered_map<char32_t, Glyph> glyphs;
    std::unordered_map<std::uint64_t, float> kerning;
};

// A row of the atlas that glyphs of up to its height fill from the left.
struct Shelf {
    // used includes the gap after the last glyph, so it is the x where the next one starts.
    int top, height, used;
};

struct State {
    FaceData faces[2];
    Atlas atlas;
    std::vector<Shelf> shelves;
    std::string error;
};

State& state();

// Where a w x h block goes in the atlas, growing it when needed; false when it is at its largest.
bool place(State& s, int w, int h, int& x, int& y) {
    // Shelves come in heights of whole multiples of 8 texels; a glyph takes the lowest that fits it
    // and is at most one step taller than it needs.
    const int step = (h + 7) / 8 * 8;
    // For h = 20, step is 24: shelves 24 or 32 high are accepted, and the 24 wins.
    Shelf* best = nullptr;
    for (Shelf& shelf : s.shelves)
        if (shelf.height >= h && shelf.height <= step + 8 && shelf.used + w <= AtlasWidth &&
            (!best || shelf.height < best->height))
            best = &shelf;
    if (!best) {
        const int top = s.shelves.empty() ? 0 : s.shelves.back().top + s.shelves.back().height + Gap;
        // Checked before anything grows, so a refusal leaves the atlas as it was and the loop
        // below is sure to end.
        if (w > AtlasWidth || top + step > MaxAtlasHeight) return false;
        while (top + step > s.atlas.height) {
            // Only the height grows; with the width fixed, texels and coordinates of glyphs
            // already placed stay valid.
            s.atlas.height = std::min(s.atlas.height * 2, MaxAtlasHeight);
            s.atlas.texels.resize(static_cast<size_t>(s.atlas.width) * s.atlas.height, 0);
        }
        s.shelves.push_back({top, step, 0});
        best = &s.shelves.back();
    }
    x = best->used;
    y = best->top;
    best->used += w + Gap;
    return true;
}

Glyph bake(State& s, FaceData& face, int index) {
    Glyph g;
    int advance = 0, bearing = 0;
    stbtt_GetGlyphHMetrics(&face.info, index, &advance, &bearing);
    g.advance = static_cast<float>(advance) * face.emScale;
    // Room first, as stb_truetype sizes the distance field: the ink's box and the padding round it.
    const int padding = static_cast<int>(std::ceil(Spread));
    const float scale = face.emScale * BakeEm;
    int ix0 = 0, iy0 = 0, ix1 = 0, iy1 = 0;
    stbtt_GetGlyphBitmapBox(&face.info, index, scale, scale, &ix0, &iy0, &ix1, &iy1);
    if (ix0 == ix1 || iy0 == iy1) return g; // a blank
    const int w = ix1 - ix0 + 2 * padding, h = iy1 - iy0 + 2 * padding;
    int x = 0, y = 0;
    // Like a blank, this keeps the advance and leaves aw at 0; find() tells the two apart.
    if (!place(s, w, h, x, y)) return g;
    int sw = 0, sh = 0, xoff = 0, yoff = 0;
    // 128 marks the outline; each texel outwards takes off 127.5 / Spread, so the field fades to
    // about 0 at Spread texels, within the padding.
    unsigned char* sdf =
        stbtt_GetGlyphSDF(&face.info, scale, index, padding, 128, 127.5f / Spread, &sw, &sh, &xoff, &yoff);
    // Room was reserved for exactly w x h; a field of another size would overwrite its neighbours.
    if (sdf && sw == w && sh == h) {
        for (int row = 0; row < h; ++row)
            std::memcpy(&s.atlas.texels[static_cast<size_t>(y + row) * s.atlas.width + x],
                        &sdf[static_cast<size_t>(row) * w], static_cast<size_t>(w));
        g.ax = x;
        g.ay = y;
        g.aw = w;
        g.ah = h;
        g.x0 = static_cast<float>(xoff) / BakeEm;
        g.x1 = static_cast<float>(xoff + w) / BakeEm;
        // stb_truetype's y runs down, the glyph's runs up: yoff = -40 and h = 50 give y1 = 40 /
        // BakeEm and y0 = -10 / BakeEm.
        g.y1 = static_cast<float>(-yoff) / BakeEm;
        g.y0 = static_cast<float>(-yoff - h) / BakeEm;
        ++s.atlas.version;
    }
    if (sdf) stbtt_FreeSDF(sdf, nullptr);
    return g;
}

const Glyph& find(State& s, Face which, char32_t c) {
    FaceData& face = s.faces[static_cast<int>(which)];
    if (auto it = face.glyphs.find(c); it != face.glyphs.end()) return it->second;
    static const Glyph none;
    if (!face.ok) return none;
    const int index = stbtt_FindGlyphIndex(&face.info, static_cast<int>(c));
    // Index 0 means the font lacks c, so the glyph of '?' is cached under c. Excluding '?' itself
    // ends the recursion when the font lacks that too.
    if (index == 0 && c != Missing) return face.glyphs[c] = find(s, which, Missing);
    Glyph g = bake(s, face, index);
    if (g.aw == 0 && stbtt_IsGlyphEmpty(&face.info, index) == 0 && c != Missing) {
        // Ink that found no room: show what a missing glyph shows, at its own advance.
        const float advance = g.advance;
        g = find(s, which, Missing);
        g.advance = advance;
    }
    // unordered_map keeps its elements in place when it rehashes, so references returned earlier
    // survive later inserts.
    return face.glyphs[c] = g;
}

State makeState() {
    State s;
    s.atlas.width = AtlasWidth;
    s.atlas.height = InitialAtlasHeight;
    s.atlas.texels.assign(static_cast<size_t>(s.atlas.width) * s.atlas.height, 0);
    for (int i = 0; i < 2; ++i) {
        const std::span<const unsigned char> data = fonts::file(FaceFiles[i]);
        FaceData& face = s.faces[i];
        if (data.empty()) {
            s.error = std::string("the font ") + FaceFiles[i] + " is not built in";
            continue;
        }
        const int offset = stbtt_GetFontOffsetForIndex(data.data(), 0);
        // The font info keeps pointing into data, so those bytes must outlive the state.
        if (offset < 0 || !stbtt_InitFont(&face.info, data.data(), offset)) {
            s.error = std::string("cannot read the font ") + FaceFiles[i];
            continue;
        }
        face.ok = true;
        face.emScale = stbtt_ScaleForMappingEmToPixels(&face.info, 1.0f);
    }
    // One bad face turns both off: glyphs then come back empty and kerning is 0, whichever face is
    // asked for.
    if (!s.error.empty())
        for (FaceData& face : s.faces)
            face.ok = false;
    return s;
}

State& state() {
    // makeState() must not call state(): re-entering the initialisation of a static is undefined.
    static State s = makeState();
    return s;
}

} // namespace

// A later glyph() may grow the atlas and move its texels, so don't hold a pointer into them across
// calls.
const Atlas& atlas() {
    return state().atlas;
}

const Glyph& glyph(Face face, char32_t c) {
    return find(state(), face, c);
}

float kerning(Face which, char32_t left, char32_t right) {
    FaceData& face = state().faces[static_cast<int>(which)];
    if (!face.ok) return 0;
    // The order of the pair counts: 'A' then 'V' gives 0x0000004100000056, and 'V' then 'A' is
    // another entry.
    const std::uint64_t key = (static_cast<std::uint64_t>(left) << 32) | right;
    if (auto it = face.kerning.find(key); it != face.kerning.end()) return it->second;
    const int a = stbtt_FindGlyphIndex(&face.info, static_cast<int>(left));
    const int b = stbtt_FindGlyphIndex(&face.info, static_cast<int>(right));
    const float k = static_cast<float>(stbtt_GetGlyphKernAdvance(&face.info, a, b)) * face.emScale;
    return face.kerning[key] = k;
}

Metrics metrics(Face which) {
    FaceData& face = state().faces[static_cast<int>(which)];
    // Without fonts a line still has a height: 0.93 + 0.24 = 1.17 em.
    if (!face.ok) return {0.93f, -0.24f, 0};
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&face.info, &ascent, &descent, &gap);
    return {static_cast<float>(ascent) * face.emScale, static_cast<float>(descent) * face.emScale,
            static_cast<float>(gap) * face.emScale};
}

bool loaded(std::string& error) {
    error = state().error;
    return error.empty();
}

// A malformed sequence gives U+FFFD for its first byte and decoding resumes at the next one, so a
// cut-off E2 82 yields two.
std::u32string decode(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        // Counts the continuation bytes from the lead byte; -1 marks a byte that cannot start a
        // sequence.
        int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
        char32_t c = extra == 0 ? b : extra == 1 ? b & 0x1F : extra == 2 ? b & 0x0F : b & 0x07;
        bool ok = extra >= 0 && i + static_cast<size_t>(extra) < utf8.size();
        for (int k = 1; ok && k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]);
            if ((next & 0xC0) != 0x80)
                ok = false;
            else
                c = (c << 6) | (next & 0x3F);
        }
        constexpr char32_t Least[] = {0, 0x80, 0x800, 0x10000};
        // Refuses overlong forms (C0 80 decodes to 0, below 0x80), surrogates and values past
        // U+10FFFF. Least is read only when ok, so extra is not negative here.
        if (ok && (c < Least[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
        if (ok) {
            out.push_back(c);
            i += static_cast<size_t>(extra) + 1;
        } else {
            out.push_back(0xFFFD);
            ++i;
        }
    }
    return out;
}

// Measuring also bakes glyphs not seen before, so it can change the atlas.
float width(std::string_view utf8, Face face) {
    const std::u32string text = decode(utf8);
    float w = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        w += glyph(face, text[i]).advance;
        if (i + 1 < text.size()) w += kerning(face, text[i], text[i + 1]);
    }
    return w;
}

} // namespace lv::gl::font
