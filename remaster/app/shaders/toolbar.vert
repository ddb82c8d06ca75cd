#version 450
// A toolbar vertex: clip-space position, atlas coordinate and colour.
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 coordinate;
layout(location = 2) in vec4 colour;
layout(location = 0) out vec2 out_coordinate;
layout(location = 1) out vec4 out_colour;
void main() {
  gl_Position = vec4(position, 0.0, 1.0);
  out_coordinate = coordinate;
  out_colour = colour;
}
