// The `Light` uniform (752 bytes) as the lit and shadow shaders read it.
layout(set = 1, binding = 0, std140) uniform Light {
  vec4 sun_dir;
  vec4 sun;
  vec4 sky;
  vec4 ground;
  vec4 params;  // baked strength, de-light, exposure, lamp count
  vec4 eye;
  mat4 shadow;
  vec4 shadow_params;  // texel size, shadows on, 1 / 2048, debug view
  vec4 points[32];     // per lamp: (position, reach), (colour, inner radius)
  vec4 fog;
  vec4 water;  // clock, water on
  vec4 fill_dir;
  vec4 fill;
} L;
