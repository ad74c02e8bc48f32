#version 330 core
// Meshes drawn in instances: one model matrix per instance.
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aModel0;
layout(location = 4) in vec4 aModel1;
layout(location = 5) in vec4 aModel2;
layout(location = 6) in vec4 aModel3;

uniform mat4 uViewProjection;
uniform float uBaseShade; // how much darker a mesh is at its foot (v = 0), for tufts

out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
out float vShade;

void main() {
    mat4 model = mat4(aModel0, aModel1, aModel2, aModel3);
    vec4 world = model * vec4(aPosition, 1.0);
    mat3 m = mat3(model);
    // The cofactor matrix turns normals as the inverse transpose does, up to a positive scale.
    mat3 cofactor = mat3(cross(m[1], m[2]), cross(m[2], m[0]), cross(m[0], m[1]));
    vNormal = cofactor * aNormal;
    vWorld = world.xyz;
    vUv = aUv;
    // A little colour variation between instances, from where each stands.
    vec3 q = fract(vec3(model[3].xzx) * 0.1031);
    q += dot(q, q.yzx + 33.33);
    float hash = fract((q.x + q.y) * q.z);
    vShade = mix(1.0 - uBaseShade, 1.0, aUv.y) * mix(1.0, 0.86 + 0.24 * hash, step(0.001, uBaseShade));
    gl_Position = uViewProjection * world;
}
