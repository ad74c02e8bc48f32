#version 330 core
// Grass over ground in one pass. The grass is LAYERS shells from the ground to the blades' full
// height (the top one shows nothing: every blade is shorter); each pixel follows its ray from the
// camera down through the shells, the top first, and shows the first blade it meets there, else the
// ground: what drawing the shells one over the other shows, with one mask, shadow and fog a pixel.
// The mask (_NoGrassTex, red channel) is the mowed amount: where it is painted no blades grow and
// short mowed grass shows, striped by the mask's green (the way it was driven). The bend texture
// (_WindTex, red channel) flattens the blades.
in vec3 vWorld;
in vec2 vRise;
in vec2 vUv;
in vec3 vShadow;
flat in float vSun;

#ifndef LAYERS
#define LAYERS 4
#endif
uniform vec4 uGrassColor;
uniform sampler2D uMask;
uniform int uHasMask;
uniform sampler2D uWind;
uniform int uHasWind;
uniform float uTime;
uniform float uGrassHeight;
uniform float uBladeDensity; // blades per world unit
uniform vec3 uCameraPosition;
uniform vec3 uFogColor;
uniform float uFogStart;
uniform float uFogEnd;
uniform sampler2DShadow uShadowMap;

out vec4 fragColor;

// A hash of a whole-numbered cell in integers: no sines, which software rasterisers pay dearly for,
// and fewer steps than one in floats.
uint hashCell(vec2 cell) {
    uvec2 q = uvec2(ivec2(cell));
    uint n = q.x * 0x9E3779B1u + q.y * 0x85EBCA77u;
    n = (n ^ (n >> 15)) * 0x2C1B3C6Du;
    return n ^ (n >> 13);
}

// sin(2 pi x), near enough for a sway and without a sine's cost.
vec2 wave(vec2 x) {
    vec2 t = fract(x + 0.5) - 0.5;
    return 8.0 * t * (1.0 - 2.0 * abs(t));
}

// Four hashes at once, from 0 to 1, one a byte of the cell's hash.
vec4 hash4(vec2 cell) {
    uint n = hashCell(cell);
    return vec4(uvec4(n, n >> 8, n >> 16, n >> 24) & 255u) * (1.0 / 256.0);
}

void main() {
    // The mask, the bend, the colours and the shadow halfway up the shells, for all of them and the
    // ground.
    // Unclamped: what reads it (a test against a half and smoothsteps) is the same either way.
    vec4 mask = uHasMask == 1 ? texture(uMask, vUv) : vec4(0.0, 0.5, 0.5, 1.0);
    float mowed = mask.r;
    // The bend only leans the blades: its nearest texel is enough, one read where a filtered one is four.
    ivec2 windSize = textureSize(uWind, 0);
    ivec2 windTexel = clamp(ivec2(vUv * vec2(windSize)), ivec2(0), windSize - 1);
    float bend = uHasWind == 1 ? clamp(texelFetch(uWind, windTexel, 0).r, 0.0, 1.0) : 0.0;
    // Thin blades, each leaning its own way and further with height, swaying slowly (sin(1.3 t + 2 z)
    // and cos(0.9 t + 2 x), the cosine a quarter turn on); where bent, along the bend.
    vec2 phase = (vec2(uTime * 1.3, uTime * 0.9) + vWorld.zx * 2.0) * 0.15915494 + vec2(0.0, 0.25);
    vec2 sway = wave(phase) * 0.08 + vec2(0.0, 0.6) * bend;
    float found = 0.0; // 1 once a blade is met
    float foundT = 0.0;
    vec2 foundH = vec2(0.0);
    // No blades where mowed: a block of pixels all mowed skips the shells (a loop that no pixel
    // enters is skipped by software rasterisers, unlike a branch).
    float stand = 1.0 / (1.0 - 0.7 * bend);
    for (int i = 0; i < LAYERS - 1 && mowed <= 0.5; ++i) {
        float layer = float(LAYERS - 1 - i) / float(LAYERS);
        float lift = layer * uGrassHeight;
        float height = layer * stand;
        vec2 p = (vWorld.xz + vRise * lift) * uBladeDensity - sway * height * height;
        vec2 cell = floor(p);
        // Its way from two hashes, not an angle: no sines a pixel; its place in the cell from two more.
        vec4 h = hash4(cell);
        vec2 dir = normalize(h.xy - 0.5 + 1e-3);
        float tall = 0.55 + 0.45 * fract(h.x * 13.7 + h.w * 5.3); // under 1: the top shell shows nothing
        float t = height / tall;
        vec2 local = fract(p) - 0.5 - (h.zw - 0.5) * 0.4;
        // A flat blade: long along dir (its foot pushed on along it), thin across it, both narrowing
        // to the tip.
        float along = dot(local, dir) - 0.35 * t * t, across = dot(local, vec2(-dir.y, dir.x));
        float taper = 1.0 - t;
        // Inside the ellipse along^2 / a + across^2 / b <= 1, multiplied out of its divisions.
        float a = 0.16 * taper * taper + 1e-4, b = 0.012 * taper + 1e-5;
        if (found == 0.0 && t <= 1.0 && along * along * b + across * across * a <= a * b) {
            found = 1.0;
            foundT = t;
            foundH = h.yz;
        }
    }

    vec3 grass = uGrassColor.rgb;
    // Soft patches of a lighter and a darker green, as a lawn grows unevenly: those of the clippings'
    // colour texture (_GrassTex), sin(3 x + 1.5 sin 2 y) sin(4 y + x) * 0.07 with x and y a turn
    // across the field, worked out here for less than a read of it costs.
    vec2 patches = wave(vec2(3.0 * vUv.x + 0.2387 * wave(vec2(2.0 * vUv.y)).x, 4.0 * vUv.y + vUv.x));
    grass *= 1.0 + 0.07 * patches.x * patches.y;
    // Between the blades the grass is darker. Mowed grass is short and lighter, in stripes by the way
    // the mower drove it (the mask's green: 1 driven away from the camera, 0 toward it), with a fine
    // grain of stubble.
    float grain = 0.94 + 0.1 * (float(hashCell(floor(vWorld.xz * 60.0)) >> 24) * (1.0 / 256.0));
    vec3 stripe = mix(grass * vec3(1.2, 1.07, 1.18), grass * vec3(1.55, 1.26, 1.6), smoothstep(0.3, 0.7, mask.g));
    vec3 ground = mix(grass * 0.58, stripe * grain, smoothstep(0.25, 0.75, mowed));
    // Each blade its own hue between the palette's two greens, darker toward its foot.
    vec3 hue = mix(vec3(0.84, 0.93, 0.86), vec3(1.1, 1.06, 1.06), fract(foundH.x * 7.31 + foundH.y * 3.17));
    vec3 albedo = mix(ground, grass * hue * mix(0.7, 1.18, foundT), found);

    // The sun's map keeps its edge texels clear: a point beyond it, clamped to the edge, is lit, with
    // no test.
    float lit = textureLod(uShadowMap, vec3(vShadow.xy, vShadow.z - 0.003), 0.0);
    vec3 colour = albedo * (vec3(0.5, 0.52, 0.5) + vec3(1.0, 0.95, 0.85) * (vSun * lit) * 0.6);
    float distance = length(uCameraPosition - vWorld);
    float fog = clamp((distance - uFogStart) / (uFogEnd - uFogStart), 0.0, 1.0);
    fragColor = vec4(mix(colour, uFogColor, fog * fog), 1.0);
}
