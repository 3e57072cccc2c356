#version 450 core
// A grass tile: its picture, mirrored where u runs backwards (u below 0 wraps round), shifted by
// the scenery's "HueSatLight".

uniform sampler2DArray pictures;
uniform vec3 HueSatLight;
uniform float transparency;

in vec2 spot;
flat in float picture;

out vec4 fragColour;

#pragma tq append("text_glyph.glsl")

void main() {
    float last = float(textureSize(pictures, 0).z - 1);
    vec4 texel = texture(pictures, vec3(fract(spot.x), spot.y, clamp(floor(picture + 0.5), 0.0, last)));
    fragColour = finishColour(texel.rgb, texel.a);
    if (fragColour.a <= 0.0)
        discard;
}
