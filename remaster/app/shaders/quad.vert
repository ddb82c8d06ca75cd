#version 450
// A quad's vertex: clip-space position and texture coordinate; all placement
// lives in the vertices.
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 coordinate;
layout(location = 0) out vec2 out_coordinate;
void main() {
  gl_Position = vec4(position, 0.0, 1.0);
  out_coordinate = coordinate;
}
