#version 450 core
// The interface's pictures from a layered texture: layer "texID" of the atlas times a tint,
// shifted in colour by "HueSatLight" and made transparent by "transparency" (0 opaque, 1
// invisible). A layer beyond the atlas shows its last one.

uniform sampler2DArray atlas;
uniform float texID;
uniform vec4 tint = vec4(1.0);
uniform float transparency;
uniform vec3 HueSatLight;
uniform float progress = 1.0;

in float across;
in vec2 imageCoord;

out vec4 fragColour;

#pragma tq append("text_glyph.glsl")

void main() {
    if (across > progress)
        discard;
    vec4 colour = texture(atlas, vec3(imageCoord, texID)) * tint;
    fragColour = finishColour(colour.rgb, colour.a);
    if (fragColour.a <= 0.0)
        discard;
}
