// The UI's font: DejaVu Sans, regular and bold, built into the binary and rasterised by stb_truetype
// into one distance-field atlas, so that text stays smooth at any size and can carry an outline.
// A glyph is baked into the atlas the first time it is asked for; the atlas grows when it is full.
// Lengths are in ems: multiply by the font size in pixels. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lv::gl::font {

enum class Face { Regular = 0, Bold = 1 };

inline constexpr float BakeEm = 64; // atlas texels per em
inline constexpr float Spread = 10; // atlas texels of distance from the edge (0.5) to 0 or 1
inline constexpr int AtlasWidth = 1024;
inline constexpr int MaxAtlasHeight = 2048; // what every OpenGL ES 3 device can hold

struct Atlas {
    int width = 0, height = 0;
    std::vector<std::uint8_t> texels; // one byte each, first row at texture coordinate 0
    unsigned version = 0;             // counts changes, so that a copy on the GPU knows it is behind
};
const Atlas& atlas();

struct Glyph {
    float advance = 0;                    // ems
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0; // the quad round the pen on the baseline, in ems, y up
    int ax = 0, ay = 0, aw = 0, ah = 0;   // its atlas texels: left, top row, width, height (0 if blank)
};
// The glyph of a code point, baked on first use. One the font lacks shows as '?'.
const Glyph& glyph(Face face, char32_t c);
// The adjustment of the advance between two neighbours, in ems.
float kerning(Face face, char32_t left, char32_t right);

struct Metrics {
    float ascent, descent, lineGap; // ems; the descent is negative
};
Metrics metrics(Face face);

// Whether both faces could be read; if not, why, and no glyph has any ink.
bool loaded(std::string& error);

// Code points of UTF-8 text; a malformed byte reads as U+FFFD.
std::u32string decode(std::string_view utf8);
// Width of a line of one face, with kerning, in ems.
float width(std::string_view utf8, Face face = Face::Regular);

} // namespace lv::gl::font
