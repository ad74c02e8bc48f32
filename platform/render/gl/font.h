// The UI's font: 5 x 7 pixel glyphs for printable ASCII, drawn in code, turned into a distance-field
// atlas so that text stays smooth at any size and can carry an outline.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace lv::gl::font {

inline constexpr int GlyphColumns = 5;
inline constexpr int GlyphRows = 7;
inline constexpr int CellColumns = 7; // the glyph with one font pixel of room round it
inline constexpr int CellRows = 9;
inline constexpr int TexelsPerPixel = 8;
inline constexpr int AtlasGlyphsPerRow = 16;
inline constexpr char First = ' ';
inline constexpr char Last = '~';
inline constexpr float Spread = 1.0f; // font pixels of distance from 0 to 1 in the atlas

// Whether font pixel (column, row) of c is set; row 0 is the top. Characters outside the set show as '?'.
bool pixel(char c, int column, int row);

struct Atlas {
    int width = 0, height = 0;
    std::vector<std::uint8_t> texels; // one byte each, rows from the bottom; 128 is the glyph's edge
};
Atlas buildAtlas();

// The atlas rectangle of a character's cell, in 0..1 (u0, v0 bottom left; u1, v1 top right).
struct CellUv {
    float u0, v0, u1, v1;
};
CellUv cellUv(char c);

// The columns a glyph uses: the first set one and how many from there (a blank uses none).
struct Extent {
    int first, columns;
};
Extent extent(char c);
// Advance in font pixels: the glyph's columns and one and a half of spacing; a blank 4.5.
float advance(char c);
float width(std::string_view text); // in font pixels

} // namespace lv::gl::font
