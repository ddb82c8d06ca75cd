#version 450
// The lit look's depth pre-pass: the same projected position as the
// shading pass, passed through unchanged, and what the cut-out test needs.
layout(location = 0) in vec3 pos;
layout(location = 1) in vec2 uv;
layout(location = 2) in uvec4 rgbf;
layout(location = 0) out vec2 out_uv;
layout(location = 1) flat out uint out_flags;
void main() {
  gl_Position = vec4(pos, 1.0);
  out_uv = uv;
  out_flags = rgbf.w;
}
