#version 450 core
// Text in one pass: the glyph's fill in the text colour.

uniform sampler2D glyphPage;
uniform float transparency;
uniform vec3 HueSatLight;

in vec3 glyphCoord;
flat in uint glyphChannel;
in vec4 fillColour;
in vec4 edgeColour;

out vec4 fragColour;

#pragma tq append("text_glyph.glsl")

void main() {
    float fill = glyphFill(texture(glyphPage, glyphCoord.xy), glyphChannel);
    fragColour = finishColour(fillColour.rgb, fillColour.a * fill);
    if (fragColour.a <= 0.0)
        discard;
}
