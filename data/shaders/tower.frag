#version 450 core
// A tower's picture (layer "texSelector" of "pictures") under its marks: layer 0 holds the cracks,
// crack N in red N / 10, shown from damage level N on; layer 1 the window (red) and door (green)
// lit by "lightTopFade" and "lightBtmFade". The level shown fades from "prevdamage" to "damage"
// with "damageFade"; each level also darkens the stone.

uniform sampler2DArray pictures;
uniform sampler2DArray marks;
uniform float texSelector;
uniform float damage;
uniform float prevdamage;
uniform float damageFade;
uniform float lightTopFade;
uniform float lightBtmFade;
uniform vec3 HueSatLight;
uniform float transparency;

in vec2 spot;
in float opacity;

out vec4 fragColour;

#pragma tq append("text_glyph.glsl")

const vec3 kLight = vec3(1.0, 0.82, 0.45);

void main() {
    float last = float(textureSize(pictures, 0).z - 1);
    vec4 texel = texture(pictures, vec3(spot, clamp(floor(texSelector + 0.5), 0.0, last)));
    float level = clamp(mix(prevdamage, damage, clamp(damageFade, 0.0, 1.0)), 0.0, 10.0);
    vec4 crack = texture(marks, vec3(spot, 0.0));
    float crackLevel = floor(crack.r * 10.0 + 0.5);
    float cracked = crack.a > 0.5 && crackLevel >= 1.0 && crackLevel <= level + 0.01 ? 1.0 : 0.0;
    vec3 colour = texel.rgb * (1.0 - 0.05 * level) * (1.0 - 0.8 * cracked);
    vec4 lights = texture(marks, vec3(spot, 1.0));
    float lit = lights.r * clamp(lightTopFade, 0.0, 1.0) + lights.g * clamp(lightBtmFade, 0.0, 1.0);
    colour = mix(colour, kLight, clamp(lit, 0.0, 1.0));
    fragColour = finishColour(colour, texel.a * opacity);
    if (fragColour.a <= 0.0)
        discard;
}
