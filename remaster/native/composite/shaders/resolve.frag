#version 450
#extension GL_EXT_samplerless_texture_functions : require
// The composed colour into the picture: where only the 2D layer drew, each
// channel goes to the console's 15-bit colour; where both layers drew, a
// channel below 8 becomes 0; elsewhere unchanged. Alpha 1.
layout(set = 0, binding = 0) uniform texture2D colour;
layout(set = 0, binding = 1) uniform texture2D mask;
layout(location = 0) out vec4 out_colour;
void main() {
  ivec2 at = ivec2(gl_FragCoord.xy);
  vec3 c8 = floor(texelFetch(colour, at, 0).rgb * 255.0 + 0.5);
  vec2 m = texelFetch(mask, at, 0).rg;
  vec3 result = c8;
  if (m.r < 0.5 && m.g > 0.5) {
    vec3 c5 = floor(c8 / 8.0);
    result = c5 * 8.0 + floor(c5 / 4.0);
  } else if (m.r > 0.5 && m.g > 0.5) {
    result = mix(c8, vec3(0.0), lessThan(c8, vec3(8.0)));
  }
  out_colour = vec4(result / 255.0, 1.0);
}
