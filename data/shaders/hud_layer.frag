#version 450 core
// A HUD icon: layer "texID" of the atlas, mirrored across with its sweep when "xmirror" is 1. The
// share "radial" of the icon still to wait for is darkened as a sweep clockwise from the top; above
// the charge "progress" (0 at the bottom, 1 at the top) the icon is greyed. Tint, "HueSatLight"
// and "transparency" as the interface's pictures. The per-picture values come from hud.vert.

uniform sampler2DArray atlas;
uniform float transparency;
uniform vec3 HueSatLight;

in vec2 imageCoord;
flat in float layer;
flat in float sweep;
flat in float charge;
flat in vec4 tintColour;

out vec4 fragColour;

#pragma tq append("text_glyph.glsl")

const float kTurn = 6.28318530718;

void main() {
    vec2 uv = imageCoord;
    vec4 colour = texture(atlas, vec3(uv, layer)) * tintColour;
    vec2 fromMiddle = uv - vec2(0.5);
    float turned = fract(atan(fromMiddle.x, fromMiddle.y) / kTurn + 1.0);
    if (turned < sweep)
        colour.rgb *= 0.3;
    if (uv.y > charge)
        colour.rgb = vec3(dot(colour.rgb, vec3(0.3, 0.59, 0.11))) * 0.6;
    fragColour = finishColour(colour.rgb, colour.a);
    if (fragColour.a <= 0.0)
        discard;
}
