#version 450
// The native 3D's corners arrive projected: position in normalised device
// coordinates with its depth, texel coordinates in the atlas, colour and
// flags, and the polygon's ordering-table bucket.
layout(location = 0) in vec3 pos;
layout(location = 1) in vec2 uv;
layout(location = 2) in uvec4 rgbf;
layout(location = 3) in float bucket;
layout(location = 0) out vec2 out_uv;
layout(location = 1) out vec3 out_colour;
layout(location = 2) flat out uint out_flags;
layout(location = 3) flat out float out_bucket;
void main() {
  gl_Position = vec4(pos, 1.0);
  out_uv = uv;
  out_colour = vec3(rgbf.xyz);
  out_flags = rgbf.w;
  out_bucket = bucket;
}
