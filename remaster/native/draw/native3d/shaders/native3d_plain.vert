#version 450
// The native 3D's untextured corners: as the textured shader places and
// colours them, without the texel coordinates and flags.
layout(location = 0) in vec3 pos;
layout(location = 2) in uvec4 rgbf;
layout(location = 3) in float bucket;
layout(location = 0) out vec3 out_colour;
layout(location = 1) flat out float out_bucket;
void main() {
  gl_Position = vec4(pos, 1.0);
  out_colour = vec3(rgbf.xyz);
  out_bucket = bucket;
}
