#version 430
// One brush stamp into an RGBA8 render texture, over the stamp's bounding rectangle only.
// Every value arrives as an integer held in a float, and all the work is integer arithmetic, so the
// C++ twin in platform/paint/paint.cpp gives the same bytes. Keep the two in step.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

// The painted texture, bound twice: read through _Source, written through _Target.
layout(rgba8) readonly uniform highp image2D _Source;
layout(rgba8) writeonly uniform highp image2D _Target;
// The brush texture (a 1 x 1 placeholder for the round dot).
layout(rgba8) readonly uniform highp image2D _Brush;

uniform float _OffsetX; // first pixel of the rectangle
uniform float _OffsetY;
uniform float _RectW; // rectangle size in pixels
uniform float _RectH;
uniform float _CenterX; // stamp centre, 1/16 pixel
uniform float _CenterY;
uniform float _Size; // stamp side, 1/16 pixel
uniform float _Cos;  // rotation, cosine and sine times 4096
uniform float _Sin;
uniform float _ColorR; // tint, 0..255
uniform float _ColorG;
uniform float _ColorB;
uniform float _ColorA;
uniform float _Blend; // 0 alpha blend, 1 replace, 2 add, 3 multiply, 4 max
uniform float _Shape; // 0 round dot, 1 brush texture nearest, 2 brush texture bilinear

ivec4 texel(ivec2 p, ivec2 size) {
    p = clamp(p, ivec2(0), size - 1);
    return ivec4(floor(imageLoad(_Brush, p) * 255.0 + 0.5));
}

void main() {
    ivec2 g = ivec2(gl_GlobalInvocationID.xy);
    if (g.x >= int(_RectW) || g.y >= int(_RectH)) return;
    ivec2 p = g + ivec2(int(_OffsetX), int(_OffsetY));

    // Pixel centre relative to the stamp centre, turned back by the rotation into stamp space where
    // the stamp spans 0 .. size * 4096 on both axes.
    int size = int(_Size);
    int c = int(_Cos);
    int s = int(_Sin);
    int dx = p.x * 16 + 8 - int(_CenterX);
    int dy = p.y * 16 + 8 - int(_CenterY);
    int lx = dx * c + dy * s + size * 2048;
    int ly = dy * c - dx * s + size * 2048;
    int span = size * 4096;
    if (lx < 0 || ly < 0 || lx >= span || ly >= span) return;
    ivec2 t = ivec2(lx / size, ly / size); // 0..4095 across the stamp

    int shape = int(_Shape);
    ivec4 src;
    if (shape == 0) {
        int rx = t.x - 2048;
        int ry = t.y - 2048;
        int f = 4194304 - (rx * rx + ry * ry);
        if (f <= 0) return;
        int q = f >> 11;
        src = ivec4(255, 255, 255, (q * q * 255 + 2097152) >> 22);
    } else {
        ivec2 bs = imageSize(_Brush);
        if (shape == 1) {
            src = texel((t * bs) >> 12, bs);
        } else {
            ivec2 b = ((t * bs) >> 4) - 128; // texel space, 1/256 texel, from texel centres
            ivec2 i = b >> 8;
            ivec2 f = b & 255;
            ivec4 v00 = texel(i, bs);
            ivec4 v10 = texel(i + ivec2(1, 0), bs);
            ivec4 v01 = texel(i + ivec2(0, 1), bs);
            ivec4 v11 = texel(i + ivec2(1, 1), bs);
            src = (v00 * ((256 - f.x) * (256 - f.y)) + v10 * (f.x * (256 - f.y)) + v01 * ((256 - f.x) * f.y) +
                   v11 * (f.x * f.y) + 32768) >>
                  16;
        }
    }
    src = (src * ivec4(int(_ColorR), int(_ColorG), int(_ColorB), int(_ColorA)) + 127) / 255;

    int blend = int(_Blend);
    int a = src.a;
    if (a == 0 && blend != 1) return;
    ivec4 dst = ivec4(floor(imageLoad(_Source, p) * 255.0 + 0.5));
    ivec3 pre = (src.rgb * a + 127) / 255;
    ivec4 o;
    if (blend == 1) {
        o = src;
    } else if (blend == 2) {
        o = min(dst + ivec4(pre, a), ivec4(255));
    } else if (blend == 3) {
        ivec3 m = (src.rgb * a + 255 * (255 - a) + 127) / 255;
        o = ivec4((dst.rgb * m + 127) / 255, dst.a);
    } else if (blend == 4) {
        o = max(dst, ivec4(pre, a));
    } else {
        o = (ivec4(src.rgb, 255) * a + dst * (255 - a) + 127) / 255;
    }
    imageStore(_Target, p, vec4(o) / 255.0);
}
