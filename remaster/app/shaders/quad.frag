#version 450
// The quad's texture sampled at the coordinate.
layout(set = 0, binding = 0) uniform texture2D picture;
layout(set = 0, binding = 1) uniform sampler picture_sampler;
layout(location = 0) in vec2 coordinate;
layout(location = 0) out vec4 colour;
void main() {
  colour = texture(sampler2D(picture, picture_sampler), coordinate);
}
