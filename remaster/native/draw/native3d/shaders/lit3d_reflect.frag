#version 450
#extension GL_EXT_samplerless_texture_functions : require
#extension GL_GOOGLE_include_directive : require
// The mirrored pass: the scene under the water's plane's mirror shaded as
// the lit look shades it, in linear light, for the water to reflect.
#define REFLECT
#include "lit3d_body.glsl"
