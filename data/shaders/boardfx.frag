#version 450 core
// A board effect's picture: layer "textureIndex" of the array times "tint", shifted by
// "HueSatLight".

uniform sampler2DArray pictures;
uniform float textureIndex;
uniform vec4 tint;
uniform vec3 HueSatLight;
uniform float transparency;

in vec2 spot;
in float opacity;

out vec4 fragColour;

#pragma tq append("text_glyph.glsl")

void main() {
    float last = float(textureSize(pictures, 0).z - 1);
    vec4 texel = texture(pictures, vec3(spot, clamp(floor(textureIndex + 0.5), 0.0, last)));
    fragColour = finishColour(texel.rgb * tint.rgb, texel.a * tint.a * opacity);
    if (fragColour.a <= 0.0)
        discard;
}
