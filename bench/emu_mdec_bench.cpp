// The MDEC decoding movie frames as a player drives it: the quantisation and
// scale tables once, then per 320x240 frame (300 colour macroblocks of
// typical movie density: a DC term and a few AC terms per block) one DMA-in
// transfer and DMA-out reads of the 15-bit pixels. Macroblocks per host
// second against a 320x240 movie at 15 frames a second (4,500 a second);
// goal at least 20 x. The 24-bit rate is printed beside it.
//   tw_bench_emu_mdec [frames]

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "bench_args.hpp"
#include "emulator-core/mdec/mdec.hpp"

namespace {

using namespace corvane;

constexpr std::uint32_t kMacroblocksPerFrame = (320 / 16) * (240 / 16);
constexpr double kRealTimeMacroblocks = kMacroblocksPerFrame * 15.0;

void data(Mdec& m, std::uint32_t v) { mdec_write_register(m, kMdecData, v, 0); }

void load_tables(Mdec& m) {
    data(m, 0x40000001);
    for (std::uint32_t i = 0; i < 32; ++i) {
        const std::uint32_t q = 2 + (i & 15);
        data(m, q * 0x01010101u);
    }
    std::vector<std::uint16_t> entry(64);
    for (int u = 0; u < 8; ++u) {
        for (int x = 0; x < 8; ++x) {
            const double a = u == 0 ? 1.0 / std::numbers::sqrt2 : 1.0;
            entry[static_cast<std::size_t>(u * 8 + x)] = static_cast<std::uint16_t>(
                static_cast<int>(std::lround(32767.0 * a * std::cos((2 * x + 1) * u * std::numbers::pi / 16))));
        }
    }
    data(m, 0x60000000);
    for (std::size_t i = 0; i < 32; ++i) {
        data(m, entry[2 * i] | (static_cast<std::uint32_t>(entry[2 * i + 1]) << 16));
    }
}

// One frame of coded macroblocks: per block a DC term with quantiser 6 and
// 3-12 AC terms with short runs, then the end code; padded with end codes.
std::vector<std::uint32_t> coded_frame(std::uint32_t seed) {
    std::vector<std::uint16_t> h;
    for (std::uint32_t mb = 0; mb < kMacroblocksPerFrame; ++mb) {
        for (int b = 0; b < 6; ++b) {
            seed = seed * 1103515245u + 12345u;
            h.push_back(static_cast<std::uint16_t>((6u << 10) | ((seed >> 16) & 0x3FF)));
            const std::uint32_t terms = 3 + (seed >> 8) % 10;
            for (std::uint32_t t = 0; t < terms; ++t) {
                seed = seed * 1103515245u + 12345u;
                const std::uint32_t run = (seed >> 20) % 3;
                const std::uint32_t level = ((seed >> 8) % 41) - 20;
                h.push_back(static_cast<std::uint16_t>((run << 10) | (level & 0x3FF)));
            }
            h.push_back(kMdecEndCode);
        }
    }
    while (h.size() % 64 != 0) {
        h.push_back(kMdecEndCode);
    }
    std::vector<std::uint32_t> words(h.size() / 2);
    for (std::size_t i = 0; i < words.size(); ++i) {
        words[i] = h[2 * i] | (static_cast<std::uint32_t>(h[2 * i + 1]) << 16);
    }
    return words;
}

// Decodes `frames` frames at the given depth; returns macroblocks per second.
double run(std::uint32_t depth, int frames, const std::vector<std::vector<std::uint32_t>>& movie,
           std::uint64_t& checksum) {
    Mdec m;
    load_tables(m);
    const std::size_t words_per_mb = depth == 2 ? 192 : 128;
    std::vector<std::uint32_t> out(words_per_mb * 20);  // one row of macroblocks a read
    const auto t0 = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; ++f) {
        const std::vector<std::uint32_t>& coded = movie[static_cast<std::size_t>(f) % movie.size()];
        data(m, 0x20000000u | (depth << 27) | (1u << 25) | static_cast<std::uint32_t>(coded.size() & 0xFFFF));
        mdec_dma_in(m, coded);
        for (std::uint32_t row = 0; row < kMacroblocksPerFrame / 20; ++row) {
            mdec_dma_out(m, out);
            checksum += out[row % out.size()];
        }
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (m.macroblocks != static_cast<std::uint64_t>(frames) * kMacroblocksPerFrame) {
        std::fprintf(stderr, "emu_mdec: decoded %llu macroblocks, expected %llu\n",
                     static_cast<unsigned long long>(m.macroblocks),
                     static_cast<unsigned long long>(frames) * kMacroblocksPerFrame);
        std::exit(1);
    }
    return static_cast<double>(m.macroblocks) / secs;
}

}  // namespace

int main(int argc, char** argv) {
    const auto line = tw::bench::read_bench_command_line(argc, argv, "tw_bench_emu_mdec", {{"frames"}});
    if (line.exit) return *line.exit;
    const int frames = line.number(0, 600);
    std::vector<std::vector<std::uint32_t>> movie;
    for (std::uint32_t f = 0; f < 8; ++f) {
        movie.push_back(coded_frame(f + 1));
    }
    std::uint64_t checksum = 0;
    const double rate15 = run(3, frames, movie, checksum);
    const double rate24 = run(2, frames, movie, checksum);
    std::printf("emu_mdec: 320x240 frames, 15-bit: %.0f macroblocks per host second = %.1f x a 15 fps movie "
                "(goal 20 x); 24-bit: %.0f = %.1f x (checksum %llu)\n",
                rate15, rate15 / kRealTimeMacroblocks, rate24, rate24 / kRealTimeMacroblocks,
                static_cast<unsigned long long>(checksum));
    return 0;
}
