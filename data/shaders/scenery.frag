#version 450 core
// A scenery picture shifted by "HueSatLight" (the area's tint of its group); what is all but
// transparent is left out, so cut-out props keep their shapes in the depth buffer.

layout(binding = 0) uniform sampler2D picture;
uniform float transparency;
uniform vec3 HueSatLight;

in vec2 spot;

out vec4 fragColour;

#pragma tq append("text_glyph.glsl")

void main() {
    vec4 colour = texture(picture, spot);
    if (colour.a < 0.02)
        discard;
    fragColour = finishColour(colour.rgb, colour.a);
}
