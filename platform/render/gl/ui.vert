#version 330 core
// Screen-space UI quads, in the engine's screen pixels (origin bottom left).
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aLocal; // 0..1 across the shape, or the atlas texel of a glyph
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aShape; // kind, width, height (pixels); a glyph: kind, font size, 0, texel
layout(location = 4) in vec4 aFill;  // shown share across, upward, around; greyed

uniform vec2 uScreen;

out vec2 vLocal;
out vec4 vColor;
out vec4 vShape;
out vec4 vFill;

void main() {
    vLocal = aLocal;
    vColor = aColor;
    vShape = aShape;
    vFill = aFill;
    gl_Position = vec4(aPosition / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
