#version 330 core
// The field in one draw: the plane at the ground. Each pixel looks down its ray from the camera
// through the grass above the plane (field.frag); what changes linearly over the plane is worked out
// here: the ground point, its mask and shadow-map coordinates, and how far each moves per unit of
// height up the ray toward the camera (the camera's distance from a plane is the same all over it,
// so that move is linear too).
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;

uniform mat4 uViewProjection;
uniform mat4 uModel;
uniform mat4 uShadowMatrix;
uniform vec3 uCameraPosition;
uniform vec3 uSunDirection;
uniform float uTime; // scaled game time

out vec3 vWorld;      // the ground point
out vec2 vUv;         // its mask coordinate
out vec3 vRise;       // the ray's move per unit of height, in the world
out vec2 vUvRise;     // the same in mask coordinates
out vec3 vShadow;     // the ground point in the shadow map: x, y and depth from 0 to 1
out vec3 vShadowRise; // the same per unit of height
out float vSun;       // the sun on the plane, 0 to 1
out vec2 vSway;       // the blades' sway phases, in turns: linear in the world

void main() {
    mat3 m = mat3(uModel);
    mat3 cofactor = mat3(cross(m[1], m[2]), cross(m[2], m[0]), cross(m[0], m[1]));
    vec3 normal = normalize(cofactor * aNormal);
    vec4 world = uModel * vec4(aPosition, 1.0);
    vec3 toEye = uCameraPosition - world.xyz;
    float above = dot(toEye, normal);
    vec3 rise = toEye / (abs(above) < 1e-3 ? 1e-3 : above);
    vWorld = world.xyz;
    vUv = aUv;
    vRise = rise;
    // The plane's mask coordinates follow its local x and z (u = x + 0.5, v = z + 0.5).
    vUvRise = (inverse(m) * rise).xz;
    // The sun's projection is orthographic: its coordinates are linear in the world too.
    vShadow = (uShadowMatrix * world).xyz * 0.5 + 0.5;
    vShadowRise = (uShadowMatrix * vec4(rise, 0.0)).xyz * 0.5;
    vSun = max(dot(normal, uSunDirection), 0.0);
    // sin(1.3 t + 2 z) and cos(0.9 t + 2 x), the cosine a quarter turn on.
    vSway = vec2(uTime * 1.3 + world.z * 2.0, uTime * 0.9 + world.x * 2.0) / 6.2831853 + vec2(0.0, 0.25);
    gl_Position = uViewProjection * world;
}
