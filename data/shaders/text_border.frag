#version 450 core
// Text in two passes: pass 1 the glyph grown by its outline in the border colour, pass 2 the
// fill in the text colour over it.

uniform sampler2D glyphPage;
uniform float transparency;
uniform vec3 HueSatLight;
uniform int borderFlag;

in vec3 glyphCoord;
flat in uint glyphChannel;
in vec4 fillColour;
in vec4 edgeColour;

out vec4 fragColour;

#pragma tq append("text_glyph.glsl")

void main() {
    vec4 texel = texture(glyphPage, glyphCoord.xy);
    if (borderFlag == 1)
        fragColour = finishColour(edgeColour.rgb, edgeColour.a * glyphEdge(texel, glyphChannel));
    else
        fragColour = finishColour(fillColour.rgb, fillColour.a * glyphFill(texel, glyphChannel));
    if (fragColour.a <= 0.0)
        discard;
}
