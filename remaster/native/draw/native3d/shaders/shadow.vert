#version 450
#extension GL_GOOGLE_include_directive : require
// A shadow caster's corner in the main light's clip space: the draw's
// matrix to world space, then the light's.
#include "light.glsl"
layout(set = 2, binding = 0, std140) uniform Draw { mat4 to_world; } M;
layout(location = 0) in vec3 world;
layout(location = 1) in vec2 uv;
layout(location = 2) in uint flags;
layout(location = 0) out vec2 out_uv;
layout(location = 1) flat out uint out_flags;
void main() {
  gl_Position = L.shadow * (M.to_world * vec4(world, 1.0));
  out_uv = uv;
  out_flags = flags;
}
