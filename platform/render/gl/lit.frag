#version 330 core
// Lambert lighting under a sun and a sky/ground ambient, with distance fog; water scrolls its texture.
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in float vShade;

// MODE: 0 lit, 1 unlit, 2 water; a program each, since software rasterisers run every side of a
// branch.
#ifndef MODE
#define MODE 0
#endif
const int mode = MODE;
uniform vec4 uColor;
uniform sampler2D uTexture;
uniform int uHasTexture;
uniform vec2 uOffset;
uniform vec3 uSunDirection; // towards the sun
uniform vec3 uCameraPosition;
uniform vec3 uFogColor;
uniform float uFogStart;
uniform float uFogEnd;
uniform vec4 uDeepColor; // water: the colour far from the shores
uniform vec4 uIsland;    // water: the shores' rectangles (x0, z0, x1, z1)
uniform vec4 uPlatform;
uniform sampler2DShadow uShadowMap;
uniform mat4 uShadowMatrix;

out vec4 fragColor;

// A hash without sines, which software rasterisers pay dearly for.
float hash(vec2 p) {
    vec3 q = fract(vec3(p.xyx) * 0.1031);
    q += dot(q, q.yzx + 33.33);
    return fract((q.x + q.y) * q.z);
}

// Soft value noise, so that large flat surfaces are not one flat colour.
float noise(vec2 p) {
    vec2 i = floor(p), f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    return mix(mix(hash(i), hash(i + vec2(1, 0)), u.x), mix(hash(i + vec2(0, 1)), hash(i + vec2(1, 1)), u.x), u.y);
}

// How much of the sun reaches the point: 1 lit, 0 in shadow. The map compares with linear filtering,
// so one tap softens the edge over a texel.
float sunlight(vec3 world, vec3 n) {
    vec4 p = uShadowMatrix * vec4(world + n * 0.02, 1.0);
    vec3 q = p.xyz / p.w * 0.5 + 0.5;
    if (q.x <= 0.0 || q.x >= 1.0 || q.y <= 0.0 || q.y >= 1.0 || q.z >= 1.0) return 1.0;
    return texture(uShadowMap, vec3(q.xy, q.z - 0.002));
}

vec3 lighting(vec3 albedo, vec3 n) {
    float sun = max(dot(n, uSunDirection), 0.0);
    if (sun > 0.0) sun *= sunlight(vWorld, n);
    vec3 ambient = mix(vec3(0.34, 0.32, 0.26), vec3(0.52, 0.58, 0.68), n.y * 0.5 + 0.5);
    return albedo * (ambient + vec3(1.0, 0.95, 0.85) * sun * 0.75);
}

void main() {
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    vec4 albedo = uColor;
    vec3 colour;
    if (mode == 2) {
        // Two ripple layers drifting against each other make the waves; the water is shallow at the
        // shores and deepens over a few metres, with a line of foam where it meets the sand.
        vec2 uv = vWorld.xz * 0.3 + uOffset;
        float ripple = uHasTexture == 1 ? texture(uTexture, uv).r : 1.0;
        float ripple2 = uHasTexture == 1 ? texture(uTexture, uv * 0.47 + vec2(0.31, -uOffset.x * 0.3)).r : 1.0;
        vec2 out0 = max(max(uIsland.xy - vWorld.xz, vWorld.xz - uIsland.zw), 0.0);
        vec2 out1 = max(max(uPlatform.xy - vWorld.xz, vWorld.xz - uPlatform.zw), 0.0);
        float shore = min(length(out0), length(out1));
        vec3 water = mix(albedo.rgb, uDeepColor.rgb, smoothstep(0.2, 4.5, shore));
        vec3 view = normalize(uCameraPosition - vWorld);
        float glint = pow(max(dot(reflect(-uSunDirection, vec3(0, 1, 0)), view), 0.0), 40.0);
        float fresnel = pow(1.0 - max(view.y, 0.0), 3.0);
        float wave = ripple * ripple2;
        colour = water * (0.78 + 0.32 * wave);
        colour += vec3(0.9, 0.95, 1.0) * smoothstep(0.93, 1.0, wave) * 0.18;
        colour = mix(colour, vec3(0.96, 0.98, 1.0), (1.0 - smoothstep(0.05, 0.3 + 0.25 * ripple, shore)) * 0.75);
        colour = mix(colour, vec3(0.75, 0.88, 1.0), fresnel * 0.35) + glint * 0.5 * ripple;
    } else {
        if (uHasTexture == 1) albedo *= texture(uTexture, vUv + uOffset);
        if (mode == 0 && abs(n.y) > 0.9) albedo.rgb *= 0.94 + 0.12 * noise(vWorld.xz * 1.7);
        colour = mode == 1 ? albedo.rgb : lighting(albedo.rgb * vShade, n);
    }
    float distance = length(uCameraPosition - vWorld);
    float fog = clamp((distance - uFogStart) / (uFogEnd - uFogStart), 0.0, 1.0);
    fragColor = vec4(mix(colour, uFogColor, fog * fog), albedo.a);
}
