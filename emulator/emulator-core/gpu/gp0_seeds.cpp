// Seeds for the GP0 target: one stream per family of commands (fills,
// polygons of every shading and texture mode, lines and polylines,
// rectangles, VRAM copies and transfers both ways, drawing settings, display
// control and interlace), in the target's records: a flags byte, then
// 5-byte records of an operation byte and a little-endian word.

#include "fuzz_seeds.hpp"

namespace {

using tw::fuzz_seeds::Seed;

enum Op : std::uint8_t { kGp0 = 0, kGp0Direct = 3, kGp1 = 4, kReadGp0 = 5, kReadGp1 = 13, kAdvance = 6, kPicture = 7, kVblank = 15 };

struct Stream {
    std::vector<std::uint8_t> bytes;
    explicit Stream(std::uint8_t flags) { bytes.push_back(flags); }
    Stream& rec(std::uint8_t op, std::uint32_t word) {
        bytes.push_back(op);
        tw::fuzz_seeds::put_u32le(bytes, word);
        return *this;
    }
    Stream& gp0(std::initializer_list<std::uint32_t> words) {
        for (const std::uint32_t w : words) rec(kGp0, w);
        return *this;
    }
    Stream& gp1(std::uint32_t w) { return rec(kGp1, w); }
    Stream& advance(std::uint32_t cycles) { return rec(kAdvance, cycles); }
};

constexpr std::uint32_t xy(std::uint32_t x, std::uint32_t y) { return (y & 0xFFFF) << 16 | (x & 0xFFFF); }

// Drawing area over the whole of VRAM, offset 0, texture page 0 with dithering.
Stream& settings(Stream& s) {
    return s.gp0({0xE1000200, 0xE2000000, 0xE3000000, 0xE4000000 | (511u << 10) | 1023u, 0xE5000000, 0xE6000000});
}

}  // namespace

TW_FUZZ_SEEDS(gp0) {
    tw::fuzz_seeds::Seeds seeds;
    for (std::uint8_t flags = 0; flags < 4; ++flags) {
        const std::string suffix = "-" + std::to_string(flags);
        {
            Stream s(flags);
            settings(s).gp0({0x02123456, xy(16, 16), xy(320, 240)}).advance(20000).rec(kReadGp1, 0);
            s.gp0({0x027F7F7F, xy(1000, 500), xy(64, 64)}).rec(kPicture, 0);
            seeds.push_back({"fill" + suffix, s.bytes});
        }
        {
            Stream s(flags);
            settings(s);
            s.gp0({0x20FF0000, xy(10, 10), xy(200, 20), xy(40, 180)});                        // flat triangle
            s.gp0({0x2A00FF00, xy(300, 10), xy(400, 30), xy(310, 90), xy(420, 120)});        // flat quad, blended
            s.gp0({0x30FF0000, xy(0, 200), 0x0000FF00, xy(100, 260), 0x000000FF, xy(20, 300)});  // shaded triangle
            s.gp0({0x24808080, xy(500, 10), 0x7FC00000, xy(564, 10), 0x00050000 | 0x3F00, xy(500, 74), 0x3F3F});  // textured
            s.gp0({0x2C808080, xy(600, 10), 0x7FC00000, xy(664, 10), 0x0085003F, xy(600, 74), 0x3F00, xy(664, 74), 0x3F3F});
            s.gp0({0x3C808080, xy(700, 10), 0x7FC00000, 0x00404040, xy(764, 10), 0x0105003F, 0x00C0C0C0, xy(700, 74),
                   0x3F00, 0x00202020, xy(764, 74), 0x3F3F});                                 // shaded textured quad
            s.advance(60000).rec(kReadGp1, 0).rec(kPicture, 0);
            seeds.push_back({"polygons" + suffix, s.bytes});
        }
        {
            Stream s(flags);
            settings(s);
            s.gp0({0x40FFFFFF, xy(0, 0), xy(1023, 511)});                                     // line
            s.gp0({0x50FF0000, xy(10, 400), 0x000000FF, xy(300, 410)});                       // shaded line
            s.gp0({0x4A00FF00, xy(5, 5), xy(100, 50), xy(50, 200), xy(5, 5), 0x55555555});    // polyline
            s.gp0({0x58FF0000, xy(200, 200), 0x0000FF00, xy(250, 260), 0x000000FF, xy(300, 200), 0x50005000});
            s.advance(30000).rec(kReadGp1, 0);
            seeds.push_back({"lines" + suffix, s.bytes});
        }
        {
            Stream s(flags);
            settings(s);
            s.gp0({0x60404040, xy(20, 20), xy(100, 60)});                   // variable rectangle
            s.gp0({0x68FFFFFF, xy(5, 5)});                                  // dot
            s.gp0({0x70FF00FF, xy(30, 30)});                                // 8x8
            s.gp0({0x78FF00FF, xy(50, 30)});                                // 16x16
            s.gp0({0x64808080, xy(300, 300), 0x7FC00000, xy(128, 96)});     // textured rectangle
            s.gp0({0xE1000100 | 0x180, 0x7C808080, xy(400, 300), 0x7FC01010});  // 16x16 textured, 15-bit page
            s.gp0({0xE1003000, 0x66808080, xy(500, 300), 0x7FC00808, xy(40, 40)});  // flipped, semi-transparent
            s.gp0({0xE2000000 | (3u << 10) | (1u << 5) | 2u, 0xE6000003, 0x64808080, xy(600, 300), 0x7FC00000, xy(64, 64)});
            s.advance(30000);
            seeds.push_back({"rectangles" + suffix, s.bytes});
        }
        {
            Stream s(flags);
            settings(s);
            s.gp0({0xA0000000, xy(100, 100), xy(4, 4)});  // CPU to VRAM, 16 pixels
            for (std::uint32_t n = 0; n < 8; ++n) s.gp0({0x7FFF0000u | n * 0x0421});
            s.gp0({0x80000000, xy(100, 100), xy(200, 200), xy(4, 4)});  // VRAM copy
            s.gp0({0xC0000000, xy(198, 198), xy(8, 4)});                // VRAM to CPU, wrapping nothing
            for (int n = 0; n < 17; ++n) s.rec(kReadGp0, 0);
            s.gp0({0xA0000000, xy(1020, 510), xy(8, 4)});                // crossing both edges
            for (std::uint32_t n = 0; n < 16; ++n) s.rec(kGp0Direct, 0x12345678u + n);
            s.gp0({0x01000000, 0x1F000000});
            s.advance(50000).rec(kReadGp1, 0);
            seeds.push_back({"transfers" + suffix, s.bytes});
        }
        {
            Stream s(flags);
            s.gp1(0x00000000).gp1(0x03000000).gp1(0x05000000 | xy(0, 0)).gp1(0x06C60260).gp1(0x07042018);
            s.gp1(0x08000037);  // 640x480 interlaced, 24-bit
            settings(s).gp0({0x02FF8040, xy(0, 0), xy(640, 480)});
            for (int n = 0; n < 3; ++n) s.rec(kVblank, 0).rec(kPicture, 0).advance(0xFFFF);
            s.gp1(0x08000001).gp1(0x10000007).rec(kReadGp0, 0).gp1(0x04000002).gp1(0x01000000).gp1(0x02000000);
            s.rec(kVblank, 0).rec(kPicture, 0);
            seeds.push_back({"display" + suffix, s.bytes});
        }
    }
    return seeds;
}
