#version 450 core
// The cloth's picture of the side shown: layer "texSelector" of the array (0 side 1, 1 side 2).

uniform sampler2DArray pictures;
uniform float texSelector;

in vec2 spot;
in float opacity;

out vec4 fragColour;

void main() {
    float last = float(textureSize(pictures, 0).z - 1);
    float layer = clamp(floor(texSelector + 0.5), 0.0, last);
    vec4 texel = texture(pictures, vec3(spot, layer));
    fragColour = vec4(texel.rgb, texel.a * opacity);
    if (fragColour.a <= 0.0)
        discard;
}
