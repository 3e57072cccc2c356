#version 450 core
// A HUD picture: the image times a tint, mirrored across when "xmirror" is 1, with
// "HueSatLight" and "transparency" as the interface's pictures.

uniform sampler2D image;
uniform vec4 tint = vec4(1.0);
uniform float xmirror = 0.0;
uniform float transparency;
uniform vec3 HueSatLight;

in float across;
in vec2 imageCoord;

out vec4 fragColour;

#pragma tq append("text_glyph.glsl")

void main() {
    vec2 uv = imageCoord;
    if (xmirror > 0.5)
        uv.x = 1.0 - uv.x;
    vec4 colour = texture(image, uv) * tint;
    fragColour = finishColour(colour.rgb, colour.a);
    if (fragColour.a <= 0.0)
        discard;
}
