#version 450 core
// The stone's two cells mixed by the turn; the cells' own alpha gives the stone its outline.

uniform sampler2D stones;

in vec2 fromSpot;
in vec2 toSpot;
in float blend;

out vec4 fragColour;

void main() {
    vec4 texel = mix(texture(stones, fromSpot), texture(stones, toSpot), clamp(blend, 0.0, 1.0));
    fragColour = texel;
    if (fragColour.a <= 0.0)
        discard;
}
