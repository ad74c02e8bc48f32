#version 330 core
// The field: instance 0 is shell uFirstShell from the top, down to the lowest shell; with GROUND
// defined, the ground. Drawn from the top down, so the depth test turns away what blades above
// already cover.
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;

uniform mat4 uViewProjection;
uniform mat4 uModel;
uniform int uLayers;
uniform int uFirstShell; // the shell instance 0 draws
uniform float uGrassHeight;

out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
out float vLayer; // 0 ground, up to 1 at the grass tips

void main() {
    mat3 m = mat3(uModel);
    mat3 cofactor = mat3(cross(m[1], m[2]), cross(m[2], m[0]), cross(m[0], m[1]));
    vec3 normal = normalize(cofactor * aNormal);
#ifdef GROUND
    vLayer = 0.0;
#else
    vLayer = float(max(uLayers - gl_InstanceID - uFirstShell, 0)) / float(max(uLayers, 1));
#endif
    vec4 world = uModel * vec4(aPosition, 1.0);
    world.xyz += normal * vLayer * uGrassHeight;
    vWorld = world.xyz;
    vNormal = normal;
    vUv = aUv;
    gl_Position = uViewProjection * world;
}
