// The GP0 road as a DMA block feeds it: FIFO model, command gathering, cost
// model and busy time, with a frame's worth of small primitives (flat and
// shaded triangles, sprites, monochrome rectangles, state commands). The
// drawing itself is cheap here; the figure shows what the command machine
// around it costs. Prints words per host second.
//
//   tw_bench_emu_gp0 [frames]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench_args.hpp"
#include "emulator-core/gpu/gpu.hpp"

namespace {

using namespace corvane;

std::uint32_t xy(int x, int y) {
    return (static_cast<std::uint32_t>(y & 0x7FF) << 16) | static_cast<std::uint32_t>(x & 0x7FF);
}

std::vector<std::uint32_t> build_frame(unsigned seed) {
    std::mt19937 engine(seed);
    auto rng = [&]() { return static_cast<std::uint32_t>(engine()); };
    auto coord = [&](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo)); };
    std::vector<std::uint32_t> w;
    w.insert(w.end(), {0xE1000000 | 10u | (2u << 7), 0xE3000000, 0xE4000000 | (239u << 10) | 319u, 0xE5000000});
    for (int i = 0; i < 1500; ++i) {
        const int x = coord(0, 300);
        const int y = coord(0, 220);
        switch (i % 5) {
            case 0:
                w.insert(w.end(), {0x20000000 | (rng() & 0xFFFFFF), xy(x, y), xy(x + 12, y), xy(x, y + 12)});
                break;
            case 1:
                w.insert(w.end(), {0x30000000 | (rng() & 0xFFFFFF), xy(x, y), rng() & 0xFFFFFF, xy(x + 10, y + 3),
                                   rng() & 0xFFFFFF, xy(x + 2, y + 11)});
                break;
            case 2:
                w.insert(w.end(), {0x7D808080, xy(x, y), 0x0000});
                break;
            case 3:
                w.insert(w.end(), {0x60000000 | (rng() & 0xFFFFFF), xy(x, y), xy(8, 6)});
                break;
            default:
                w.insert(w.end(), {0xE5000000 | (rng() & 0x3FF), 0xE6000000});
                break;
        }
    }
    return w;
}

}  // namespace

int main(int argc, char** argv) {
    const auto line = tw::bench::read_bench_command_line(argc, argv, "tw_bench_emu_gp0", {{"frames"}});
    if (line.exit) return *line.exit;
    const int frames = line.number(0, 200);
    Gpu gpu = new_gpu();
    gpu.fifo_model = true;
    const std::vector<std::uint32_t> frame = build_frame(3);

    const auto t0 = std::chrono::steady_clock::now();
    std::uint64_t stalled = 0;
    for (int f = 0; f < frames; ++f) {
        for (std::uint32_t word : frame) {
            stalled += gpu_fifo_make_room(gpu);
            gpu_gp0_write(gpu, word);
            gpu_advance(gpu, 4);
        }
        gpu_advance(gpu, 100'000);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double words = static_cast<double>(frame.size()) * frames;
    std::printf("emu_gp0: %zu words per frame, %d frames in %.3f s\n", frame.size(), frames, seconds);
    std::printf("emu_gp0: %.1f M words per host second, %.1f frames per host second\n", words / seconds / 1e6,
                frames / seconds);
    std::printf("emu_gp0: GPU busy stalls %.0f cycles per frame\n", static_cast<double>(stalled) / frames);
    return 0;
}
