/*
 * Checks the 2D layer's Vulkan pass against a software emulator of the GPU whose command words it
 * redraws, and checks the byte layout of its vertices. A test builds a stream of packets, runs the
 * words through the emulator, and runs the same packets through the translator and `render`, which
 * hands back 5-bit pixels for `compare` to count differences. Texture data sits in the right half
 * of VRAM and textured streams draw in the left half, so one snapshot taken before drawing serves
 * the whole stream. The last test has no emulator drawing and holds a scale-4 render against a
 * scale-1 render instead. The emulator tests finish by requiring that Vulkan's validation reported
 * nothing.
 */
#include "native/layer2d/gpu/pass.hpp"
#include "native/layer2d/gpu/targets_test_support.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "emulator-core/gpu/gpu.hpp"
#include "emulator-core/gpu/raster/raster_test_support.hpp"
#include "testing/validated_device.hpp"

namespace tw::remaster::layer2d {
namespace {

using corvane::raster_testing::command;
using corvane::raster_testing::rgb;
using corvane::raster_testing::uv;
using corvane::raster_testing::xy;
using Stream = std::vector<std::vector<std::uint32_t>>;

constexpr std::uint32_t kWidth = 1024, kHeight = 512;

// Each field gets a value whose bytes differ, so a swapped or shifted field shows up as a wrong
// word. Shorts pack low half first: x = -2 is 0xFFFE and y = 300 is 0x012C, giving 0x012CFFFE at
// offset 0.
TEST(Layer2dVertex, WritesOneHundredBytesInFieldOrder) {
    Layer2dVertex v;
    v.x = -2;
    v.y = 300;
    v.colour = {1, 2, 3, 4};
    v.u = 0x1234;
    v.v = 0x5678;
    v.flags = 0x9ABCDEF0;
    v.tex_window = 0x0A0B0C0D;
    for (std::uint32_t k = 0; k < 16; ++k) v.planes[k] = 0x01010101u * k;
    v.bucket = 7.0f;
    v.fpos_x = 1.5f;
    v.fpos_y = -3.25f;
    v.frozen = 2;
    // The byte already in the vector shows that the writer appends and does not overwrite: the
    // size must come to 1 + 100, and the readers below skip that byte.
    std::vector<std::uint8_t> bytes{0xEE};
    write_layer2d_vertex(v, bytes);
    ASSERT_EQ(bytes.size(), 1 + kLayer2dVertexBytes);
    // Copies through memcpy because the record starts at an odd address here, where a plain 32-bit
    // load would be misaligned.
    const auto word = [&](std::size_t at) {
        std::uint32_t w;
        std::memcpy(&w, bytes.data() + 1 + at, 4);
        return w;
    };
    const auto real = [&](std::size_t at) {
        float f;
        std::memcpy(&f, bytes.data() + 1 + at, 4);
        return f;
    };
    EXPECT_EQ(word(0), 0x012CFFFEu);
    EXPECT_EQ(word(4), 0x04030201u);
    EXPECT_EQ(word(8), 0x56781234u);
    EXPECT_EQ(word(12), 0x9ABCDEF0u);
    EXPECT_EQ(word(16), 0x0A0B0C0Du);
    // The sixteen plane words start at byte 20 and the last is at 20 + 60 = 80, so the next field
    // starts at 84.
    EXPECT_EQ(word(20 + 4 * 15), 0x0F0F0F0Fu);
    EXPECT_EQ(real(84), 7.0f);
    EXPECT_EQ(real(88), 1.5f);
    EXPECT_EQ(real(92), -3.25f);
    EXPECT_EQ(word(96), 2u);
    // The pass uploads the vertices' own bytes: they are the record.
    EXPECT_EQ(std::memcmp(&v, bytes.data() + 1, kLayer2dVertexBytes), 0);
    // The layout the pipelines read agrees with the record.
    const Layer2dVertexLayout layout = layer2d_vertex_layout();
    EXPECT_EQ(layout.stride, kLayer2dVertexBytes);
    // Fatal on a wrong count, since the next checks index entries 9 and 11.
    ASSERT_EQ(layout.attributes.size(), 12u);
    EXPECT_EQ(layout.attributes[9].offset, 84u);
    EXPECT_EQ(layout.attributes[11].offset, 96u);
}

// The 2D layer drawn by its own pass at scale 1 against the emulator. The
// textures, CLUTs and windows' texels are written into the emulator's VRAM
// right of x = 512; that VRAM is the pass's copy; each stream then goes
// through `gp0_process_word` and through the translator, whose batches the
// pass draws into a 1024 x 512 target. Every pixel left of x = 512, as
// 5-bit channels, must equal the emulator's.

// Texels that are now and then 0 (transparent) and now and then carry bit 15.
std::uint16_t texel_at(std::uint32_t x, std::uint32_t y) {
    // A fixed hash of the position, so each run and each case sees the same texels. The
    // multiplications wrap modulo 2^32, which is defined for unsigned values. About one texel in
    // 23 is forced to 0, and bit 15 of the result comes from bit 18 of the hash.
    const std::uint32_t h = (x * 2654435761u) ^ (y * 40503u) ^ (x * y);
    if (h % 23 == 0) return 0;
    return static_cast<std::uint16_t>((h >> 3) & 0xFFFF);
}

// Leaves x below 512 as the emulator created it. CLUTs are read from the same noise as the
// textures, so palette entries can be transparent or carry bit 15 as well.
void fill_textures(corvane::Gpu& gpu) {
    for (std::uint32_t y = 0; y < kHeight; ++y)
        for (std::uint32_t x = 512; x < kWidth; ++x) gpu.vram[y * kWidth + x] = texel_at(x, y);
}

// A drawing area over the whole VRAM, then a grey background for the blends.
Stream with_background(const Stream& body) {
    // E3 and E4 hold the first and last pixel of the drawing area, y shifted by 10: (0, 0) to
    // (1023, 511), both inclusive. E5 clears the offset. The fill covers 320 x 256, and its colour
    // cut to 5 bits a channel is 12, 15, 25, which packs to 0x65EC.
    Stream out{{0xE3000000}, {0xE4000000 | 511u << 10 | 1023u}, {0xE5000000},
               {command(0x02, rgb(96, 120, 200)), xy(0, 0), xy(320, 256)}};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// The mode word goes in front of the body but after the background, so it is in force for the
// body's first packet. Mode 2 gives 0xE1000040. `body` is taken by value, so the caller's stream
// is unchanged.
Stream cases_with_mode(std::uint32_t mode, Stream body) {
    body.insert(body.begin(), {0xE1000000 | mode << 5});
    return with_background(std::move(body));
}

// E1 texture-page words: page x in 64s, page y, semi mode, depth, dither, flips.
constexpr std::uint32_t page(std::uint32_t x, std::uint32_t y, std::uint32_t depth, std::uint32_t semi = 0) {
    // x must be a multiple of 64 and y 0 or 256, as the divisions drop any remainder. page(640, 0,
    // 1) is 10 | 1 << 7 = 0x8A. Both an E1 packet and the second uv word of a textured polygon
    // take this value.
    return x / 64 | (y / 256) << 4 | semi << 5 | depth << 7;
}
// x counts in steps of 16 words and y in single rows: clut(512, 480) is 32 | 480 << 6 = 0x7820.
constexpr std::uint32_t clut(std::uint32_t x, std::uint32_t y) { return x / 16 | y << 6; }

struct Target {
    std::unique_ptr<gpu::Texture> colour, mask, order;
};

// Draws one translated stream into new targets and returns the colour as 16-bit words, `kWidth *
// scale` to a row. `run_commands` records the whole frame, and the pixels are read back after it.
// An empty `vram` makes the pass keep the copy it already holds.
std::vector<std::uint16_t> render(Layer2dPass& pass, const std::shared_ptr<gpu::Device>& d,
                                  std::span<const std::uint16_t> vram, const Layer2dOutput& layer,
                                  std::uint32_t scale) {
    const std::uint32_t w = kWidth * scale, h = kHeight * scale;
    // One set of flags serves the three images: the order image is cleared by a transfer and then
    // sampled, while the colour image is drawn to and then copied out.
    const VkImageUsageFlags usage =
        VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
        VK_IMAGE_USAGE_SAMPLED_BIT;
    gpu::Texture colour(d, w, h, kLayer2dColourFormat, usage), mask(d, w, h, kLayer2dMaskFormat, usage),
        order(d, w, h, VK_FORMAT_R32_SFLOAT, usage);
    d->run_commands([&](VkCommandBuffer cb) {
        // The clear needs the image in a transfer layout and the shader reads it in a sampled one,
        // hence the two transitions. Both they and the clear must be recorded before the rendering
        // begins, because a clear of this sort is not allowed inside one.
        order.transition(cb, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
        const VkClearColorValue zero{};
        const VkImageSubresourceRange all{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        vkCmdClearColorImage(cb, order.image(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1, &all);
        order.transition(cb, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        // The view is the whole VRAM with no margin, so VRAM pixel (x, y) lands at (x, y) times
        // the scale. The frame copy and frozen frame keep their null defaults. This call records
        // uploads, so it too must come before `begin_targets`.
        pass.prepare(cb, {vram, scale, 0, {0, 0, float(kWidth), float(kHeight)}, order.view()}, layer.vertices);
        begin_targets(cb, colour, mask, {0, 0, 0, 0}, 0);
        gpu::set_viewport(cb, w, h);
        pass.bind(cb);
        for (const Layer2dDraw& b : layer.draws) {
            // The draw's scissor is in VRAM pixels with inclusive right and bottom edges, hence
            // the + 1 before scaling. Columns 0 to 1023 at scale 4 become offset 0 and width 4096;
            // without the + 1 the last column would be lost.
            const VkRect2D scissor{{static_cast<std::int32_t>(b.scissor.left * scale),
                                    static_cast<std::int32_t>(b.scissor.top * scale)},
                                   {(b.scissor.right - b.scissor.left + 1u) * scale,
                                    (b.scissor.bottom - b.scissor.top + 1u) * scale}};
            // Draws go out in list order, since a blended draw reads what the earlier ones left in
            // the target.
            pass.draw(cb, b.blend, scissor, b.first, b.count);
        }
        vkCmdEndRendering(cb);
    });
    // Sets the texture's layout field to the one the image has after being drawn to, before
    // `read_back` copies from it.
    colour.layout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    gpu::Buffer staging(d, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
    const std::vector<std::uint8_t> c = colour.read_back(staging);
    std::vector<std::uint16_t> out(std::size_t{w} * h);
    // Takes the top five bits of each 8-bit channel, red lowest: (200, 40, 10) becomes 25 | 5 << 5
    // | 1 << 10 = 0x04B9. Alpha is dropped and bit 15 stays 0, which is why `compare` masks that
    // bit on the emulator's side.
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::uint16_t>(c[i * 4] >> 3 | (c[i * 4 + 1] >> 3) << 5 | (c[i * 4 + 2] >> 3) << 10);
    return out;
}

// One translator serves the whole stream. It is what carries page, window, drawing area and offset
// from a packet to the later ones, so packets must go in stream order. The scale is set before the
// first packet is translated.
Layer2dOutput translate_stream(const Stream& stream, std::uint32_t scale) {
    Translator t = new_translator();
    set_scale(t, scale);
    Layer2dOutput out;
    for (const auto& words : stream) {
        const Gp0Packet packet = make_packet(words);
        append_translation(out, translate_packets(t, std::span<const Gp0Packet>(&packet, 1)), 0.0f, 0);
    }
    return out;
}

// Holds the bare pointer to the name, so names must outlive the case; the ones used here are
// string literals.
struct Case {
    const char* name;
    Stream stream;
};

// Builds the streams from shared groups of packets. `with_background` copies its argument, so a
// group can be used again under dither, a texture window or semi-transparency.
std::vector<Case> textured_cases() {
    const std::uint32_t tint = rgb(200, 90, 160);
    // The three pages lie side by side without overlap: a 4-bit page is 64 words wide (512 to
    // 575), an 8-bit one 128 (640 to 767) and a 15-bit one 256 (768 to 1023).
    const std::uint32_t p4 = page(512, 0, 0), p8 = page(640, 0, 1), p15 = page(768, 0, 2);
    // The palettes sit in rows 480 and 500, below the 256 rows of the pages. The 8-bit one takes
    // 256 words, 512 to 767.
    const std::uint32_t c4 = clut(512, 480), c8 = clut(512, 500);
    // Flat textured triangles and quads of each depth.
    const Stream triangles{
        {command(0x24, tint), xy(10, 10), uv(0, 0, c4), xy(120, 30), uv(200, 20, p4), xy(30, 110), uv(40, 180)},
        {command(0x25, tint), xy(130, 10), uv(10, 5, c8), xy(250, 20), uv(120, 30, p8), xy(150, 120), uv(20, 140)},
        {command(0x24, tint), xy(260, 10), uv(5, 5), xy(380, 40), uv(250, 10, p15), xy(270, 120), uv(30, 200)},
    };
    // The first sprite-shaped quad maps 100 texels to 100 pixels. The next runs u from 90 down to
    // 10 over 100 pixels, and the last runs v from 70 down to 0 over 50 rows, so stepping
    // backwards is tested with both stretching and shrinking.
    const Stream quads{
        // A turned quad: two triangles with their planes.
        {command(0x2C, tint), xy(20, 130), uv(0, 0, c4), xy(140, 140), uv(100, 0, p4), xy(10, 230), uv(0, 100),
         xy(130, 250), uv(110, 90)},
        // Sprite-shaped quads: the edge walk, forwards, mirrored and raw.
        {command(0x2C, tint), xy(160, 130), uv(0, 0, c8), xy(260, 130), uv(100, 0, p8), xy(160, 200), uv(0, 70),
         xy(260, 200), uv(100, 70)},
        {command(0x2D, 0), xy(270, 130), uv(90, 10, c4), xy(370, 130), uv(10, 10, p15), xy(270, 210), uv(90, 90),
         xy(370, 210), uv(10, 90)},
        {command(0x2C, tint), xy(380, 130), uv(10, 70, c4), xy(500, 130), uv(120, 70, p4), xy(380, 180), uv(10, 0),
         xy(500, 180), uv(120, 0)},
    };
    // In a shaded packet the first colour shares the command word and each later vertex has its
    // own colour word ahead of its position. The last quad has no two sides parallel to the axes,
    // so it cannot pass for a sprite.
    const Stream shaded{
        {command(0x34, rgb(255, 40, 40)), xy(10, 260), uv(0, 0, c4), rgb(40, 255, 40), xy(150, 280), uv(150, 10, p4),
         rgb(40, 40, 255), xy(40, 400), uv(20, 160)},
        {command(0x3C, rgb(128, 128, 128)), xy(160, 260), uv(0, 0, c8), rgb(255, 255, 0), xy(300, 260),
         uv(120, 0, p8), rgb(0, 255, 255), xy(160, 380), uv(0, 120), rgb(60, 60, 60), xy(300, 380), uv(120, 120)},
        {command(0x3C, rgb(200, 100, 50)), xy(310, 270), uv(5, 5, c4), rgb(50, 200, 100), xy(420, 262),
         uv(200, 15, p15), rgb(100, 50, 200), xy(320, 390), uv(15, 220), rgb(250, 250, 250), xy(440, 400),
         uv(210, 230)},
    };
    // Rectangles: variable, 1, 8 and 16 square, tinted and raw, wrapping past u or v 255.
    const Stream rects{
        {0xE1000000 | p4},
        {command(0x64, tint), xy(10, 410), uv(200, 230, c4), 0x00500064u},  // 100 x 80 from (200, 230): wraps both ways
        {0xE1000000 | p8},
        {command(0x65, 0), xy(120, 410), uv(0, 0, c8), 0x00400040u},
        {command(0x74, tint), xy(200, 410), uv(250, 3, c8)},
        {command(0x7C, tint), xy(220, 410), uv(40, 40, c8)},
        {0xE1000000 | p15},
        {command(0x6C, tint), xy(250, 410), uv(7, 9)},
        {command(0x64, tint), xy(260, 410), uv(30, 250), 0x00300030u},
    };

    std::vector<Case> cases{
        {"flat textured triangles, 4, 8 and 15 bits", with_background(triangles)},
        {"textured quads: turned, sprite-shaped, mirrored, raw", with_background(quads)},
        {"shaded textured polygons", with_background(shaded)},
        {"textured rectangles and wrap", with_background(rects)},
    };
    {
        // Bit 9 switches dither on. The polygons' own page words do not reach that bit, so one E1
        // packet covers all the groups added after it.
        Stream dithered{{0xE1000000 | 1u << 9}};
        dithered.insert(dithered.end(), triangles.begin(), triangles.end());
        dithered.insert(dithered.end(), shaded.begin(), shaded.end());
        dithered.insert(dithered.end(), quads.begin(), quads.end());
        cases.push_back({"dithered", with_background(dithered)});
    }
    {
        // Rectangle flips (E1 bits 12 and 13) one axis then both.
        Stream flips;
        // The three passes flip u, then v, then both, each in its own band. The tallest rectangle
        // is 80 rows and the bands start 120 apart, so they never overlap.
        for (const std::uint32_t f : {1u << 12, 1u << 13, 3u << 12}) {
            const std::int32_t y = f == (1u << 12) ? 10 : f == (1u << 13) ? 130 : 250;
            // A rectangle has no page word of its own, so E1 supplies page and depth along with
            // the flip bits.
            flips.push_back({0xE1000000 | p8 | f});
            // Counting down from u = 20 over 100 pixels, or from v = 30 over 80 rows, goes below
            // 0, so a flipped axis has to wrap to 255.
            flips.push_back({command(0x64, tint), xy(10, y), uv(20, 30, c8), 0x00500064u});
            flips.push_back({command(0x7C, tint), xy(120, y), uv(40, 40, c8)});
            flips.push_back({0xE1000000 | p15 | f});
            // Starts near the far edge instead: an axis that is not flipped passes 255 here, u
            // from 230 or v from 240, while a flipped one stays in range.
            flips.push_back({command(0x64, tint), xy(150, y), uv(230, 240, c8), 0x00500064u});
            flips.push_back({command(0x74, 0), xy(260, y), uv(0, 255, c8)});
        }
        cases.push_back({"rectangle flips", with_background(flips)});
    }
    {
        // Texture windows: mask 8 x 16 texels repeated from an offset.
        Stream windows{{0xE2000000 | 31u | 30u << 5 | 2u << 10 | 4u << 15}};
        // The window stays in force until the next E2. It keeps the low 3 bits of u and adds 16,
        // and keeps the low 4 bits of v and adds 32: texel (100, 100) is read at (20, 36).
        windows.insert(windows.end(), triangles.begin(), triangles.end());
        windows.insert(windows.end(), quads.begin(), quads.end());
        windows.insert(windows.end(), rects.begin(), rects.end());
        // Here the mask covers middle bits, so the higher ones survive: u = 100 loses bits 3 to 5
        // (68) and gains 8, giving 76, and v = 100 becomes 116.
        windows.push_back({0xE2000000 | 7u | 3u << 5 | 1u << 10 | 2u << 15});
        windows.insert(windows.end(), shaded.begin(), shaded.end());
        cases.push_back({"texture windows", with_background(windows)});
    }
    for (std::uint32_t mode = 0; mode < 4; ++mode) {
        // Semi-transparent textures: only texels with bit 15 blend.
        Stream semi{{0xE1000000 | page(512, 0, 0, mode)}};
        // Each packet is copied, so setting bit 25 of its command word (0x24 becomes 0x26) leaves
        // the opaque groups as they were.
        for (auto packet : Stream{triangles[0], quads[0], quads[1], shaded[0], shaded[1]}) {
            packet[0] |= 1u << 25;
            semi.push_back(packet);
        }
        // The polygons' page words have replaced the page and mode by now, so E1 sets both again
        // for the rectangles that follow.
        semi.push_back({0xE1000000 | page(640, 0, 1, mode)});
        semi.push_back({command(0x66, tint), xy(10, 410), uv(200, 230, c8), 0x00500064u});
        semi.push_back({command(0x7E, 0), xy(120, 410), uv(40, 40, c8)});
        static const char* names[] = {"semi-transparent textures, average", "semi-transparent textures, add",
                                      "semi-transparent textures, subtract", "semi-transparent textures, add a quarter"};
        cases.push_back({names[mode], with_background(semi)});
    }
    return cases;
}

// Pixels differing from the emulator's in columns 0 .. columns - 1.
std::size_t compare(const corvane::Gpu& emulator, const std::vector<std::uint16_t>& pixels, std::string& first,
                    std::uint32_t columns = 512) {
    // Returns the count of mismatches and describes the first one in row order; `first` is left
    // untouched when there are none. It expects a scale-1 render, because rows are taken as
    // `kWidth` pixels. The default of 512 columns leaves out the texture half, which the
    // emulator's VRAM has and the target does not.
    std::size_t differing = 0;
    for (std::uint32_t y = 0; y < kHeight; ++y)
        for (std::uint32_t x = 0; x < columns; ++x) {
            const std::uint16_t want = emulator.vram.at(x, y) & 0x7FFF;
            const std::uint16_t got = pixels[y * kWidth + x];
            if (want == got) continue;
            if (differing++ == 0)
                first = "(" + std::to_string(x) + ", " + std::to_string(y) + "): emulator " + std::to_string(want) +
                        ", layer " + std::to_string(got);
        }
    return differing;
}

// Through the VRAM written in place and through the staged upload.
TEST(Layer2dPassEmulatorMatch, TexturedStreamsDrawTheEmulatorsPixels) {
    testing::ValidatedDevice g;
    ASSERT_TRUE(g.device);
    for (const bool in_place : {true, false}) {
        // The upload path is fixed when the pass is constructed, so each path needs its own pass.
        Layer2dPass pass(g.device, VK_FORMAT_UNDEFINED, in_place);
        // A CPU device's memory is device-local and host-visible both.
        if (g.device->description().ends_with("(cpu)")) {
            EXPECT_EQ(pass.vram_in_place(), in_place);
        }
        for (const Case& c : textured_cases()) {
            corvane::Gpu emulator = corvane::new_gpu();
            fill_textures(emulator);
            // The copy is made before the emulator runs the stream, so the pass starts from the
            // textures and none of the emulator's drawing.
            std::vector<std::uint16_t> vram(kVramWords);
            std::memcpy(vram.data(), emulator.vram.get(), kVramWords * 2);
            for (const auto& words : c.stream)
                for (const std::uint32_t w : words) corvane::gp0_process_word(emulator, w, false);
            const std::vector<std::uint16_t> pixels = render(pass, g.device, vram, translate_stream(c.stream, 1), 1);
            std::string first;
            EXPECT_EQ(compare(emulator, pixels, first), 0u)
                << c.name << (in_place ? " in place" : " staged") << ": first at " << first;
            // The stream drew: most of its area differs from the grey background.
            std::size_t drawn = 0;
            for (std::uint32_t y = 0; y < kHeight; ++y)
                for (std::uint32_t x = 0; x < 512; ++x) drawn += (emulator.vram.at(x, y) & 0x7FFF) != 0x65EC ? 1 : 0;
            EXPECT_GT(drawn, 20000u) << c.name;
        }
    }
    // The streamed part is evaluated only if the check fails, so `front()` is never called on an
    // empty list.
    EXPECT_TRUE(g.validation.empty()) << g.validation.front();
}

// Every untextured kind, each semi-transparency mode, dither, drawing
// areas and offsets, through the layer's own pass.
TEST(Layer2dPassEmulatorMatch, UntexturedStreamsDrawTheEmulatorsPixels) {
    testing::ValidatedDevice g;
    ASSERT_TRUE(g.device);
    Layer2dPass pass(g.device);
    const std::uint32_t red = rgb(200, 40, 10), blue = rgb(20, 90, 250);
    const std::vector<std::uint32_t> mono_triangle{command(0x20, red), xy(10, 10), xy(90, 30), xy(30, 100)};
    const std::vector<std::uint32_t> mono_quad{command(0x28, blue), xy(100, 10), xy(180, 14), xy(104, 90), xy(170, 96)};
    const std::vector<std::uint32_t> shaded_triangle{command(0x30, rgb(255, 0, 0)), xy(200, 10), rgb(0, 255, 0),
                                                     xy(300, 40), rgb(0, 0, 255), xy(220, 120)};
    const std::vector<std::uint32_t> shaded_quad{command(0x38, rgb(255, 255, 0)), xy(10, 130), rgb(0, 255, 255),
                                                 xy(120, 126), rgb(255, 0, 255), xy(14, 220), rgb(30, 30, 30),
                                                 xy(126, 230)};
    // The last word is the size, height in the upper half: 0x00300040 is 64 wide and 48 high. The
    // three kinds below have their size in the command and need no such word.
    const std::vector<std::uint32_t> rects{command(0x60, red), xy(140, 130), 0x00300040u};
    const std::vector<std::uint32_t> dot{command(0x68, blue), xy(150, 200)};
    const std::vector<std::uint32_t> tile8{command(0x70, blue), xy(160, 200)};
    const std::vector<std::uint32_t> tile16{command(0x78, red), xy(180, 200)};
    const std::vector<std::uint32_t> mono_line{command(0x40, rgb(250, 250, 250)), xy(200, 140), xy(310, 170)};
    // Falls 115 rows over 20 columns and runs upwards, so y is the axis to step along, unlike in
    // the line above.
    const std::vector<std::uint32_t> steep_line{command(0x40, rgb(10, 250, 90)), xy(210, 250), xy(230, 135)};
    const std::vector<std::uint32_t> shaded_line{command(0x50, rgb(255, 0, 0)), xy(200, 240), rgb(0, 0, 255), xy(318, 180)};
    // A polyline has no vertex count and ends at the 0x55555555 word. Without it, the next
    // packet's words would be taken as more vertices.
    const std::vector<std::uint32_t> polyline{command(0x48, rgb(255, 128, 0)), xy(240, 200), xy(300, 210), xy(260, 250),
                                              0x55555555};
    const std::vector<std::uint32_t> shaded_polyline{command(0x58, rgb(255, 0, 0)), xy(20, 240), rgb(0, 255, 0),
                                                     xy(90, 236), rgb(0, 0, 255), xy(60, 200), 0x55555555};
    const Stream every_kind{mono_triangle, mono_quad, shaded_triangle, shaded_quad,
                                                             rects, dot, tile8, tile16, mono_line, steep_line,
                                                             shaded_line, polyline, shaded_polyline};
    // Bit 25 of a packet's first word is the semi-transparency flag, 0x20 becoming 0x22. The
    // parameter is a copy, so `every_kind` stays opaque.
    const auto semi = [](Stream packets) {
        for (auto& p : packets) p[0] |= 1u << 25;
        return packets;
    };

    // Untextured primitives carry no page word, so the mode set once at the front holds for the
    // whole stream.
    std::vector<Case> cases{
        {"every untextured kind, opaque", with_background(every_kind)},
        {"average", cases_with_mode(0, semi(every_kind))},
        {"add", cases_with_mode(1, semi(every_kind))},
        {"subtract", cases_with_mode(2, semi(every_kind))},
        {"add a quarter", cases_with_mode(3, semi(every_kind))},
    };
    {
        auto dithered = every_kind;
        dithered.insert(dithered.begin(), {0xE1000000 | 1u << 9});
        cases.push_back({"dithered", with_background(dithered)});
    }
    {
        // Two drawing areas, an offset, and a fill that ignores both.
        Stream areas{{0xE3000000 | 20u << 10 | 30u}, {0xE4000000 | 150u << 10 | 200u}};
        // The first area replaces the full one set with the background and keeps columns 30 to 200
        // and rows 20 to 150, cutting through several of the shapes.
        areas.insert(areas.end(), every_kind.begin(), every_kind.end());
        areas.push_back({0xE3000000 | 100u << 10 | 220u});
        areas.push_back({0xE4000000 | 250u << 10 | 318u});
        // Each half is an 11-bit two's complement number: 0x7F0 is 2032 - 2048 = -16. A vertex at
        // (200, 10) is then drawn at (184, 2).
        areas.push_back({0xE5000000 | 0x7F0u | 0x7F8u << 11});  // offset (-16, -8)
        areas.insert(areas.end(), every_kind.begin(), every_kind.end());
        // The position lies outside both areas, so the fill would vanish if either clipped it. The
        // third word is its size, 48 x 20.
        areas.push_back({command(0x02, rgb(8, 16, 24)), xy(400, 300), xy(48, 20)});
        cases.push_back({"drawing areas and offsets", with_background(areas)});
    }

    for (const Case& c : cases) {
        corvane::Gpu emulator = corvane::new_gpu();
        for (const auto& words : c.stream)
            for (const std::uint32_t w : words) corvane::gp0_process_word(emulator, w, false);
        // No texture is read here, so the VRAM span is empty and the pass uploads nothing.
        const std::vector<std::uint16_t> pixels = render(pass, g.device, {}, translate_stream(c.stream, 1), 1);
        std::string first;
        // With no textures in the right half, all 1024 columns can be compared.
        EXPECT_EQ(compare(emulator, pixels, first, kWidth), 0u) << c.name << ": first at " << first;
    }
    EXPECT_TRUE(g.validation.empty()) << g.validation.front();
}

// At scale 4 the target is simply four times denser: every 4 x 4 block of
// flat primitives (fills, rectangles, a sprite-shaped textured quad) is the
// scale-1 pixel.
TEST(Layer2dPassEmulatorMatch, ScaleFourBlocksAreTheScaleOnePixels) {
    testing::ValidatedDevice g;
    ASSERT_TRUE(g.device);
    Layer2dPass pass(g.device);
    // Supplies only the texture data: the stream is not run through it, and the scale-1 render is
    // the reference.
    corvane::Gpu emulator = corvane::new_gpu();
    fill_textures(emulator);
    std::vector<std::uint16_t> vram(kVramWords);
    std::memcpy(vram.data(), emulator.vram.get(), kVramWords * 2);
    const std::uint32_t p8 = page(640, 0, 1), c8 = clut(512, 500);
    const Stream stream = with_background({
        {command(0x60, rgb(200, 40, 10)), xy(10, 10), 0x00300040u},
        {command(0x62, rgb(20, 90, 250)), xy(40, 30), 0x00300040u},
        {0xE1000000 | p8},
        {command(0x64, rgb(200, 90, 160)), xy(120, 10), uv(200, 230, c8), 0x00500064u},
        {command(0x2C, rgb(128, 128, 128)), xy(10, 120), uv(0, 0, c8), xy(110, 120), uv(100, 0, p8), xy(10, 190),
         uv(0, 70), xy(110, 190), uv(100, 70)},
    });
    const std::vector<std::uint16_t> one = render(pass, g.device, vram, translate_stream(stream, 1), 1);
    // The translator and the pass must be given the same scale. The result is 4096 pixels to a
    // row.
    const std::vector<std::uint16_t> four = render(pass, g.device, vram, translate_stream(stream, 4), 4);
    std::size_t differing = 0;
    std::string first;
    for (std::uint32_t y = 0; y < 256; ++y)
        for (std::uint32_t x = 0; x < 320; ++x)
            for (std::uint32_t k = 0; k < 16; ++k) {
                // k walks the 4 x 4 block row by row: for pixel (10, 10), k = 6 is row 41, column
                // 42 of the large image, index 41 * 4096 + 42.
                const std::uint16_t got = four[(y * 4 + k / 4) * kWidth * 4 + x * 4 + k % 4];
                if (got == one[y * kWidth + x]) continue;
                if (differing++ == 0) first = std::to_string(x) + ", " + std::to_string(y);
            }
    EXPECT_EQ(differing, 0u) << "first in the block of (" << first << ")";
    EXPECT_TRUE(g.validation.empty()) << g.validation.front();
}

}  // namespace
}  // namespace tw::remaster::layer2d
