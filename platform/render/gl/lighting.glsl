// The light and the fog of the lit programs, put in after each stage's #version line: Lambert
// lighting under a sun and a sky/ground ambient, shadows from the sun's map, distance fog.
uniform vec3 uSunDirection; // towards the sun
uniform vec3 uCameraPosition;
uniform vec3 uFogColor;
uniform float uFogStart;
uniform float uFogEnd;
uniform sampler2DShadow uShadowMap;
uniform mat4 uShadowMatrix; // orthographic: what it gives is linear in the world

// A hash without sines, which software rasterisers pay dearly for.
float hash(vec2 p) {
    vec3 q = fract(vec3(p.xyx) * 0.1031);
    q += dot(q, q.yzx + 33.33);
    return fract((q.x + q.y) * q.z);
}

// A lattice point's value from 0 to 1, in integer arithmetic: cheaper than hash() four times a pixel.
float latticeHash(ivec2 i) {
    uint h = (uint(i.x) * 0x8da6b343u) ^ (uint(i.y) * 0xd8163841u);
    h = (h ^ (h >> 13u)) * 0x5bd1e995u;
    return float(h >> 8u) * (1.0 / 16777216.0);
}

// Soft value noise, so that large flat surfaces are not one flat colour.
float noise(vec2 p) {
    vec2 c = floor(p), f = p - c;
    ivec2 i = ivec2(c);
    vec2 u = f * f * (3.0 - 2.0 * f);
    return mix(mix(latticeHash(i), latticeHash(i + ivec2(1, 0)), u.x),
               mix(latticeHash(i + ivec2(0, 1)), latticeHash(i + ivec2(1, 1)), u.x), u.y);
}

// Where a point with normal n falls in the sun's map: x, y and depth from 0 to 1, a little off the
// surface so that it does not shade itself.
vec3 shadowPoint(vec3 world, vec3 n) {
    return (uShadowMatrix * vec4(world + n * 0.02, 1.0)).xyz * 0.5 + 0.5;
}

// How much of the sun reaches a point of the map: 1 lit, 0 in shadow. The map compares with linear
// filtering, so one tap softens the edge over a texel. Its edge texels are always clear, and the
// compared depth is clamped to 1: a point beyond the map, to the side or behind, is lit, with no test.
float sunlight(vec3 q) {
    return textureLod(uShadowMap, vec3(q.xy, q.z - 0.002), 0.0);
}

// The sky's light, from the ground's tint (up 0, a face looking down) to the sky's (up 1).
vec3 skyLight(float up) {
    return mix(vec3(0.34, 0.32, 0.26), vec3(0.52, 0.58, 0.68), up);
}
const vec3 SunColour = vec3(1.0, 0.95, 0.85);

vec3 lighting(vec3 albedo, vec3 n, vec3 shadow) {
    float sun = max(dot(n, uSunDirection), 0.0) * 0.75 * sunlight(shadow);
    return albedo * (skyLight(n.y * 0.5 + 0.5) + SunColour * sun);
}

// Upward faces of lit things are not one flat colour.
vec3 grain(vec3 albedo, vec3 world, vec3 n) {
    return abs(n.y) > 0.9 ? albedo * (0.94 + 0.12 * noise(world.xz * 1.7)) : albedo;
}

vec3 fogged(vec3 colour, vec3 world) {
    float distance = length(uCameraPosition - world);
    float fog = clamp((distance - uFogStart) / (uFogEnd - uFogStart), 0.0, 1.0);
    return mix(colour, uFogColor, fog * fog);
}
