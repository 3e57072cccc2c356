#version 450 core
#pragma TQ defines("x")
#pragma once
uniform vec3 tint; // c
uniform sampler2D s;
void main() {}
