#version 450
// The lit look's corners: the native 3D's projected position (passed
// through unchanged, so the depth pre-pass and the shading pass give the
// same depths), its texel coordinates and colour, and the world position,
// normal, fog, water and shore slot the shading needs, interpolated in
// screen space.
layout(location = 0) in vec3 pos;
layout(location = 1) in vec2 uv;
layout(location = 2) in uvec4 rgbf;
layout(location = 3) in float bucket;
layout(location = 4) in vec3 world;
layout(location = 5) in vec3 normal;
layout(location = 6) in vec3 extra;  // fog, water, shore distance
layout(location = 7) in uint shore_slot;
layout(location = 0) noperspective out vec2 out_uv;
layout(location = 1) noperspective out vec3 out_rgb;
layout(location = 2) noperspective out vec3 out_world;
layout(location = 3) noperspective out vec3 out_normal;
layout(location = 5) flat out uint out_flags;
layout(location = 6) flat out float out_bucket;
layout(location = 7) flat out float out_fog;
layout(location = 8) flat out float out_water;
layout(location = 9) flat out uint out_shore_slot;
void main() {
  gl_Position = vec4(pos, 1.0);
  out_uv = uv;
  out_rgb = vec3(rgbf.xyz);
  out_world = world;
  out_normal = normal;
  out_flags = rgbf.w;
  out_bucket = bucket;
  out_fog = extra.x;
  out_water = extra.y;
  out_shore_slot = shore_slot;
}
