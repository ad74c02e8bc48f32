// One element of the change buffer: a changed pixel of the grass mask and the grass colour there.
// The GPU and the CPU share this layout: 24 bytes, little-endian 32-bit floats.
#pragma once

#include <cstddef>
#include <cstdint>

namespace game {

struct PixelChange {
    float x;      // pixel column in the grass mask
    float y;      // pixel row
    float change; // signed change since the previous copy
    float r;      // grass colour at the pixel, 0..1
    float g;
    float b;
};

static_assert(sizeof(PixelChange) == 24);
static_assert(offsetof(PixelChange, x) == 0);
static_assert(offsetof(PixelChange, y) == 4);
static_assert(offsetof(PixelChange, change) == 8);
static_assert(offsetof(PixelChange, r) == 12);
static_assert(offsetof(PixelChange, g) == 16);
static_assert(offsetof(PixelChange, b) == 20);

// A pixel of the grass mask that changed in a frame: its index (row * width + column) and the signed
// change of its red byte.
struct ChangedPixel {
    std::uint32_t index;
    std::int32_t change;
    bool operator==(const ChangedPixel&) const = default;
};

} // namespace game
