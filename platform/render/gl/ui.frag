#version 330 core
// Shapes drawn from distance functions so they stay sharp at any scale:
// 0 rectangle, 1 button, 2 knob, 3 stick base, 4 coin, 5 glyph, 6 bar, 7 picture (a texture), 8 focus
// ring. One program a kind (KIND), and for shapes filled around (RADIAL): software rasterisers run
// every side of a branch.
#ifndef KIND
#define KIND 0
#endif
in vec2 vLocal;
in vec4 vColor;
in vec4 vShape;
in vec4 vFill;

uniform sampler2D uFont;
uniform sampler2D uPicture; // kind 7
uniform float uPixelScale; // window pixels per screen pixel
uniform float uFontSpread; // atlas texels from the edge to the end of the distance field

out vec4 fragColor;

float roundedBox(vec2 p, vec2 halfSize, float r) {
    vec2 q = abs(p) - halfSize + r;
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}

float cover(float d) {
    return clamp(0.5 - d * uPixelScale, 0.0, 1.0);
}

void main() {
    const int kind = KIND;
    vec2 size = vShape.yz;
    vec2 p = (vLocal - 0.5) * size;
    vec4 colour = vColor;
    float alpha = 1.0;

    if (kind == 5) {
        // vLocal is in atlas texels; vShape.y is the font size and vShape.w an atlas texel, in pixels.
        float reach = uFontSpread * vShape.w; // the farthest distance the atlas tells
        float d = (0.5 - texture(uFont, vLocal / vec2(textureSize(uFont, 0))).r) * 2.0 * reach; // pixels
        float body = cover(d);
        float outline = cover(d - min(max(0.04 * vShape.y, 1.5), reach - 1.0 / uPixelScale));
        colour.rgb = mix(vec3(0.08, 0.1, 0.08), vColor.rgb, body);
        alpha = max(body, outline * 0.8);
    } else {
        // Filled images show only a share of themselves.
        if (vLocal.x > vFill.x || vLocal.y > vFill.y) discard;
#ifdef RADIAL
        if (vFill.z < 1.0) {
            float angle = atan(p.x, p.y) / 6.2831853;
            if (fract(angle + 1.0) > vFill.z) discard;
        }
#endif
        float r = min(size.x, size.y) * 0.5;
        if (kind == 1) {
            float d = roundedBox(p, size * 0.5, min(18.0, r));
            alpha = cover(d);
            float edge = smoothstep(-size.y * 0.5, -size.y * 0.5 + 8.0, p.y);
            colour.rgb *= mix(0.62, 1.0, edge) * (1.0 + 0.18 * vLocal.y);
            colour.rgb = mix(colour.rgb, vec3(1.0), 0.25 * smoothstep(size.y * 0.5 - 10.0, size.y * 0.5 - 4.0, p.y));
        } else if (kind == 2) {
            float d = length(p) - r;
            alpha = cover(d);
            colour.rgb *= 1.05 - 0.25 * length(p + vec2(r * 0.3, -r * 0.3)) / r;
        } else if (kind == 3) {
            float d = length(p) - r;
            float rim = abs(d + 3.0) - 3.0;
            alpha = cover(d) * 0.45 + cover(rim) * 0.55;
        } else if (kind == 4) {
            float d = length(p) - r;
            alpha = cover(d);
            float rim = smoothstep(r * 0.7, r * 0.76, length(p)) * (1.0 - smoothstep(r * 0.82, r * 0.88, length(p)));
            colour.rgb *= 1.08 - 0.3 * smoothstep(0.0, r, length(p + vec2(r * 0.35, -r * 0.35))) - 0.25 * rim;
            colour.rgb = mix(colour.rgb, vec3(0.55, 0.35, 0.05), cover(abs(d + 1.5) - 1.0) * 0.8);
        } else if (kind == 6) {
            alpha = cover(roundedBox(p, size * 0.5, r));
        } else if (kind == 7) {
            colour *= texture(uPicture, vLocal);
        } else if (kind == 8) {
            // A rounded outline 4 px wide, its corners following a button's.
            float d = roundedBox(p, size * 0.5, min(24.0, r));
            alpha = cover(abs(d + 2.0) - 2.0);
        }
    }
    if (vFill.w > 0.5) {
        float grey = dot(colour.rgb, vec3(0.3, 0.59, 0.11));
        colour.rgb = mix(colour.rgb, vec3(grey), 0.85) * 0.75;
    }
    fragColor = vec4(colour.rgb, colour.a * alpha);
    if (fragColor.a <= 0.002) discard;
}
