#version 450
// The native 3D's untextured polygons: colour / 255, native coverage in the
// mask's red and the bucket + 1 in the order target, as the textured
// shader writes them; nothing is discarded, so the depth test can run first.
layout(location = 0) in vec3 colour;
layout(location = 1) flat in float bucket;
layout(location = 0) out vec4 out_colour;
layout(location = 1) out vec4 out_mask;
layout(location = 2) out vec4 out_order;
void main() {
  out_colour = vec4(colour / 255.0, 1.0);
  out_mask = vec4(1.0, 0.0, 0.0, 1.0);
  out_order = vec4(bucket + 1.0, 0.0, 0.0, 0.0);
}
