#version 450 core
// The resolved scene (unit 0) through the sun's look: its normal texture (unit 2) bends where the
// scene is read and lights it from "sunPosition", its overlay (unit 1, tiled by the camera's zoom
// held in sunPosition.w) lies over it, then hue, saturation and lightness turn, and a contrast
// curve. Units 3 and 4 darken (mask) and brighten (glow) by the overlay's power. The neutral sun:
// hue 0, saturation and lightness 1, powers and opacity 0, contrastE 0.

layout(binding = 0) uniform sampler2D scene;
layout(binding = 1) uniform sampler2D overlayMap;
layout(binding = 2) uniform sampler2D normalMap;
layout(binding = 3) uniform sampler2D maskMap;
layout(binding = 4) uniform sampler2D glowMap;

// Hue in turns, saturation and lightness factors.
uniform vec4 ScreenHueSatLight;
uniform float overlayPower;
uniform float normalPower;
uniform float overlayOpacity;
// The curve a + b x + c x^2 + d x^3, mixed in by contrastE.
uniform vec4 contrastABCD;
uniform float contrastE;
uniform vec4 sunPosition;

in vec2 spot;

out vec4 fragColour;

vec3 rgbToHsl(vec3 c) {
    float high = max(c.r, max(c.g, c.b));
    float low = min(c.r, min(c.g, c.b));
    float l = (high + low) * 0.5;
    float d = high - low;
    if (d <= 0.0)
        return vec3(0.0, 0.0, l);
    float s = l > 0.5 ? d / (2.0 - high - low) : d / (high + low);
    float h;
    if (high == c.r)
        h = (c.g - c.b) / d + (c.g < c.b ? 6.0 : 0.0);
    else if (high == c.g)
        h = (c.b - c.r) / d + 2.0;
    else
        h = (c.r - c.g) / d + 4.0;
    return vec3(h / 6.0, s, l);
}

float hueToChannel(float p, float q, float t) {
    t = fract(t);
    if (t < 1.0 / 6.0)
        return p + (q - p) * 6.0 * t;
    if (t < 0.5)
        return q;
    if (t < 2.0 / 3.0)
        return p + (q - p) * (2.0 / 3.0 - t) * 6.0;
    return p;
}

vec3 hslToRgb(vec3 hsl) {
    if (hsl.y <= 0.0)
        return vec3(hsl.z);
    float q = hsl.z < 0.5 ? hsl.z * (1.0 + hsl.y) : hsl.z + hsl.y - hsl.z * hsl.y;
    float p = 2.0 * hsl.z - q;
    return vec3(hueToChannel(p, q, hsl.x + 1.0 / 3.0), hueToChannel(p, q, hsl.x), hueToChannel(p, q, hsl.x - 1.0 / 3.0));
}

void main() {
    vec3 normal = texture(normalMap, spot).xyz * 2.0 - 1.0;
    vec4 colour = texture(scene, spot + normal.xy * normalPower * 0.01);
    vec3 light = normalize(vec3(sunPosition.xy, max(abs(sunPosition.z), 1.0)));
    colour.rgb *= mix(1.0, max(dot(normalize(normal + vec3(0.0, 0.0, 1.0)), light), 0.0), clamp(normalPower, 0.0, 1.0));

    float zoom = max(sunPosition.w, 1e-5);
    vec3 overlay = texture(overlayMap, spot * zoom).rgb * overlayPower;
    colour.rgb = mix(colour.rgb, colour.rgb * overlay, overlayOpacity);
    colour.rgb *= 1.0 - texture(maskMap, spot).r * overlayPower * overlayOpacity;
    colour.rgb += texture(glowMap, spot).rgb * overlayPower * overlayOpacity;

    vec3 hsl = rgbToHsl(clamp(colour.rgb, 0.0, 1.0));
    hsl.x += ScreenHueSatLight.x;
    hsl.y = clamp(hsl.y * ScreenHueSatLight.y, 0.0, 1.0);
    hsl.z = clamp(hsl.z * ScreenHueSatLight.z, 0.0, 1.0);
    vec3 turned = hslToRgb(hsl);

    vec3 curved = contrastABCD.x + turned * (contrastABCD.y + turned * (contrastABCD.z + turned * contrastABCD.w));
    fragColour = vec4(mix(turned, clamp(curved, 0.0, 1.0), contrastE), 1.0);
}
