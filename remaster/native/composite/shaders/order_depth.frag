#version 450
#extension GL_EXT_samplerless_texture_functions : require
// The native 3D's order (bucket + 1, 0 where none) as the 2D layer's depth
// target: order / 2^24, exact for every bucket below 2^24, or 1 where no
// native polygon stands. A layer primitive of bucket b has depth
// (b + 1) / 2^24 and passes a less-than test exactly where it is drawn.
layout(set = 0, binding = 0) uniform texture2D order;
void main() {
  float o = texelFetch(order, ivec2(gl_FragCoord.xy), 0).r;
  gl_FragDepth = o > 0.5 ? o * (1.0 / 16777216.0) : 1.0;
}
