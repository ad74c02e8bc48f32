#version 430
// Coverage: one element of diffSum per mask pixel, its mowed amount. A pixel counts 1 when its red
// channel (the painted one) is at least half, that is its byte is 128 or more, else 0. Every element
// is then 0 or 1, so every partial sum of the elements is an integer; below 2^24 (masks up to
// 4096 x 4096) each is exact in single precision and the sum comes out the same in any order.
// The C++ twin in coverage/Kernels.cpp does the same; keep the two in step.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(std430) buffer diffSum {
    float diffSumData[];
};
uniform float resolution; // the mask copy's width
uniform float originX;    // the first pixel of the dispatch: 0, 0 for the whole mask
uniform float originY;
layout(rgba8) readonly uniform highp image2D Input;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy) + ivec2(int(originX), int(originY));
    int red = int(floor(imageLoad(Input, p).r * 255.0 + 0.5));
    diffSumData[p.y * int(resolution) + p.x] = red >= 128 ? 1.0 : 0.0;
}
