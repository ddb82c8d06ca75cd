// The remaster's per-frame draw work. The 2D layer's translation of 1,000
// GP0 packets (flat, shaded and textured triangles and quads, sprites,
// rectangles, lines and state words), one packet per call as the frame code
// calls it (one packet in sixteen a polyline, whose diagonal segments cost
// two triangles a pixel), against the emulator drawing the same packets into VRAM in the
// same run: "layer2d translate R x" (goal 0.5 or less).
//
//   tw_bench_remaster_draw

#include <cstdio>
#include <random>
#include <vector>

#include "emulator-core/gpu/gpu.hpp"
#include "native/layer2d/translator.hpp"
#include "run_timing.hpp"

namespace {

using namespace tw::remaster::layer2d;

std::uint32_t xy(int x, int y) { return (static_cast<std::uint32_t>(y & 0x7FF) << 16) | static_cast<std::uint32_t>(x & 0x7FF); }

std::vector<std::vector<std::uint32_t>> build_packets(unsigned seed) {
    std::mt19937 engine(seed);
    auto rng = [&]() { return static_cast<std::uint32_t>(engine()); };
    auto coord = [&](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo)); };
    std::vector<std::vector<std::uint32_t>> out{
        {0xE1000000 | 10u | (1u << 7) | (1u << 9)}, {0xE3000000}, {0xE4000000 | (239u << 10) | 319u}, {0xE5000000}};
    while (out.size() < 1000) {
        const int x = coord(0, 280), y = coord(0, 200);
        const std::uint32_t c = rng() & 0xFFFFFF;
        switch (out.size() % 16 / 2) {
            case 0:
                out.push_back({0x20000000 | c, xy(x, y), xy(x + 12, y), xy(x, y + 12)});
                break;
            case 1:
                out.push_back({0x30000000 | c, xy(x, y), rng() & 0xFFFFFF, xy(x + 10, y + 3), rng() & 0xFFFFFF, xy(x + 2, y + 11)});
                break;
            case 2:
                out.push_back({0x7C808080, xy(x, y), 0x7FC00000});
                break;
            case 3:
                out.push_back({0x2C808080, xy(x, y), 0x7FC00000, xy(x + 16, y), 0x000A0010, xy(x, y + 16), 0x1000,
                               xy(x + 16, y + 16), 0x1010});
                break;
            case 4:
                out.push_back({0x3E808080, xy(x, y), 0x7FC00000, c, xy(x + 20, y + 2), 0x002A0014, c, xy(x + 1, y + 18),
                               0x1200, rng() & 0xFFFFFF, xy(x + 22, y + 21), 0x1414});
                break;
            case 5:
                out.push_back({0x60000000 | c, xy(x, y), 0x00060008});
                break;
            case 6:
                // One in sixteen a polyline, the rest of its pair a sprite.
                if (out.size() % 2 == 0)
                    out.push_back({0x48000000 | c, xy(x, y), xy(x + 30, y + 7), xy(x + 5, y + 20), 0x55555555});
                else
                    out.push_back({0x7C808080, xy(x, y), 0x7FC00000});
                break;
            default:
                out.push_back({0x24808080, xy(x, y), 0x7FC00000, xy(x + 14, y + 1), 0x000A000E, xy(x + 3, y + 13), 0x0D00});
                break;
        }
    }
    return out;
}

}  // namespace

int main() {
    const auto words = build_packets(28);
    std::vector<Gp0Packet> packets;
    for (const auto& w : words) packets.push_back(make_packet(w));

    Translator translator = new_translator();
    std::size_t vertices = 0;
    const double translate = tw::bench::best_of(200, [&] {
        translator.state = DrawState{};
        vertices = 0;
        for (const Gp0Packet& p : packets) vertices += translate_packets(translator, std::span<const Gp0Packet>(&p, 1)).vertices.size();
    });

    corvane::Gpu gpu = corvane::new_gpu();
    const double emulate = tw::bench::best_of(200, [&] {
        for (const auto& w : words)
            for (const std::uint32_t word : w) corvane::gp0_process_word(gpu, word, false);
    });

    std::printf("remaster_draw: %zu packets, %zu vertices; translate %.1f us, emulator %.1f us\n", packets.size(),
                vertices, translate * 1e6, emulate * 1e6);
    std::printf("layer2d translate %.3f x\n", translate / emulate);
    return 0;
}
