// Draws the game's icons as square PNGs: the full icon, a ride-on mower on a striped lawn (the app's
// icon and the reminder's large icon), or the reminder's small icon, the mower's outline in white on
// a clear ground, as a notification tray shows it.
// Usage: lv_make_icon FILE SIZE [full|small]
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wcast-align"
#endif
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

struct Rgba {
    float r, g, b, a;
};

class Canvas {
public:
    explicit Canvas(int size) : size_(size), pixels_(static_cast<size_t>(size) * size, Rgba{0, 0, 0, 0}) {}

    // Paints every pixel whose centre, in units of the icon's side (0..1, y down), lies where inside()
    // is below zero, with 4 x 4 samples a pixel for smooth edges.
    template <class Inside> void fill(Rgba colour, Inside&& inside) {
        for (int y = 0; y < size_; ++y)
            for (int x = 0; x < size_; ++x) {
                int hits = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx) {
                        const float u = (static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / 4) / size_;
                        const float v = (static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / 4) / size_;
                        if (inside(u, v) < 0) ++hits;
                    }
                if (hits)
                    blend(pixels_[static_cast<size_t>(y) * size_ + x], colour, static_cast<float>(hits) / 16);
            }
    }

    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> out;
        out.reserve(pixels_.size() * 4);
        for (const Rgba& p : pixels_)
            for (float c : {p.r, p.g, p.b, p.a})
                out.push_back(static_cast<std::uint8_t>(std::lround(std::clamp(c, 0.f, 1.f) * 255)));
        return out;
    }

private:
    static void blend(Rgba& dst, Rgba src, float coverage) {
        const float a = src.a * coverage;
        const float outA = a + dst.a * (1 - a);
        if (outA <= 0) return;
        dst.r = (src.r * a + dst.r * dst.a * (1 - a)) / outA;
        dst.g = (src.g * a + dst.g * dst.a * (1 - a)) / outA;
        dst.b = (src.b * a + dst.b * dst.a * (1 - a)) / outA;
        dst.a = outA;
    }
    int size_;
    std::vector<Rgba> pixels_;
};

// Signed distances (negative inside), in units of the icon's side.
float roundedBox(float u, float v, float cx, float cy, float hw, float hh, float r) {
    const float qx = std::abs(u - cx) - hw + r, qy = std::abs(v - cy) - hh + r;
    return std::hypot(std::max(qx, 0.f), std::max(qy, 0.f)) + std::min(std::max(qx, qy), 0.f) - r;
}
float circle(float u, float v, float cx, float cy, float r) {
    return std::hypot(u - cx, v - cy) - r;
}

void drawFull(Canvas& c) {
    const Rgba lawnDark{0.23f, 0.55f, 0.20f, 1}, lawnLight{0.36f, 0.70f, 0.27f, 1};
    const auto tile = [](float u, float v) { return roundedBox(u, v, 0.5f, 0.5f, 0.47f, 0.47f, 0.12f); };
    c.fill(lawnDark, tile);
    // Mowed stripes, light and dark, inside the tile.
    c.fill(lawnLight, [&](float u, float v) {
        const bool stripe = static_cast<int>(std::floor(u * 6)) % 2 == 0;
        return stripe ? tile(u, v) : 1.f;
    });
    // The mower: a red body with a seat, a steering wheel and four black wheels.
    const Rgba red{0.86f, 0.18f, 0.14f, 1}, dark{0.12f, 0.12f, 0.13f, 1}, hub{0.75f, 0.75f, 0.72f, 1};
    const Rgba seat{0.18f, 0.18f, 0.2f, 1}, shadow{0, 0, 0, 0.25f};
    c.fill(shadow, [](float u, float v) { return roundedBox(u, v, 0.52f, 0.66f, 0.33f, 0.08f, 0.08f); });
    for (float x : {0.27f, 0.73f})
        c.fill(dark, [x](float u, float v) { return circle(u, v, x, 0.62f, 0.11f); });
    c.fill(red, [](float u, float v) { return roundedBox(u, v, 0.5f, 0.5f, 0.30f, 0.12f, 0.05f); });
    c.fill(red, [](float u, float v) { return roundedBox(u, v, 0.62f, 0.40f, 0.14f, 0.08f, 0.04f); });
    c.fill(seat, [](float u, float v) { return roundedBox(u, v, 0.36f, 0.34f, 0.08f, 0.09f, 0.03f); });
    c.fill(dark, [](float u, float v) { return roundedBox(u, v, 0.58f, 0.27f, 0.015f, 0.06f, 0.01f); });
    c.fill(dark, [](float u, float v) { return roundedBox(u, v, 0.58f, 0.21f, 0.07f, 0.015f, 0.01f); });
    for (float x : {0.27f, 0.73f}) {
        c.fill(dark, [x](float u, float v) { return circle(u, v, x, 0.66f, 0.09f); });
        c.fill(hub, [x](float u, float v) { return circle(u, v, x, 0.66f, 0.035f); });
    }
}

// The mower seen from the side in white: body, seat back, steering column, two wheels; the hubs
// are left out of the wheels so that the shape reads at 24 pixels.
void drawSmall(Canvas& c) {
    const Rgba white{1, 1, 1, 1};
    const auto wheel = [](float u, float v, float x, float r) {
        const float d = circle(u, v, x, 0.66f, r);
        return std::max(d, -circle(u, v, x, 0.66f, r * 0.4f)); // a ring
    };
    c.fill(white, [](float u, float v) { return roundedBox(u, v, 0.5f, 0.5f, 0.32f, 0.1f, 0.04f); });
    c.fill(white, [](float u, float v) { return roundedBox(u, v, 0.36f, 0.32f, 0.05f, 0.1f, 0.02f); });
    c.fill(white, [](float u, float v) { return roundedBox(u, v, 0.66f, 0.3f, 0.02f, 0.12f, 0.01f); });
    c.fill(white, [](float u, float v) { return roundedBox(u, v, 0.66f, 0.18f, 0.09f, 0.02f, 0.01f); });
    c.fill(white,
           [&](float u, float v) { return std::min(wheel(u, v, 0.27f, 0.15f), wheel(u, v, 0.75f, 0.11f)); });
    c.fill(white, [](float u, float v) { return roundedBox(u, v, 0.5f, 0.86f, 0.44f, 0.025f, 0.02f); });
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: lv_make_icon FILE SIZE [full|small]\n");
        return 2;
    }
    const int size = std::atoi(argv[2]);
    if (size < 16 || size > 1024) {
        std::fprintf(stderr, "lv_make_icon: SIZE must be from 16 to 1024\n");
        return 2;
    }
    const std::string kind = argc == 4 ? argv[3] : "full";
    if (kind != "full" && kind != "small") {
        std::fprintf(stderr, "lv_make_icon: the kind is full or small\n");
        return 2;
    }
    Canvas c(size);
    if (kind == "full")
        drawFull(c);
    else
        drawSmall(c);
    const std::vector<std::uint8_t> bytes = c.bytes();
    if (!stbi_write_png(argv[1], size, size, 4, bytes.data(), size * 4)) {
        std::fprintf(stderr, "lv_make_icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
