// Seeds for the 2D-layer translation target: one packet list per family of
// commands (state words, fills, polygons of every shading and texture mode,
// rectangles of every size, lines and polylines), in the target's records.

#include "fuzz_seeds.hpp"

namespace {

using tw::fuzz_seeds::Seed;

// Packs a corner as GP0 does, x in the low half and y in the high half, 11 bits each: xy(60, 10)
// is 0x000A003C.
constexpr std::uint32_t xy(std::uint32_t x, std::uint32_t y) { return (x & 0x7FF) | (y & 0x7FF) << 16; }

// Builds one input in the target's format: the scale byte first, then a count byte and
// little-endian words for each packet.
struct List {
    std::vector<std::uint8_t> bytes;
    explicit List(std::uint8_t scale) { bytes.push_back(scale); }
    // The target keeps only the low five bits of the count, so a packet may hold at most 31 words;
    // 32 would be read as 0. Returning the list lets calls be chained.
    List& packet(std::initializer_list<std::uint32_t> words) {
        bytes.push_back(static_cast<std::uint8_t>(words.size()));
        for (const std::uint32_t w : words) tw::fuzz_seeds::put_u32le(bytes, w);
        return *this;
    }
};

}  // namespace

TW_FUZZ_SEEDS(translate) {
    tw::fuzz_seeds::Seeds seeds;
    // The target takes the scale from the low three bits of the first byte, so 1 and 3 arrive
    // unchanged. The suffix keeps the names of the two sets apart.
    for (const std::uint8_t scale : {1, 3}) {
        const std::string suffix = scale == 1 ? "" : "-scaled";
        {
            List l(scale);
            l.packet({0xE1000629}).packet({0xE2012345}).packet({0xE3000000}).packet({0xE4077FFF}).packet({0xE5000000 | 0x7F0});
            l.packet({0xE6000003}).packet({0x02FF8040, 0x0010012F, 0x00200011});
            seeds.push_back({"state" + suffix, l.bytes});
        }
        {
            List l(scale);
            l.packet({0x20FF0000, xy(0, 0), xy(30, 0), xy(0, 30)});
            // The fourth corner is opposite the first, so the quad splits into two triangles
            // sharing the edge between corners two and three.
            l.packet({0x2A00FF00, xy(0, 0), xy(30, 0), xy(0, 30), xy(30, 30)});
            l.packet({0x26808080, xy(0, 0), 0x7FC10000, xy(16, 0), 0x00401010, xy(0, 16), 0x1000});
            l.packet({0x2C808080, xy(5, 5), 0, xy(21, 5), 0x10, xy(5, 21), 0x1000, xy(21, 21), 0x1010});
            l.packet({0x30FF0000, xy(0, 0), 0x00FF00, xy(60, 10), 0x0000FF, xy(20, 50)});
            l.packet({0x3A0000FF, xy(0, 0), 0xFF, xy(8, 0), 0xFF, xy(0, 8), 0xFF, xy(8, 8)});
            l.packet({0x34808080, xy(0, 0), 0, 0x808080, xy(9, 0), 0x0140, 0x808080, xy(0, 9), 0x0900});
            l.packet({0x3E808080, xy(0, 0), 0, 0x808080, xy(8, 0), 0x0108, 0x808080, xy(0, 8), 0x0800, 0x808080, xy(8, 8),
                      0x0808});
            seeds.push_back({"polygons" + suffix, l.bytes});
        }
        {
            List l(scale);
            l.packet({0x60FFFFFF, xy(10, 20), 0x00100020}).packet({0x6A808080, xy(1, 1)}).packet({0x7280FF80, xy(3, 4)});
            // State carries over between packets of a list, so the 0xE1 word affects the rectangle
            // after it and not those before.
            l.packet({0x64808080, xy(0, 0), 200, 0x0004012C}).packet({0xE1003000}).packet({0x7E808080, xy(40, 30), 0xF8});
            seeds.push_back({"rects" + suffix, l.bytes});
        }
        {
            List l(scale);
            l.packet({0x40FFFFFF, xy(0, 0), xy(100, 37)});
            // A polyline has no length field. GP0 ends it at a word that gives 0x50005000 under
            // the mask 0xF000F000, and the two polylines here use different words that both do.
            l.packet({0x4AFFFFFF, xy(10, 5), xy(2, 5), xy(2, 8), 0x55555555});
            l.packet({0x50000000, xy(0, 0), 0xFF, xy(4, 0)});
            l.packet({0x5A000010, xy(0, 0), 0x20, xy(1, 50), 0x30, xy(200, 2), 0x40, 0x50005000});
            seeds.push_back({"lines" + suffix, l.bytes});
        }
    }
    return seeds;
}
