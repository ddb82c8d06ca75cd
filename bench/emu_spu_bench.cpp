// The SPU's sample tick with all 24 voices sounding (looping ADPCM blocks at
// different pitches, every voice into the reverb, the after-BIOS reverb set-up
// with reverb writes on) and CD audio fed in as the bus feeds it: output
// samples per host second against the console's 44,100; goal at least 20 x.
//   tw_bench_emu_spu [seconds of emulated audio]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "emulator-core/spu/spu.hpp"

namespace {

using namespace corvane;

void write(Spu& s, std::uint32_t addr, std::uint16_t v) { spu_write_register(s, addr, v, s.sample_cycle); }

Spu loaded_spu() {
    Spu s = new_spu();
    spu_set_after_bios_state(s);
    // Sixteen blocks of a noisy waveform at 0x1000, the last looping back.
    std::uint32_t seed = 1;
    for (std::uint32_t b = 0; b < 16; ++b) {
        const std::uint32_t a = 0x1000 + 16 * b;
        s.ram[a] = static_cast<std::uint8_t>(((b % 5) << 4) | (b % 12));
        s.ram[a + 1] = b == 0 ? 4 : b == 15 ? 3 : 0;
        for (std::uint32_t k = 2; k < 16; ++k) {
            seed = seed * 1103515245u + 12345u;
            s.ram[a + k] = static_cast<std::uint8_t>(seed >> 16);
        }
    }
    for (std::uint32_t v = 0; v < kSpuVoices; ++v) {
        const std::uint32_t r = kSpuBase + 16 * v;
        write(s, r + 0x0, 0x1800);
        write(s, r + 0x2, 0x1800);
        write(s, r + 0x4, static_cast<std::uint16_t>(0x0800 + 0x100 * v));
        write(s, r + 0x6, 0x1000 / 8);
        write(s, r + 0x8, 0x000F);
        write(s, r + 0xA, 0x0000);
    }
    write(s, 0x1F801DB0, 0x4000);
    write(s, 0x1F801DB2, 0x4000);
    write(s, 0x1F801D88, 0xFFFF);
    write(s, 0x1F801D8A, 0x00FF);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    const double emulated_seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
    const auto samples = static_cast<std::uint64_t>(emulated_seconds * 44100.0);
    Spu s = loaded_spu();
    std::vector<SamplePair> cd(588);
    for (std::size_t i = 0; i < cd.size(); ++i) {
        cd[i].left = cd[i].right = static_cast<std::int16_t>((i % 100) * 300 - 15000);
    }
    std::uint64_t checksum = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (std::uint64_t i = 0; i < samples; ++i) {
        if (i % cd.size() == 0) {
            spu_feed_cd_audio(s, cd);  // one CD sector's worth of 44.1 kHz frames
        }
        spu_tick(s, s.sample_cycle + kSpuCyclesPerSample);
        if (s.output.size() >= 735) {
            for (const SamplePair& p : spu_take_samples(s)) {
                checksum += static_cast<std::uint16_t>(p.left) + static_cast<std::uint16_t>(p.right);
            }
        }
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double rate = static_cast<double>(samples) / secs;
    std::printf("emu_spu: 24 voices, reverb, CD input: %.0f samples per host second = %.1f x real time "
                "(goal 20 x; active voices 0x%06X, checksum %llu)\n",
                rate, rate / 44100.0, s.active_voices, static_cast<unsigned long long>(checksum));
    return 0;
}
