#version 450
// The font atlas's texel tinted by the vertex colour.
layout(set = 0, binding = 0) uniform texture2D atlas;
layout(set = 0, binding = 1) uniform sampler atlas_sampler;
layout(location = 0) in vec2 coordinate;
layout(location = 1) in vec4 colour;
layout(location = 0) out vec4 out_colour;
void main() {
  out_colour = colour * texture(sampler2D(atlas, atlas_sampler), coordinate);
}
