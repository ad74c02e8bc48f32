#version 330 core
// Meshes drawn in instances: one model matrix per instance. With VERTEX_LIT (thin meshes, such as
// tufts of blades, whose faces are a few pixels across) the light and the fog are worked out here,
// at the vertices, and the fragment stage only writes them. With FACE_LIT (flat-faced meshes, whose
// normal is the same all over a face) the sky's and the sun's light are worked out here, exact, and
// the fragment stage adds the shadow, the grain and the fog.
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aModel0;
layout(location = 4) in vec4 aModel1;
layout(location = 5) in vec4 aModel2;
layout(location = 6) in vec4 aModel3;
layout(location = 7) in vec4 aSway;

uniform mat4 uViewProjection;
uniform float uBaseShade; // how much darker a mesh is at its foot (v = 0), for tufts
uniform float uTime;      // scaled game time, for the sway

out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
out float vShade;
out vec3 vShadow; // the point in the sun's map (lighting.glsl's shadowPoint), linear in the world
#ifdef VERTEX_LIT
uniform vec4 uColor;
out vec3 vColour; // lit and fogged
#endif
#ifdef FACE_LIT
// The face's light, few varyings (each costs a software rasteriser work at every pixel): x how far
// the sky's light goes from the ground's tint to the sky's, y the sun's share before the shadow, z
// the grain's strength (upward faces only).
out vec3 vLight;
#endif

// The sway of Renderer::Sway (x tilt degrees, y speed, z turn degrees a second, w 1 when on), as the
// C++ swayRotation: euler(a, t * turn, a), a = tilt * sin(t * speed), turned between the model's
// rotation and its scale.
mat3 swayed(mat3 m, vec4 sway, float t) {
    if (sway.w == 0.0) return m;
    float a = sway.x * sin(t * sway.y);
    vec3 h = radians(vec3(a, t * sway.z, a)) * 0.5;
    vec3 c = cos(h), s = sin(h);
    vec4 q = vec4(c.y * s.x * c.z + s.y * c.x * s.z, s.y * c.x * c.z - c.y * s.x * s.z,
                  c.y * c.x * s.z - s.y * s.x * c.z, c.y * c.x * c.z + s.y * s.x * s.z); // x, y, z, w
    mat3 r = mat3(1.0 - 2.0 * (q.y * q.y + q.z * q.z), 2.0 * (q.x * q.y + q.w * q.z), 2.0 * (q.x * q.z - q.w * q.y),
                  2.0 * (q.x * q.y - q.w * q.z), 1.0 - 2.0 * (q.x * q.x + q.z * q.z), 2.0 * (q.y * q.z + q.w * q.x),
                  2.0 * (q.x * q.z + q.w * q.y), 2.0 * (q.y * q.z - q.w * q.x), 1.0 - 2.0 * (q.x * q.x + q.y * q.y));
    vec3 scale = vec3(length(m[0]), length(m[1]), length(m[2]));
    mat3 rotation = mat3(m[0] / scale.x, m[1] / scale.y, m[2] / scale.z);
    mat3 turned = rotation * r;
    return mat3(turned[0] * scale.x, turned[1] * scale.y, turned[2] * scale.z);
}

void main() {
    mat4 model = mat4(aModel0, aModel1, aModel2, aModel3);
    mat3 m = swayed(mat3(model), aSway, uTime);
    vec4 world = vec4(m * aPosition + model[3].xyz, 1.0);
    // The cofactor matrix turns normals as the inverse transpose does, up to a positive scale.
    mat3 cofactor = mat3(cross(m[1], m[2]), cross(m[2], m[0]), cross(m[0], m[1]));
    vNormal = cofactor * aNormal;
    vWorld = world.xyz;
    vUv = aUv;
    // A little colour variation between instances, from where each stands.
    vec3 q = fract(vec3(model[3].xzx) * 0.1031);
    q += dot(q, q.yzx + 33.33);
    float spread = fract((q.x + q.y) * q.z);
    vShade = mix(1.0 - uBaseShade, 1.0, aUv.y) * mix(1.0, 0.86 + 0.24 * spread, step(0.001, uBaseShade));
    vec3 n = normalize(vNormal);
    vShadow = shadowPoint(vWorld, n);
#ifdef FACE_LIT
    vLight = vec3(n.y * 0.5 + 0.5, max(dot(n, uSunDirection), 0.0) * 0.75, abs(n.y) > 0.9 ? 0.12 : 0.0);
#endif
#ifdef VERTEX_LIT
    vColour = fogged(lighting(grain(uColor.rgb, vWorld, n) * vShade, n, vShadow), vWorld);
#endif
    gl_Position = uViewProjection * world;
}
