#version 450 core
// The target marker's frame: blue for side 1 ("playerID" 0), red for side 2; dim while the
// skill cannot be cast ("enabled" 0); brighter towards its outer edge.

uniform float enabled = 1.0;
uniform float playerID = 0.0;
uniform float xboxLayout = -1.0;

in float inner;
in vec2 corner;

out vec4 fragColour;

void main() {
    vec3 colour = playerID < 0.5 ? vec3(0.3, 0.6, 1.0) : vec3(1.0, 0.35, 0.25);
    if (enabled < 0.5)
        colour *= 0.45;
    // A pad's selection: the frame is drawn brighter.
    if (xboxLayout >= 0.0)
        colour = mix(colour, vec3(1.0), 0.3);
    fragColour = vec4(colour * (1.0 - 0.4 * inner), 0.9);
}
