#version 330 core
// Grass over ground. The mask (_NoGrassTex, red channel) is the mowed amount: where it is painted no
// blades grow and short mowed grass shows, striped by the mask's green (the way it was driven). The
// bend texture (_WindTex, red channel) flattens the blades.
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in float vLayer;

uniform vec4 uGrassColor;
uniform vec4 uGroundColor;
uniform sampler2D uGrassTexture;
uniform int uHasGrassTexture;
uniform sampler2D uMask;
uniform int uHasMask;
uniform sampler2D uWind;
uniform int uHasWind;
uniform float uTime;
uniform float uBladeDensity; // blades per world unit
uniform vec3 uSunDirection;
uniform vec3 uCameraPosition;
uniform vec3 uFogColor;
uniform float uFogStart;
uniform float uFogEnd;
uniform sampler2DShadow uShadowMap;
uniform mat4 uShadowMatrix;

out vec4 fragColor;

float sunlight(vec3 world) {
    vec4 p = uShadowMatrix * vec4(world, 1.0);
    vec3 q = p.xyz / p.w * 0.5 + 0.5;
    if (q.x <= 0.0 || q.x >= 1.0 || q.y <= 0.0 || q.y >= 1.0 || q.z >= 1.0) return 1.0;
    return texture(uShadowMap, vec3(q.xy, q.z - 0.003));
}

// A hash without sines, which software rasterisers pay dearly for.
float hash(vec2 p) {
    vec3 q = fract(vec3(p.xyx) * 0.1031);
    q += dot(q, q.yzx + 33.33);
    return fract((q.x + q.y) * q.z);
}

vec3 grassColour() {
    vec3 grass = uGrassColor.rgb;
    if (uHasGrassTexture == 1) grass *= texture(uGrassTexture, vUv).rgb;
    return grass;
}

void main() {
    vec4 mask = uHasMask == 1 ? clamp(texture(uMask, vUv), 0.0, 1.0) : vec4(0.0, 0.5, 0.5, 1.0);
    float mowed = mask.r;
    vec3 albedo;
    // Software rasterisers run both sides of a branch: the ground and the shells are two programs.
#ifdef GROUND
    {
        // Between the blades the grass is darker. Mowed grass is short and lighter, in stripes by the
        // way the mower drove it (the mask's green: 1 driven away from the camera, 0 toward it), with
        // a fine grain of stubble.
        vec3 grass = grassColour();
        float grain = 0.94 + 0.1 * hash(floor(vWorld.xz * 60.0));
        vec3 stripe = mix(grass * vec3(1.2, 1.07, 1.18), grass * vec3(1.55, 1.26, 1.6), smoothstep(0.3, 0.7, mask.g));
        albedo = mix(grass * 0.58, stripe * grain, smoothstep(0.25, 0.75, mowed));
    }
#else
    {
        if (mowed > 0.5) discard;
        float bend = uHasWind == 1 ? clamp(texture(uWind, vUv).r, 0.0, 1.0) : 0.0;
        float height = vLayer / (1.0 - 0.7 * bend);
        if (height > 1.0) discard;
        // Thin blades, each leaning its own way and further with height, swaying slowly; where bent,
        // along the bend.
        vec2 sway = vec2(sin(uTime * 1.3 + vWorld.z * 2.0), cos(uTime * 0.9 + vWorld.x * 2.0)) * 0.08 +
                    vec2(0.0, 0.6) * bend;
        vec2 p = vWorld.xz * uBladeDensity;
        vec2 cell = floor(p - sway * height * height);
        // Its way from two hashes, not an angle: no sines a pixel.
        vec2 dir = normalize(vec2(hash(cell + 3.0), hash(cell + 7.0)) - 0.5 + 1e-3);
        float tall = 0.55 + 0.45 * hash(cell + 5.0); // under 1: the top shell shows nothing, and is not drawn
        if (height > tall) discard;
        float t = height / tall;
        vec2 local = fract(p - sway * height * height) - 0.5 - (vec2(hash(cell), hash(cell + 17.0)) - 0.5) * 0.4 -
                     dir * (0.35 * t * t);
        // A flat blade: long along dir, thin across it, both narrowing to the tip.
        float along = dot(local, dir), across = dot(local, vec2(-dir.y, dir.x));
        float taper = 1.0 - t;
        if (along * along / (0.16 * taper * taper + 1e-4) + across * across / (0.012 * taper + 1e-5) > 1.0) discard;
        // Each blade its own hue between the palette's two greens, darker toward its foot.
        vec3 hue = mix(vec3(0.84, 0.93, 0.86), vec3(1.1, 1.06, 1.06), hash(cell + 9.0));
        albedo = grassColour() * hue * mix(0.7, 1.18, t);
    }
#endif
    vec3 n = normalize(vNormal);
    float sun = max(dot(n, uSunDirection), 0.0) * sunlight(vWorld);
    vec3 colour = albedo * (vec3(0.5, 0.52, 0.5) + vec3(1.0, 0.95, 0.85) * sun * 0.6);
    float distance = length(uCameraPosition - vWorld);
    float fog = clamp((distance - uFogStart) / (uFogEnd - uFogStart), 0.0, 1.0);
    fragColor = vec4(mix(colour, uFogColor, fog * fog), 1.0);
}
