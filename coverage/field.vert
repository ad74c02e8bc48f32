#version 330 core
// The field in one draw: the plane at the ground. Each pixel looks down its ray from the camera
// through the grass above the plane (field.frag); what changes linearly over the plane is worked out
// here: the ground point, how far it moves per unit of height up the ray toward the camera (the
// camera's distance from a plane is the same all over it, so that move is linear too), and the mask
// and shadow-map coordinates halfway up the grass. Few varyings: a software rasteriser works out
// each at every pixel.
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;

uniform mat4 uViewProjection;
uniform mat4 uModel;
uniform mat4 uShadowMatrix;
uniform vec3 uCameraPosition;
uniform vec3 uSunDirection;
uniform float uGrassHeight;

out vec3 vWorld;     // the ground point
out vec2 vRise;      // the ray's move over the ground per unit of height
out vec2 vUv;        // the mask coordinate halfway up the grass
out vec3 vShadow;    // the point halfway up in the shadow map: x, y and depth from 0 to 1
flat out float vSun; // the sun on the plane, 0 to 1

void main() {
    mat3 m = mat3(uModel);
    mat3 cofactor = mat3(cross(m[1], m[2]), cross(m[2], m[0]), cross(m[0], m[1]));
    vec3 normal = normalize(cofactor * aNormal);
    vec4 world = uModel * vec4(aPosition, 1.0);
    vec3 toEye = uCameraPosition - world.xyz;
    float above = dot(toEye, normal);
    vec3 rise = toEye / (abs(above) < 1e-3 ? 1e-3 : above);
    vWorld = world.xyz;
    vRise = rise.xz;
    float mid = 0.5 * uGrassHeight;
    // The plane's mask coordinates follow its local x and z (u = x + 0.5, v = z + 0.5).
    vUv = aUv + (inverse(m) * rise).xz * mid;
    // The sun's projection is orthographic: its coordinates are linear in the world too.
    vShadow = (uShadowMatrix * vec4(world.xyz + rise * mid, 1.0)).xyz * 0.5 + 0.5;
    vSun = max(dot(normal, uSunDirection), 0.0);
    gl_Position = uViewProjection * world;
}
