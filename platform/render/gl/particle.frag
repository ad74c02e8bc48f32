#version 330 core
in vec2 vCorner;
in vec4 vColor;
out vec4 fragColor;

void main() {
    float r = length(vCorner);
    if (r > 1.0) discard;
    // A small lit ball: brighter towards the upper left.
    float shade = 0.8 + 0.35 * clamp(dot(vCorner, vec2(-0.5, 0.6)), -1.0, 1.0);
    fragColor = vec4(vColor.rgb * shade, vColor.a);
}
