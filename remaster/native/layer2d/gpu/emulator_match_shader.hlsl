// The 2D layer's untextured drawing at scale 1, as the emulator-match test
// draws it: one module with vs_main and fs_main. A vertex is a VRAM pixel
// position (moved to the pixel's centre when CORNER_SAMPLED); a fragment
// takes the vertex colour or, with PLANE_RGB, the top byte of each colour
// plane at its pixel, adds the dither offset when DITHER, and writes the
// 5-bit result times 8 (halved for kind 1, its quarter for kind 4) so that
// the fixed blender works on the emulated GPU's own numbers.
[[vk::constant_id(0)]] const uint BLEND_KIND = 0;

static const uint CORNER_SAMPLED = 1u << 28;
static const uint PLANE_RGB = 1u << 29;
static const uint DITHER = 1u << 27;

struct VIn {
    [[vk::location(0)]] int2 pos : POS;
    [[vk::location(1)]] uint4 colour : COLOUR;
    [[vk::location(2)]] uint flags : FLAGS;
    [[vk::location(3)]] uint4 planes0 : PLANES0;
    [[vk::location(4)]] uint4 planes1 : PLANES1;
    [[vk::location(5)]] uint4 planes2 : PLANES2;
    [[vk::location(6)]] uint4 planes3 : PLANES3;
};

struct VOut {
    float4 position : SV_Position;
    [[vk::location(0)]] nointerpolation uint4 colour : COLOUR;
    [[vk::location(1)]] nointerpolation uint flags : FLAGS;
    [[vk::location(2)]] nointerpolation uint4 planes0 : PLANES0;
    [[vk::location(3)]] nointerpolation uint4 planes1 : PLANES1;
    [[vk::location(4)]] nointerpolation uint4 planes2 : PLANES2;
    [[vk::location(5)]] nointerpolation uint4 planes3 : PLANES3;
};

VOut vs_main(VIn i) {
    VOut o;
    const float shift = (i.flags & CORNER_SAMPLED) != 0 ? 0.5 : 0.0;
    o.position = float4((i.pos.x + shift) / 512.0 - 1.0, (i.pos.y + shift) / 256.0 - 1.0, 0.0, 1.0);
    o.colour = i.colour;
    o.flags = i.flags;
    o.planes0 = i.planes0;
    o.planes1 = i.planes1;
    o.planes2 = i.planes2;
    o.planes3 = i.planes3;
    return o;
}

struct FOut {
    [[vk::location(0)]] float4 colour : SV_Target0;
    [[vk::location(1)]] float2 mask : SV_Target1;
};

static const int kDither[16] = {-4, 0, -3, 1, 2, -2, 3, -1, -3, 1, -4, 0, 3, -1, 2, -2};

// Plane p (step x, step y, base) at pixel (x, y), top byte.
uint plane_at(uint words[16], uint p, int x, int y) {
    return (words[p * 3 + 2] + words[p * 3] * uint(x) + words[p * 3 + 1] * uint(y)) >> 24;
}

FOut fs_main(VOut i) {
    const int x = int(i.position.x);
    const int y = int(i.position.y);
    uint words[16] = {i.planes0.x, i.planes0.y, i.planes0.z, i.planes0.w, i.planes1.x, i.planes1.y, i.planes1.z,
                      i.planes1.w, i.planes2.x, i.planes2.y, i.planes2.z, i.planes2.w, i.planes3.x, i.planes3.y,
                      i.planes3.z, i.planes3.w};
    int3 c = int3(i.colour.rgb);
    if ((i.flags & PLANE_RGB) != 0) c = int3(plane_at(words, 0, x, y), plane_at(words, 1, x, y), plane_at(words, 2, x, y));
    if ((i.flags & DITHER) != 0) c = clamp(c + kDither[(y & 3) * 4 + (x & 3)], 0, 255);
    // The quarter is taken of the 5-bit value, as the emulated GPU does:
    // a quarter of the value times 8 would leave fractions below the target's
    // fifth bit that a later blend over the pixel would carry up. The half of
    // kind 1 leaves at most 4 there, which no later kind carries.
    int3 five = c >> 3;
    float scale = 1.0;
    if (BLEND_KIND == 1) scale = 0.5;
    if (BLEND_KIND == 4) five = five >> 2;
    FOut o;
    o.colour = float4(float3(five * 8) * scale / 255.0, 1.0);
    o.mask = float2(0.0, 1.0);
    return o;
}
