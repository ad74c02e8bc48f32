#version 330 core
// Grass over ground. The mask (_NoGrassTex, red channel) is the mowed amount: where it is painted the
// ground shows and no blades grow. The bend texture (_WindTex, red channel) flattens the blades.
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
    float mowed = uHasMask == 1 ? clamp(texture(uMask, vUv).r, 0.0, 1.0) : 0.0;
    vec3 albedo;
    // Software rasterisers run both sides of a branch: the ground and the shells are two programs.
#ifdef GROUND
    {
        // Between the blades the grass is darker; mowed ground shows its own colour with stripes.
        float stripe = 0.94 + 0.06 * step(0.5, fract(vWorld.x * 0.8));
        albedo = mix(grassColour() * 0.62, uGroundColor.rgb * stripe, smoothstep(0.25, 0.75, mowed));
    }
#else
    {
        if (mowed > 0.5) discard;
        float bend = uHasWind == 1 ? clamp(texture(uWind, vUv).r, 0.0, 1.0) : 0.0;
        float height = vLayer / (1.0 - 0.7 * bend);
        if (height > 1.0) discard;
        // Blades lean with a slow sway and, where bent, along the bend.
        vec2 lean = vec2(sin(uTime * 1.3 + vWorld.z * 2.0), cos(uTime * 0.9 + vWorld.x * 2.0)) * 0.08 +
                    vec2(0.0, 0.6) * bend;
        vec2 p = vWorld.xz * uBladeDensity - lean * height * height;
        vec2 cell = floor(p);
        float tall = 0.55 + 0.45 * hash(cell + 5.0); // under 1: the top shell shows nothing, and is not drawn
        if (height > tall) discard;
        vec2 local = fract(p) - 0.5 - (vec2(hash(cell), hash(cell + 17.0)) - 0.5) * 0.5;
        float radius = 0.42 * (1.0 - height / tall);
        if (dot(local, local) > radius * radius) discard;
        albedo = grassColour() * mix(0.7, 1.2, height / tall) * (0.9 + 0.2 * hash(cell + 9.0));
    }
#endif
    vec3 n = normalize(vNormal);
    float sun = max(dot(n, uSunDirection), 0.0) * sunlight(vWorld);
    vec3 colour = albedo * (vec3(0.5, 0.52, 0.5) + vec3(1.0, 0.95, 0.85) * sun * 0.6);
    float distance = length(uCameraPosition - vWorld);
    float fog = clamp((distance - uFogStart) / (uFogEnd - uFogStart), 0.0, 1.0);
    fragColor = vec4(mix(colour, uFogColor, fog * fog), 1.0);
}
