// Shared by the text fragment shaders, after their inputs and uniforms.

// A page in all channels (15) keeps the glyph in its colour channels and the glyph grown by its
// outline in alpha; a packed page keeps each glyph in one channel: 1 blue, 2 green, 4 red, 8 alpha.
float glyphChannelValue(vec4 texel, uint channel, float whole) {
    if (channel == 1u)
        return texel.b;
    if (channel == 2u)
        return texel.g;
    if (channel == 4u)
        return texel.r;
    if (channel == 8u)
        return texel.a;
    return whole;
}

float glyphFill(vec4 texel, uint channel) { return glyphChannelValue(texel, channel, texel.r); }
float glyphEdge(vec4 texel, uint channel) { return glyphChannelValue(texel, channel, texel.a); }

vec3 rgbToHsl(vec3 c) {
    float high = max(c.r, max(c.g, c.b));
    float low = min(c.r, min(c.g, c.b));
    float light = (high + low) * 0.5;
    float range = high - low;
    if (range <= 0.0)
        return vec3(0.0, 0.0, light);
    float sat = range / (1.0 - abs(2.0 * light - 1.0));
    float hue = high == c.r ? mod((c.g - c.b) / range, 6.0) : high == c.g ? (c.b - c.r) / range + 2.0
                                                                          : (c.r - c.g) / range + 4.0;
    return vec3(hue / 6.0, sat, light);
}

vec3 hslToRgb(vec3 hsl) {
    vec3 k = mod(vec3(0.0, 8.0, 4.0) + hsl.x * 12.0, 12.0);
    float a = hsl.y * min(hsl.z, 1.0 - hsl.z);
    return hsl.z - a * max(min(min(k - 3.0, 9.0 - k), 1.0), -1.0);
}

// The colour shifted by the hue (in turns), saturation and lightness offsets, and made
// transparent by the text's transparency (0 opaque, 1 invisible).
vec4 finishColour(vec3 rgb, float alpha) {
    if (HueSatLight != vec3(0.0)) {
        vec3 hsl = rgbToHsl(rgb) + HueSatLight;
        rgb = hslToRgb(vec3(fract(hsl.x), clamp(hsl.yz, 0.0, 1.0)));
    }
    return vec4(rgb, alpha * (1.0 - transparency));
}
