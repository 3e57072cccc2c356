#version 450 core
// A stone marker: layer "texSelector" of the array, shifted by the grass's "HueSatLight".

uniform sampler2DArray pictures;
uniform float texSelector;
uniform vec3 HueSatLight;
uniform float transparency;

in vec2 spot;
in float opacity;

out vec4 fragColour;

#pragma tq append("text_glyph.glsl")

void main() {
    float last = float(textureSize(pictures, 0).z - 1);
    float layer = clamp(floor(texSelector + 0.5), 0.0, last);
    vec4 texel = texture(pictures, vec3(spot, layer));
    fragColour = finishColour(texel.rgb, texel.a * opacity);
    if (fragColour.a <= 0.0)
        discard;
}
