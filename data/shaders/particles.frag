#version 450 core
// A particle's sprite: the layer its id names (the last layer past the end), faded by its age.

uniform sampler2DArray sprites;

flat in float layer;
in float opacity;

out vec4 fragColour;

void main() {
    float last = float(textureSize(sprites, 0).z - 1);
    // The point's coordinates run down from its top; the images' rows run up from their bottom.
    vec2 spot = vec2(gl_PointCoord.x, 1.0 - gl_PointCoord.y);
    vec4 texel = texture(sprites, vec3(spot, clamp(floor(layer + 0.5), 0.0, last)));
    fragColour = vec4(texel.rgb, texel.a * opacity);
    if (fragColour.a <= 0.0)
        discard;
}
