#version 450 core
// A HUD picture: the image times a tint, mirrored across when "xmirror" is 1, with
// "HueSatLight" and "transparency" as the interface's pictures. Tint and mirroring come from
// hud.vert.

uniform sampler2D image;
uniform float transparency;
uniform vec3 HueSatLight;

in vec2 imageCoord;
flat in vec4 tintColour;

out vec4 fragColour;

#pragma tq append("text_glyph.glsl")

void main() {
    vec4 colour = texture(image, imageCoord) * tintColour;
    fragColour = finishColour(colour.rgb, colour.a);
    if (fragColour.a <= 0.0)
        discard;
}
