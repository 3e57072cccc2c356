#version 450 core
// A layer of the picture array, tinted and faded. The layer is "textureIndex" plus "texID", past
// the last one the last: a material whose pictures a visual picks by "texID" binds them on a
// texture unit other than 0, so that entering leaves its "textureIndex" at 0.

uniform sampler2DArray pictures;
uniform float textureIndex;
uniform float texID;
uniform vec4 tint;

in vec2 spot;
in float opacity;

out vec4 fragColour;

void main() {
    float last = float(textureSize(pictures, 0).z - 1);
    float layer = clamp(floor(textureIndex + texID + 0.5), 0.0, last);
    vec4 texel = texture(pictures, vec3(spot, layer));
    fragColour = vec4(texel.rgb * tint.rgb, texel.a * tint.a * opacity);
    if (fragColour.a <= 0.0)
        discard;
}
