// The lit look's fragment stage, shared by the lit pass and (with REFLECT
// defined) the mirrored pass, which shades the scene the same way, as the
// real eye sees it, and keeps it in linear light.
layout(set = 0, binding = 0) uniform texture2D atlas;
#include "light.glsl"
layout(set = 1, binding = 1) uniform texture2D shadow_map;
layout(set = 1, binding = 2) uniform samplerShadow shadow_cmp;
layout(set = 1, binding = 3) uniform texture2D ripples;
layout(set = 1, binding = 4) uniform sampler ripple_sampler;
layout(set = 1, binding = 5, std140) uniform Mirror {
  mat4 clip;
  vec4 plane;  // level, reflection drawn, 1 / W, 1 / H
  vec4 shore;  // shore effects on
} M;
layout(set = 1, binding = 6, std430) readonly buffer Shores { vec4 stretches[]; } S;
#ifndef REFLECT
layout(set = 2, binding = 0) uniform texture2D reflection;
layout(set = 2, binding = 1) uniform sampler reflection_sampler;
#endif
layout(location = 0) noperspective in vec2 uv;
layout(location = 1) noperspective in vec3 rgb;
layout(location = 2) noperspective in vec3 world;
layout(location = 3) noperspective in vec3 normal;
layout(location = 5) flat in uint flags;
layout(location = 6) flat in float bucket;
layout(location = 7) flat in float fog;
layout(location = 8) flat in float water;
layout(location = 9) flat in uint shore_slot;
layout(location = 0) out vec4 out_colour;
#ifndef REFLECT
layout(location = 1) out vec4 out_mask;
layout(location = 2) out vec4 out_order;
#endif

const float DISTORT = 0.06;
const float SHALLOW = 220.0;
const float FOAM = 34.0;
const vec3 SHALLOW_TINT = vec3(1.1, 1.8, 1.3);
const float CAUSTIC_LIGHT = 0.3;
const float FOAM_ALBEDO = 0.75;
const float SHORE_MAX = 1024.0;

vec4 ripple(vec2 at, vec2 gx, vec2 gy) { return textureGrad(sampler2D(ripples, ripple_sampler), at, gx, gy); }

float stretch_distance(vec2 p, vec4 s) {
  vec2 d = s.zw - s.xy;
  vec2 e = p - s.xy;
  float len = dot(d, d);
  float t = len > 0.0 ? clamp(dot(e, d) / max(len, 1e-6), 0.0, 1.0) : 0.0;
  return length(e - t * d);
}

// The nearest of the slot's three stretches, at most SHORE_MAX away.
float shore_distance(vec2 p) {
  float d = SHORE_MAX;
  uint first = 3u * shore_slot;
  for (uint i = 0u; i < 3u; ++i) {
    if (first + i < uint(S.stretches.length())) d = min(d, stretch_distance(p, S.stretches[first + i]));
  }
  return min(d, SHORE_MAX);
}

vec3 aces(vec3 x) { return clamp(x * (2.51 * x + 0.03) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0); }

// The curve's inverse below white (y capped at 0.999).
vec3 aces_inverse(vec3 c) {
  vec3 y = min(c, vec3(0.999));
  return (-0.59 * y + 0.03 - sqrt(max(-1.0127 * y * y + 1.3702 * y + 0.0009, 0.0))) / (2.0 * (2.43 * y - 2.51));
}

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
#ifdef REFLECT
  // Nothing from below the water's plane (y points down).
  if (world.y > M.plane.x + 1.0) discard;
#endif
  vec2 dx = dFdx(world.xz);
  vec2 dy = dFdy(world.xz);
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
#ifdef REFLECT
  // The mirrored scene in linear light, fogged as the lit pass fogs it.
  if (fog > 0.0) {
    float exposure = max(L.params.z, 1e-6);
    vec3 toned = pow(aces(linear * exposure), vec3(1.0 / 2.2));
    vec3 mist = L.fog.rgb;
    if (textured) mist = raw ? toned : min(tex * L.fog.rgb * 255.0 / 128.0, vec3(1.0));
    linear = aces_inverse(pow(mix(toned, mist, fog), vec3(2.2))) / exposure;
  }
  out_colour = vec4(linear, 1.0);
}
#else

  bool is_water = water > 0.5 && L.water.y > 0.5;
  bool shore_on = M.shore.x > 0.5;
  vec2 p = world.xz;
  float dist = water > 0.5 ? shore_distance(p) : SHORE_MAX;
  float shallows = 0.0, caustics = 0.0, foam = 0.0, mirror_fresnel = 0.0;
  vec4 m = vec4(0.0);
  bool mirrored = water > 1.5 && M.plane.y > 0.5;
  if (is_water) {
    float clock = L.water.x;
    const float size[4] = float[](900.0, 420.0, 170.0, 70.0);
    const vec2 turn[4] = vec2[](vec2(1.0, 0.0), vec2(0.80, 0.60), vec2(-0.37, 0.93), vec2(-0.91, -0.42));
    const vec2 drift[4] = vec2[](vec2(0.020, 0.008), vec2(-0.030, 0.021), vec2(0.050, -0.031), vec2(-0.071, -0.052));
    const float strength[4] = float[](0.06, 0.08, 0.07, 0.05);
    const float weight[4] = float[](0.4, 0.3, 0.2, 0.1);
    vec3 d = vec3(0.0);
    for (int k = 0; k < 4; ++k) {
      mat2 r = mat2(turn[k].x, turn[k].y, -turn[k].y, turn[k].x);
      vec4 t = ripple((r * p) / size[k] + drift[k] * clock, (r * dx) / size[k], (r * dy) / size[k]);
      d += vec3(transpose(r) * (t.xy * 2.0 - 1.0) * strength[k], (t.z * 2.0 - 1.0) * weight[k]);
    }
    vec3 wn = normalize(vec3(-d.x, -1.0, -d.y));
    vec3 base = linear;
    shallows = shore_on ? 1.0 - smoothstep(0.0, SHALLOW, dist) : 0.0;
    if (shallows > 0.0) {
      vec2 q = p + wn.xz * 40.0;
      float a = ripple(q / 330.0 + vec2(0.021, 0.013) * clock, dx / 330.0, dy / 330.0).a;
      mat2 rc = mat2(0.8, 0.6, -0.6, 0.8);
      float b = ripple((rc * q) / 250.0 + vec2(-0.017, 0.024) * clock, (rc * dx) / 250.0, (rc * dy) / 250.0).a;
      float foot = max(length(dx), length(dy));
      caustics = pow(max(a, b), 1.5) * (1.0 - smoothstep(6.0, 30.0, foot));
      base = mix(base, base * SHALLOW_TINT, 0.75 * shallows);
      base += L.sun.rgb * caustics * shallows * shallows * vis * CAUSTIC_LIGHT;
    }
    vec3 v = normalize(L.eye.xyz - world);
    float cos_v = clamp(dot(wn, v), 0.0, 1.0);
    float fresnel = min(0.04 + 0.96 * pow(1.0 - cos_v, 5.0), 0.55);
    vec3 rr = reflect(-v, wn);
    float up_r = clamp(-rr.y, 0.0, 1.0);
    float peak = max(max(base.r, base.g), max(base.b, 0.0001));
    vec3 horizon = max(min(base * 1.4, base / peak * 0.9), base);
    if (any(greaterThan(L.fog.rgb, vec3(0.0)))) horizon = mix(horizon, pow(L.fog.rgb, vec3(2.2)), 0.25);
    vec3 sky = mix(horizon, base, sqrt(up_r));
    float level = max(L.sun_dir.y, 0.0);
    vec3 shaded = base * clamp(1.0 + (max(dot(wn, -L.sun_dir.xyz), 0.0) - level), 0.75, 1.2) * (1.0 + 0.15 * d.z);
    vec3 hv = normalize(-L.sun_dir.xyz + v);
    float glint = pow(max(dot(wn, hv), 0.0), 3000.0) * 0.5;
    vec3 surface = mix(shaded, sky, fresnel);
    if (mirrored) {
      m = textureLod(sampler2D(reflection, reflection_sampler), gl_FragCoord.xy * M.plane.zw + wn.xz * DISTORT, 0.0);
      mirror_fresnel = min(0.15 + 0.85 * pow(1.0 - cos_v, 5.0), 0.6);
      surface = mix(surface, m.rgb, mirror_fresnel * m.a);
    }
    linear = surface + L.sun.rgb * glint * vis;
    if (shore_on) {
      float swell = ripple(p / 280.0 + vec2(-0.04, 0.06) * clock, dx / 280.0, dy / 280.0).b;
      float lap = sin(1.7 * clock + dot(p, vec2(0.013, 0.009)));
      float edge = FOAM * clamp(0.55 + 0.35 * lap + 0.3 * d.z + 0.6 * swell, 0.2, 1.6);
      float line = 1.0 - smoothstep(edge * 0.5, edge, dist);
      foam = line * smoothstep(0.2, 0.45, swell) * 0.9;
    }
    if (foam > 0.0) linear = mix(linear, (L.sky.rgb + L.sun.rgb * level * vis) * FOAM_ALBEDO, foam);
  }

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
  } else if (view >= 6 && view <= 8) {
    c = vec3(0.0);
    if (is_water && mirrored) {
      if (view == 6) c = vec3(m.a);
      if (view == 7) c = pow(aces(m.rgb * L.params.z), vec3(1.0 / 2.2));
      if (view == 8) c = vec3(mirror_fresnel);
    }
  } else if (view >= 9 && view <= 11) {
    c = vec3(0.0);
    if (water > 0.5) {
      if (view == 9) c = vec3(1.0 - min(dist / 512.0, 1.0));
      if (view == 10) c = vec3(foam);
      if (view == 11) c = vec3(caustics * shallows * shallows);
    }
  }
  out_colour = vec4(c, 1.0);
  out_mask = vec4(1.0, 0.0, 0.0, 1.0);
  out_order = vec4(bucket + 1.0, 0.0, 0.0, 0.0);
}
#endif
