#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Depth only; cut-out texels cast no shadow.
layout(set = 0, binding = 0) uniform texture2D atlas;
layout(location = 0) in vec2 uv;
layout(location = 1) flat in uint flags;
void main() {
  if ((flags & 1u) != 0u) {
    ivec2 size = textureSize(atlas, 0);
    if (texelFetch(atlas, clamp(ivec2(floor(uv)), ivec2(0), size - ivec2(1)), 0).a == 0.0) discard;
  }
}
