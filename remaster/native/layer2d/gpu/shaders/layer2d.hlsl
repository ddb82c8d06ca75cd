// The 2D layer: the game's own GPU primitives redrawn at the internal scale
// S over the native 3D, exact at S = 1. Each vertex carries the software
// rasteriser's attribute planes (or a sprite-shaped quad's edge-walk words),
// so a fragment evaluates colour and texture coordinate at its console
// pixel in the rasteriser's integer arithmetic, plus a sub-pixel gradient
// between console pixels at S above 1. Texels are read from the frame's
// VRAM copy (one 16-bit word a texel) through the page, CLUT and window.
// The output goes through the blend encoding, so that the fixed blender of
// each kind's pipeline lands on the rasteriser's 5-bit result.
// One module: vs_main and fs_main; BLEND_KIND is specialization constant 0,
// FRAME_COPIES constant 1, ORDER_TEXTURE constant 2.
[[vk::constant_id(0)]] const uint BLEND_KIND = 0;
// 0 when the frame has neither a frame copy nor a frozen frame: their reads
// leave the shader, since a CPU device runs every branch for every pixel.
[[vk::constant_id(1)]] const uint FRAME_COPIES = 1;
// 1: the native 3D's order is read from its texture for every pixel. 0: it
// stands in a depth target as order / 2^24 (1 where none), and each
// primitive's depth (bucket + 1) / 2^24 passes a less-than test exactly
// where the read would have kept the pixel, before the shader runs.
[[vk::constant_id(2)]] const uint ORDER_TEXTURE = 1;
static const float ORDER_DEPTH_STEP = 1.0 / 16777216.0;

static const uint TEXTURED = 1u << 22;
static const uint RAW_TEXTURE = 1u << 23;
static const uint PIXEL_COLOUR = 1u << 24;
static const uint TEX_OPAQUE_PASS = 1u << 25;
static const uint TEX_SEMI_PASS = 1u << 26;
static const uint DITHER = 1u << 27;
static const uint CORNER_SAMPLED = 1u << 28;
static const uint PLANE_RGB = 1u << 29;
static const uint PLANE_UV = 1u << 30;
static const uint AXIS_UV = 1u << 31;

[[vk::binding(0, 0)]] Texture2D<uint> vram;
[[vk::binding(1, 0)]] cbuffer TexFilter { uint4 u_texfilter; };  // y: the scale
[[vk::binding(2, 0)]] cbuffer View { float4 u_view; };           // origin x, y, width, height (VRAM pixels)
[[vk::binding(3, 0)]] Texture2D<float> u_order;                  // bucket + 1 of the native 3D, 0 where none
[[vk::binding(4, 0)]] Texture2D<float4> copy_tex;
[[vk::binding(5, 0)]] SamplerState copy_sampler;
[[vk::binding(6, 0)]] cbuffer Copy { float4 u_copy; };           // the frame copy's VRAM rectangle; z 0: none
[[vk::binding(7, 0)]] Texture2D<float4> frozen_tex;
[[vk::binding(8, 0)]] cbuffer Frozen { float4 u_frozen; };       // x above 0: a frozen frame; y, z its size

struct VIn {
    [[vk::location(0)]] int2 pos : POS;
    [[vk::location(1)]] float4 colour : COLOUR;
    [[vk::location(2)]] uint2 uv : UV;
    [[vk::location(3)]] uint flags : FLAGS;
    [[vk::location(4)]] uint tex_window : WINDOW;
    [[vk::location(5)]] uint4 planes0 : PLANES0;
    [[vk::location(6)]] uint4 planes1 : PLANES1;
    [[vk::location(7)]] uint4 planes2 : PLANES2;
    [[vk::location(8)]] uint4 planes3 : PLANES3;
    [[vk::location(9)]] float bucket : BUCKET;
    [[vk::location(10)]] float2 fpos : FPOS;
    [[vk::location(11)]] uint frozen : FROZEN;
};

struct VOut {
    float4 position : SV_Position;
    [[vk::location(0)]] float4 colour : COLOUR;
    [[vk::location(1)]] float2 uv : UV;
    [[vk::location(2)]] nointerpolation uint flags : FLAGS;
    [[vk::location(3)]] nointerpolation uint tex_window : WINDOW;
    [[vk::location(4)]] nointerpolation uint4 planes0 : PLANES0;
    [[vk::location(5)]] nointerpolation uint4 planes1 : PLANES1;
    [[vk::location(6)]] nointerpolation uint4 planes2 : PLANES2;
    [[vk::location(7)]] nointerpolation uint4 planes3 : PLANES3;
    [[vk::location(8)]] nointerpolation float bucket : BUCKET;
    [[vk::location(9)]] nointerpolation uint frozen : FROZEN;
};

VOut vs_main(VIn i) {
    VOut o;
    // The rasteriser covers a pixel when its top-left corner lies in the
    // triangle and evaluates there; the host samples pixel centres.
    const float shift = (i.flags & CORNER_SAMPLED) != 0 ? 0.5 : 0.0;
    // fpos is pos but for sub-pixel corners; one that is not a number
    // falls back to the integer position.
    const float2 placed = any(isnan(i.fpos)) || any(isinf(i.fpos)) ? float2(i.pos) : i.fpos;
    const float2 p = placed + shift;
    const float2 clip = ((p - u_view.xy) / u_view.zw) * 2.0 - 1.0;
    o.position = float4(clip.x, -clip.y, (i.bucket + 1.0) * ORDER_DEPTH_STEP, 1.0);
    o.colour = i.colour;
    o.uv = float2(i.uv);
    o.flags = i.flags;
    o.tex_window = i.tex_window;
    o.planes0 = i.planes0;
    o.planes1 = i.planes1;
    o.planes2 = i.planes2;
    o.planes3 = i.planes3;
    o.bucket = i.bucket;
    o.frozen = i.frozen;
    return o;
}

struct FOut {
    [[vk::location(0)]] float4 colour : SV_Target0;
    [[vk::location(1)]] float2 mask : SV_Target1;
};

// The dither matrix, each offset + 4 in a nibble, rows first: no array,
// which some drivers copy for every fragment.
static const uint2 kDitherNibbles = uint2(0x37265140u, 0x26374051u);

// A plane (step x, step y, base) at console pixel (x, y):
// (base + x dadx + y dady) >> 24, wrapping.
uint plane_at(uint3 plane, int2 at) { return (plane.z + plane.x * uint(at.x) + plane.y * uint(at.y)) >> 24; }

// The plane's change over the sub-pixel offset, in channel units.
float plane_step(uint3 plane, float2 sub) {
    const float g = (sub.x * float(int(plane.x)) + sub.y * float(int(plane.y))) / 16777216.0;
    return clamp(g, -128.0, 128.0);
}

// The source the kind's blender needs: whole 5-bit codes (times 8), a
// quarter of the code for add-quarter, halved for average.
float3 blend_source(float3 c) {
    if (BLEND_KIND == 0) return c;
    const float3 code = floor(round(saturate(c) * 255.0) / 8.0);
    float3 v = code * 8.0;
    if (BLEND_KIND == 4) v = floor(code / 4.0) * 8.0;
    if (BLEND_KIND == 1) v = v * 0.5;
    return v / 255.0;
}

float3 dithered(float3 c, int2 console) {
    const uint at = uint(console.y & 3) * 4u + uint(console.x & 3);
    const uint word = at < 8u ? kDitherNibbles.x : kDitherNibbles.y;
    const float offset = float(int((word >> (4u * (at & 7u))) & 15u) - 4);
    const float3 c5 = floor(clamp(round(c * 255.0) + offset, 0.0, 255.0) / 8.0);
    return (c5 * 8.0 + floor(c5 / 4.0)) / 255.0;
}

uint vram_at(int x, int y) { return vram.Load(int3(x & 1023, y & 511, 0)); }

FOut output(float3 c, float alpha) {
    FOut o;
    o.colour = float4(blend_source(c), alpha);
    o.mask = float2(0.0, 1.0);
    return o;
}

// The edge walk of a sprite-shaped quad for one channel: left edge at l0
// stepping dl a row, right edge at r0 stepping dr, 12 fractional bits.
float axis_coordinate(int l0, int r0, int dl, int dr, int width, int row, int column, float2 sub) {
    const int l = l0 + row * dl;
    const int r = r0 + row * dr;
    // The quotient through floats, exact while |r - l| stays below 2^24
    // (edges are texels with 12 fraction bits): lanes share no integer
    // divider, so an integer division costs a call per fragment.
    const int dx = int(trunc(float(r - l) / float(width)));
    const int value = (l + column * dx) >> 12;
    const float step = clamp((sub.x * float(dx) + sub.y * float(dl)) / 4096.0, -128.0, 128.0);
    return float(value & 0xFF) + 0.5 + step;
}

// The texel of a textured primitive at the pixel, modulated unless raw;
// discards transparent texels and those its pass leaves out.
float3 textured_colour(VOut i, int2 console, float2 sub, float3 tint, uint3 plane_u, uint3 plane_v,
                       inout bool may_dither) {
    float2 suv;
    if ((i.flags & AXIS_UV) != 0) {
        // Left, top, width; the left and right edges' u, v at the top row;
        // their steps per row.
        const int4 a = int4(i.planes0), b = int4(i.planes1), c = int4(i.planes2);
        const int row = console.y - a.y, column = console.x - a.x, width = max(a.z, 1);
        suv = float2(axis_coordinate(a.w, b.y, b.w, c.y, width, row, column, sub),
                     axis_coordinate(b.x, b.z, c.x, c.z, width, row, column, sub));
    } else if ((i.flags & PLANE_UV) != 0) {
        suv = float2(float(plane_at(plane_u, console)) + 0.5 + plane_step(plane_u, sub),
                     float(plane_at(plane_v, console)) + 0.5 + plane_step(plane_v, sub));
    } else if ((i.flags & CORNER_SAMPLED) != 0) {
        suv = i.uv + 0.5;
    } else {
        suv = i.uv;
    }

    // The page coordinate: the low 8 bits (-2 is 254), then the window.
    int2 c = int2(floor(suv)) & 0xFF;
    const int2 window_mask = int2(i.tex_window & 0xFF, (i.tex_window >> 8) & 0xFF);
    const int2 window_offset = int2((i.tex_window >> 16) & 0xFF, (i.tex_window >> 24) & 0xFF);
    c = (c & ~window_mask) | (window_offset & window_mask);

    const int2 page = int2(int(i.flags & 15u) * 64, int((i.flags >> 4) & 1u) * 256);
    const uint depth = (i.flags >> 5) & 3u;

    if (FRAME_COPIES != 0 && u_copy.z > 0.0 && depth == 2) {
        const float2 at = (float2(page + c) + frac(suv) - u_copy.xy) / u_copy.zw;
        if (all(at >= 0.0) && all(at < 1.0)) {
            if ((i.flags & TEX_OPAQUE_PASS) != 0) discard;
            float3 f = copy_tex.Sample(copy_sampler, at).rgb;
            if ((i.flags & RAW_TEXTURE) == 0) f = min(f * tint / 128.0, 1.0);
            may_dither = false;  // the copy is already the picture's colour
            return f;
        }
    }

    const int2 clut = int2(int((i.flags >> 7) & 63u) * 16, int((i.flags >> 13) & 511u));
    // Two reads whatever the depth: the page word, then (4 and 8 bits) the
    // CLUT entry it indexes.
    const uint shift = depth == 0 ? 2u : depth == 1 ? 1u : 0u;
    const uint w = vram_at(page.x + (c.x >> shift), page.y + c.y);
    const uint bits = 16u >> (2u - min(depth, 2u));  // 4, 8 or 16
    const uint lane = uint(c.x) & ((1u << shift) - 1u);
    const uint index = (w >> (bits * lane)) & ((1u << bits) - 1u);
    uint texel = w;
    if (depth < 2u) texel = vram_at(clut.x + int(index), clut.y);
    if (texel == 0) discard;
    const bool semi_texel = (texel & 0x8000u) != 0;
    if ((i.flags & TEX_OPAQUE_PASS) != 0 && semi_texel) discard;
    if ((i.flags & TEX_SEMI_PASS) != 0 && !semi_texel) discard;

    const uint3 c5 = uint3(texel & 31u, (texel >> 5) & 31u, (texel >> 10) & 31u);
    float3 result = float3((c5 << 3) | (c5 >> 2)) / 255.0;
    if ((i.flags & RAW_TEXTURE) == 0) {
        const float3 t = float3(c5 * 8u);  // the 5-bit code times 8
        result = min(floor(tint * t / 128.0), 255.0) / 255.0;
    }
    return result;
}

FOut fs_main(VOut i) {
    const int s = int(max(u_texfilter.y, 1u));
    const int2 host = int2(floor(i.position.xy));
    // host / s and host % s (host is never negative) through floats, exact
    // at these sizes.
    const int2 q = int2(floor((float2(host) + 0.5) / float(s)));
    const int2 console = q + int2(u_view.xy);
    const int2 r = host - q * s;
    float2 sub = float2(2 * r + 1 - s) / float(2 * s);
    if ((i.flags & PIXEL_COLOUR) != 0) sub = float2(0.0, 0.0);

    // A native polygon of the same or a nearer bucket is drawn after the packet.
    if (ORDER_TEXTURE != 0) {
        const float order = u_order.Load(int3(host, 0));
        if (order > 0.5 && order - 1.0 <= i.bucket) discard;
    }

    // The planes of r, g, b, u and v, three words each in order.
    const uint3 plane_r = i.planes0.xyz;
    const uint3 plane_g = uint3(i.planes0.w, i.planes1.xy);
    const uint3 plane_b = uint3(i.planes1.zw, i.planes2.x);
    const uint3 plane_u = i.planes2.yzw;
    const uint3 plane_v = i.planes3.xyz;
    float3 colour = i.colour.rgb;
    if ((i.flags & PLANE_RGB) != 0) {
        const float3 c = float3(float(plane_at(plane_r, console)) + plane_step(plane_r, sub),
                                float(plane_at(plane_g, console)) + plane_step(plane_g, sub),
                                float(plane_at(plane_b, console)) + plane_step(plane_b, sub));
        colour = clamp(c, 0.0, 255.0) / 255.0;
    }
    const float3 tint = round(colour * 255.0);

    if (i.frozen != 0) {
        if (FRAME_COPIES != 0 && u_frozen.x > 0.0) {
            float3 f = frozen_tex.Sample(copy_sampler, i.position.xy / u_frozen.yz).rgb;
            if ((i.flags & RAW_TEXTURE) == 0) f = min(f * tint / 128.0, 1.0);
            return output(f, 1.0);
        }
        if (i.frozen == 2) discard;
    }

    // One dither and one output for both kinds, which a CPU device would
    // otherwise run twice for every pixel.
    float3 result = colour;
    float alpha = i.colour.a;
    bool may_dither = true;
    if ((i.flags & TEXTURED) != 0) {
        result = textured_colour(i, console, sub, tint, plane_u, plane_v, may_dither);
        alpha = 1.0;
    }
    if (may_dither && (i.flags & DITHER) != 0) result = dithered(result, console);
    return output(result, alpha);
}
