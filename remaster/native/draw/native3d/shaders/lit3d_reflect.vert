#version 450
// The mirrored pass's corners: the world position seen through the water's
// plane (the `Mirror` uniform's matrix); water itself is placed outside the
// clip volume, so it is not in its own reflection. The other outputs are
// the lit look's that the mirrored shading reads.
layout(set = 1, binding = 5, std140) uniform Mirror {
  mat4 clip;
  vec4 plane;
  vec4 shore;
} M;
layout(location = 1) in vec2 uv;
layout(location = 2) in uvec4 rgbf;
layout(location = 4) in vec3 world;
layout(location = 5) in vec3 normal;
layout(location = 6) in vec3 extra;  // fog, water, shore distance
layout(location = 0) noperspective out vec2 out_uv;
layout(location = 1) noperspective out vec3 out_rgb;
layout(location = 2) noperspective out vec3 out_world;
layout(location = 3) noperspective out vec3 out_normal;
layout(location = 5) flat out uint out_flags;
layout(location = 7) flat out float out_fog;
void main() {
  gl_Position = extra.y > 0.5 ? vec4(2.0, 2.0, 2.0, 1.0) : M.clip * vec4(world, 1.0);
  out_uv = uv;
  out_rgb = vec3(rgbf.xyz);
  out_world = world;
  out_normal = normal;
  out_flags = rgbf.w;
  out_fog = extra.x;
}
