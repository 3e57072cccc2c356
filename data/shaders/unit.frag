#version 450 core
// A swatch of the palette layer of the unit's skin ("skinID"). Swatches without alpha are the
// trim, drawn in the side's colour ("side" 1 or 2). A faded unit ("fade" 1) turns grey and dim, a
// ghost ("ghostAlpha") lets the ground through, and a Tempest ready to strike ("nukeReady" 1)
// flickers white.

uniform sampler2DArray skins;
uniform float skinID;
uniform float side;
uniform float fade;
uniform float ghostAlpha;
uniform float nukeReady;

in vec2 swatch;
in float pulse;

out vec4 fragColour;

const vec3 kSideColours[2] = vec3[2](vec3(0.25, 0.85, 0.30), vec3(0.85, 0.25, 0.80));

void main() {
    float last = float(textureSize(skins, 0).z - 1);
    vec4 texel = texture(skins, vec3(swatch, clamp(floor(skinID + 0.5), 0.0, last)));
    vec3 colour = texel.a < 0.5 ? kSideColours[side > 1.5 ? 1 : 0] : texel.rgb;
    float grey = dot(colour, vec3(0.3, 0.59, 0.11));
    colour = mix(colour, vec3(grey * 0.7), clamp(fade, 0.0, 1.0));
    colour = mix(colour, vec3(1.0, 1.0, 0.9), clamp(nukeReady, 0.0, 1.0) * pulse * 0.6);
    fragColour = vec4(colour, 1.0 - clamp(ghostAlpha, 0.0, 1.0));
}
