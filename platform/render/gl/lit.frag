#version 330 core
// Lambert lighting under a sun and a sky/ground ambient, with distance fog (lighting.glsl); water
// scrolls two layers of ripples by its material's texture offset. TEXTURED: the material's texture
// tints it.
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in float vShade;
in vec3 vShadow;
#ifdef VERTEX_LIT
in vec3 vColour;
#endif
#ifdef FACE_LIT
in vec3 vLight;
#endif

// MODE: 0 lit, 1 unlit, 2 water; a program each, since software rasterisers run every side of a
// branch.
#ifndef MODE
#define MODE 0
#endif
const int mode = MODE;
uniform vec4 uColor;
uniform sampler2D uTexture;
uniform vec2 uOffset;
uniform vec4 uDeepColor; // water: the colour far from the shores
uniform vec4 uIsland;    // water: the shores' rectangles (x0, z0, x1, z1)
uniform vec4 uPlatform;

out vec4 fragColor;

// sin(2 pi x), near enough for a wave and without a sine's cost.
vec2 wave(vec2 x) {
    vec2 t = fract(x + 0.5) - 0.5;
    return 8.0 * t * (1.0 - 2.0 * abs(t));
}

void main() {
#ifdef VERTEX_LIT
    fragColor = vec4(vColour, uColor.a);
#elif defined(FACE_LIT)
    // As lighting() and grain() give, with the normal's terms from the vertices (flat-faced meshes
    // have no foot to shade).
    vec3 albedo = uColor.rgb * (1.0 + vLight.z * (noise(vWorld.xz * 1.7) - 0.5));
    vec3 colour = albedo * (skyLight(vLight.x) + SunColour * (vLight.y * sunlight(vShadow)));
    fragColor = vec4(fogged(colour, vWorld), uColor.a);
#else
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    vec4 albedo = uColor;
    vec3 colour;
    if (mode == 2) {
        // Two ripple layers drifting against each other make the waves; the water is shallow at the
        // shores and deepens over a few metres, with a line of foam where it meets the sand.
        // Each layer the ripple texture's diagonal wave from 0.78 to 1 (a turn of it a unit of uv along
        // x and y, half a texel on), worked out for less than a read of it costs.
        vec2 uv = vWorld.xz * 0.3 + uOffset;
        vec2 uv2 = uv * 0.47 + vec2(0.31, -uOffset.x * 0.3);
        vec2 ripples = 0.892 + 0.108 * wave(vec2(uv.x + uv.y, uv2.x + uv2.y) - 0.03125);
        float ripple = ripples.x, ripple2 = ripples.y;
        vec2 out0 = max(max(uIsland.xy - vWorld.xz, vWorld.xz - uIsland.zw), 0.0);
        vec2 out1 = max(max(uPlatform.xy - vWorld.xz, vWorld.xz - uPlatform.zw), 0.0);
        float shore = min(length(out0), length(out1));
        vec3 water = mix(albedo.rgb, uDeepColor.rgb, smoothstep(0.2, 4.5, shore));
        vec3 view = normalize(uCameraPosition - vWorld);
        // glint^40 and fresnel^3 by multiplying: a power is a logarithm and an exponential.
        float g = max(dot(reflect(-uSunDirection, vec3(0, 1, 0)), view), 0.0);
        float g2 = g * g, g8 = g2 * g2 * g2 * g2, g32 = g8 * g8 * g8 * g8;
        float glint = g32 * g8;
        float f = 1.0 - max(view.y, 0.0);
        float fresnel = f * f * f;
        float wave = ripple * ripple2;
        colour = water * (0.78 + 0.32 * wave);
        colour += vec3(0.9, 0.95, 1.0) * smoothstep(0.93, 1.0, wave) * 0.18;
        colour = mix(colour, vec3(0.96, 0.98, 1.0), (1.0 - smoothstep(0.05, 0.3 + 0.25 * ripple, shore)) * 0.75);
        colour = mix(colour, vec3(0.75, 0.88, 1.0), fresnel * 0.35) + glint * 0.5 * ripple;
    } else {
#ifdef TEXTURED
        albedo *= texture(uTexture, vUv + uOffset);
#endif
        colour = mode == 1 ? albedo.rgb : lighting(grain(albedo.rgb, vWorld, n) * vShade, n, vShadow);
    }
    fragColor = vec4(fogged(colour, vWorld), albedo.a);
#endif
}
