#version 450
#extension GL_EXT_samplerless_texture_functions : require
// The game's own colours: a textured corner (flag bit 0) reads the atlas
// texel at floor(uv), clamped to the atlas; alpha 0 draws nothing; a raw
// texture (bit 2) shows the texel unchanged, otherwise texel x colour / 128
// (128 neutral), at most 1. Untextured: colour / 255. The mask's red marks
// native coverage; the order target holds the bucket + 1.
layout(set = 0, binding = 0) uniform texture2D atlas;
layout(location = 0) in vec2 uv;
layout(location = 1) in vec3 colour;
layout(location = 2) flat in uint flags;
layout(location = 3) flat in float bucket;
layout(location = 0) out vec4 out_colour;
layout(location = 1) out vec4 out_mask;
layout(location = 2) out vec4 out_order;
void main() {
  vec3 c;
  if ((flags & 1u) != 0u) {
    ivec2 size = textureSize(atlas, 0);
    ivec2 at = clamp(ivec2(floor(uv)), ivec2(0), size - ivec2(1));
    vec4 texel = texelFetch(atlas, at, 0);
    if (texel.a == 0.0) discard;
    c = (flags & 4u) != 0u ? texel.rgb : min(texel.rgb * colour / 128.0, vec3(1.0));
  } else {
    c = colour / 255.0;
  }
  out_colour = vec4(c, 1.0);
  out_mask = vec4(1.0, 0.0, 0.0, 1.0);
  out_order = vec4(bucket + 1.0, 0.0, 0.0, 0.0);
}
