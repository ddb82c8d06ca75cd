#version 450
#extension GL_EXT_samplerless_texture_functions : require
// The background, written over every pixel of the colour, mask and order
// targets (the mask and order 0; the depth is the cover's 1.0): the clear
// colour when `clears` is 1, else target pixel (x, y) (from the top left)
// shows display pixel ((x - left) / k, y / k), black left of the picture
// and right of it.
layout(set = 0, binding = 0) uniform texture2D picture;
layout(push_constant) uniform Scale {
  uint scale;
  uint left;
  uint clears;
  uint unused;
  vec4 colour;
} u;
layout(location = 0) out vec4 out_colour;
layout(location = 1) out vec4 out_mask;
layout(location = 2) out vec4 out_order;
void main() {
  out_mask = vec4(0.0);
  out_order = vec4(0.0);
  if (u.clears != 0u) {
    out_colour = u.colour;
    return;
  }
  int k = int(max(u.scale, 1u));
  ivec2 size = textureSize(picture, 0);
  int x = int(floor(gl_FragCoord.x));
  int y = int(floor(gl_FragCoord.y));
  int left = int(u.left);
  // Whole divisions through floats (exact at these sizes): a CPU device has
  // no vector integer divider.
  float inv = 1.0 / float(k);
  int column = int(floor((float(max(x - left, 0)) + 0.5) * inv));
  int row = int(floor((float(y) + 0.5) * inv));
  if (x < left || column >= size.x) {
    out_colour = vec4(0.0, 0.0, 0.0, 1.0);
    return;
  }
  out_colour = texelFetch(picture, ivec2(column, min(row, size.y - 1)), 0);
}
