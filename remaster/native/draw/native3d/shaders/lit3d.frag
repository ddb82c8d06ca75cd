#version 450
#extension GL_EXT_samplerless_texture_functions : require
#extension GL_GOOGLE_include_directive : require
// The lit look: the texel is the albedo and the baked vertex colour a
// darkening that a real shadow partly lifts; lit in linear light by the
// hemisphere ambient, the shadowed main light, the fill and up to 16 lamps,
// brought back through the ACES curve and a 2.2 gamma, then the game's
// depth fog. Outputs as the original look: colour, coverage, bucket + 1.
// The light group's ripples, mirror and shores (bindings 3 to 6) and the
// mirrored group are the water's, which this shading leaves unshaded.
layout(set = 0, binding = 0) uniform texture2D atlas;
#include "light.glsl"
layout(set = 1, binding = 1) uniform texture2D shadow_map;
layout(set = 1, binding = 2) uniform samplerShadow shadow_cmp;
layout(location = 0) noperspective in vec2 uv;
layout(location = 1) noperspective in vec3 rgb;
layout(location = 2) noperspective in vec3 world;
layout(location = 3) noperspective in vec3 normal;
layout(location = 5) flat in uint flags;
layout(location = 6) flat in float bucket;
layout(location = 7) flat in float fog;
layout(location = 8) flat in float water;
layout(location = 0) out vec4 out_colour;
layout(location = 1) out vec4 out_mask;
layout(location = 2) out vec4 out_order;

vec3 aces(vec3 x) { return clamp(x * (2.51 * x + 0.03) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0); }

float shadow_depth(vec2 at) {
  ivec2 size = textureSize(shadow_map, 0);
  return texelFetch(shadow_map, clamp(ivec2(at * vec2(size)), ivec2(0), size - ivec2(1)), 0).r;
}

float visibility(vec3 w, vec3 n) {
  if (L.shadow_params.y < 0.5) return 1.0;
  vec4 p = L.shadow * vec4(w + n * 1.5 * L.shadow_params.x, 1.0);
  vec2 at = vec2(p.x * 0.5 + 0.5, 0.5 - p.y * 0.5);
  if (any(lessThan(at, vec2(0.0))) || any(greaterThan(at, vec2(1.0))) || p.z > 1.0) return 1.0;
  float t = L.shadow_params.z * 0.5;
  float ref = p.z - 0.0005;
  float sum = 0.0;
  sum += texture(sampler2DShadow(shadow_map, shadow_cmp), vec3(at + vec2(-t, -t), ref));
  sum += texture(sampler2DShadow(shadow_map, shadow_cmp), vec3(at + vec2(t, -t), ref));
  sum += texture(sampler2DShadow(shadow_map, shadow_cmp), vec3(at + vec2(-t, t), ref));
  sum += texture(sampler2DShadow(shadow_map, shadow_cmp), vec3(at + vec2(t, t), ref));
  return sum * 0.25;
}

void main() {
  vec3 tex;
  vec3 baked;
  bool textured = (flags & 1u) != 0u;
  bool raw = (flags & 4u) != 0u;
  if (textured) {
    ivec2 size = textureSize(atlas, 0);
    vec4 texel = texelFetch(atlas, clamp(ivec2(floor(uv)), ivec2(0), size - ivec2(1)), 0);
    if (texel.a == 0.0) discard;
    tex = texel.rgb;
    baked = raw ? vec3(1.0) : rgb / 128.0;
  } else {
    tex = rgb / 255.0;
    baked = vec3(1.0);
  }
  vec3 n = normalize(normal);
  if (dot(n, L.eye.xyz - world) < 0.0) n = -n;
  float vis = visibility(world, n);
  float lambert = max(dot(n, -L.sun_dir.xyz), 0.0);
  vec3 lifted = mix(baked, max(baked, vec3(1.0)), L.params.y * (1.0 - vis * step(0.05, lambert)));
  vec3 b = mix(vec3(1.0), lifted, L.params.x);
  vec3 albedo = pow(min(tex * b, vec3(1.0)), vec3(2.2));
  float up = clamp(-n.y * 0.5 + 0.5, 0.0, 1.0);
  vec3 lamps = vec3(0.0);
  int count = int(L.params.w);
  for (int k = 0; k < count && k < 16; ++k) {
    vec4 pr = L.points[2 * k];
    vec4 ci = L.points[2 * k + 1];
    vec3 d = pr.xyz - world;
    float dist = length(d);
    float reach = pr.w;
    if (dist >= reach) continue;
    float falloff;
    float facing;
    if (ci.w > 0.0) {
      float r = ci.w;
      falloff = 1.0 - clamp((dist * dist - r * r) / max(reach * reach - r * r, 1.0), 0.0, 1.0);
      facing = 1.0;
    } else {
      float x = dist / reach;
      float window = (1.0 - x * x) * (1.0 - x * x);
      falloff = window / (1.0 + dist * dist / (0.08 * reach * reach));
      facing = 0.35 + 0.65 * max(dot(n, d / max(dist, 0.001)), 0.0);
    }
    lamps += ci.rgb * falloff * facing;
  }
  vec3 light = mix(L.ground.rgb, L.sky.rgb, up) + L.sun.rgb * lambert * vis +
               L.fill.rgb * max(dot(n, -L.fill_dir.xyz), 0.0) + lamps;
  vec3 linear = albedo * light;

  vec3 c = pow(aces(linear * L.params.z), vec3(1.0 / 2.2));
  vec3 haze = L.fog.rgb;
  if (textured) haze = raw ? c : min(tex * L.fog.rgb * 255.0 / 128.0, vec3(1.0));
  c = mix(c, haze, fog);

  int view = int(L.shadow_params.w);
  if (view == 1) {
    c = vec3(vis * lambert);
  } else if (view == 2) {
    c = n * 0.5 + 0.5;
  } else if (view == 3) {
    vec4 p = L.shadow * vec4(world, 1.0);
    float d = shadow_depth(vec2(p.x * 0.5 + 0.5, 0.5 - p.y * 0.5));
    c = vec3(fract(20.0 * p.z), fract(20.0 * d), p.z > d + 0.001 ? 1.0 : 0.0);
  } else if (view == 4) {
    c = min(lamps, vec3(1.0));
  } else if (view == 5) {
    c = water > 0.5 ? vec3(1.0) : vec3(0.0);
  }
  out_colour = vec4(c, 1.0);
  out_mask = vec4(1.0, 0.0, 0.0, 1.0);
  out_order = vec4(bucket + 1.0, 0.0, 0.0, 0.0);
}
