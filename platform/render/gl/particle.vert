#version 330 core
// Particles as camera-facing squares: one instance per particle.
layout(location = 0) in vec2 aCorner; // -1..1
layout(location = 1) in vec4 aCentre; // xyz world position, w size
layout(location = 2) in vec4 aColor;

uniform mat4 uViewProjection;
uniform vec3 uCameraRight;
uniform vec3 uCameraUp;

out vec2 vCorner;
out vec4 vColor;

void main() {
    vec3 world = aCentre.xyz + (uCameraRight * aCorner.x + uCameraUp * aCorner.y) * aCentre.w * 0.5;
    vCorner = aCorner;
    vColor = aColor;
    gl_Position = uViewProjection * vec4(world, 1.0);
}
