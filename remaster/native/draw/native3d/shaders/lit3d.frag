#version 450
#extension GL_EXT_samplerless_texture_functions : require
#extension GL_GOOGLE_include_directive : require
// The lit look: the texel is the albedo and the baked vertex colour a
// darkening that a real shadow partly lifts; lit in linear light by the
// hemisphere ambient, the shadowed main light, the fill and up to 16 lamps,
// brought back through the ACES curve and a 2.2 gamma, then the game's
// depth fog. Outputs as the original look: colour, coverage, bucket + 1.
// Water is shaded as water: four drifting layers of the ripple map give its
// normal; its own colour lit as land, tinted and lit by caustics in the
// shallows, reflects a sky made of that colour lightened toward the
// horizon (or the mirrored scene where one was drawn), glints in the sun
// and breaks into foam along its shore.
#include "lit3d_body.glsl"
