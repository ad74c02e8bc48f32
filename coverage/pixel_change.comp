#version 430
// Pixel changes: for every mask pixel, its coordinates, how much its red channel (the painted one)
// changed since the previous copy, and the grass colour at the same relative position (the nearest
// texel, x * txtW / width in integers). Bytes are recovered from the texels and scaled by the float
// nearest 1/255, so both backends give the same bits. The C++ twin in coverage/Kernels.cpp does the
// same; keep the two in step.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

struct PixelChange {
    float x;
    float y;
    float change;
    float r;
    float g;
    float b;
};
layout(std430) buffer results {
    PixelChange resultsData[];
};
uniform float width; // the mask copy's width
uniform float txtW;  // the grass texture's size
uniform float txtH;
uniform float originX; // the first pixel of the dispatch: 0, 0 for the whole mask
uniform float originY;
layout(rgba8) readonly uniform highp image2D GrassTXT;
layout(rgba8) readonly uniform highp image2D InputTXT;
layout(rgba8) readonly uniform highp image2D LastInputTXT;

const float ByteStep = 0.0039215688593685626983642578125; // the float nearest 1 / 255

ivec4 bytes(vec4 texel) {
    return ivec4(floor(texel * 255.0 + 0.5));
}

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy) + ivec2(int(originX), int(originY));
    int w = int(width);
    int h = imageSize(InputTXT).y;
    int now = bytes(imageLoad(InputTXT, p)).r;
    int last = bytes(imageLoad(LastInputTXT, p)).r;
    ivec2 t = ivec2(p.x * int(txtW) / w, p.y * int(txtH) / h);
    ivec4 grass = bytes(imageLoad(GrassTXT, t));

    PixelChange e;
    e.x = float(p.x);
    e.y = float(p.y);
    e.change = float(now - last) * ByteStep;
    e.r = float(grass.r) * ByteStep;
    e.g = float(grass.g) * ByteStep;
    e.b = float(grass.b) * ByteStep;
    resultsData[p.y * w + p.x] = e;
}
