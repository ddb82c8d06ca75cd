// The SPU's sample tick with all 24 voices sounding (looping ADPCM blocks at
// different pitches, every voice into the reverb, the after-BIOS reverb set-up
// with reverb writes on) and CD input coming the machine's way: the drive's
// XA path (ADPCM decode of 4-bit stereo 37.8 kHz sectors, the 7-in-6
// resampler, the volume mix, the ring) and the bus's `spu_run_samples`, which
// moves the ring into the SPU before each batch of samples. Output samples
// per host second against the console's 44,100; goal at least 20 x. A second
// run plays CD-DA (`cdda_render` from an audio track) instead of XA, and a
// third line times the XA path alone.
//   tw_bench_emu_spu [seconds of emulated audio]

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <vector>

#include "bench_args.hpp"
#include "emulator-core/bus/bus.hpp"
#include "emulator-core/bus/glue.hpp"
#include "emulator-core/cdrom/cd_audio.hpp"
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

// XA sectors of a 4-bit stereo 37.8 kHz stream: units cycle through the
// four filters, samples follow two sines.
std::vector<RawSectorBytes> xa_stream(std::size_t count) {
    std::vector<RawSectorBytes> out(count);
    for (std::size_t n = 0; n < count; ++n) {
        RawSectorBytes& s = out[n];
        s[15] = 2;
        s[16] = s[20] = 1;
        s[17] = s[21] = 1;
        s[18] = s[22] = 0x64;
        s[19] = s[23] = 0x01;
        for (std::size_t g = 0; g < 18; ++g) {
            std::uint8_t* grp = s.data() + 24 + 128 * g;
            for (std::size_t u = 0; u < 8; ++u) {
                grp[4 + u] = static_cast<std::uint8_t>(((u % 4) << 4) | (6 + (g + u) % 5));
            }
            for (std::size_t i = 16; i < 128; ++i) {
                const double x = static_cast<double>((n * 18 + g) * 112 + i);
                grp[i] = static_cast<std::uint8_t>((static_cast<int>(7 * std::sin(x / 17)) & 15) |
                                                   ((static_cast<int>(7 * std::sin(x / 5)) & 15) << 4));
            }
        }
    }
    return out;
}

// An audio track of `sectors` sectors of a stereo sweep.
Disc cdda_disc(std::uint32_t sectors) {
    std::vector<std::uint8_t> bytes(std::size_t{sectors} * kRawSectorBytes);
    for (std::size_t f = 0; f < bytes.size() / 4; ++f) {
        const auto v = static_cast<std::int16_t>(12000 * std::sin(static_cast<double>(f) * f * 1e-7));
        store_le16(&bytes[4 * f], static_cast<std::uint16_t>(v));
        store_le16(&bytes[4 * f + 2], static_cast<std::uint16_t>(-v));
    }
    Disc d;
    d.tracks.push_back(Track{std::make_shared<MemorySectorSource>(std::move(bytes)), 0, sectors, 0, 0, 1, true});
    return d;
}

struct Run {
    double rate = 0;
    std::uint64_t checksum = 0;
    std::uint32_t active_voices = 0;
};

// One video frame's samples at a time, as the frame loop catches the SPU up.
Run run(std::uint64_t samples, bool xa) {
    Bus bus = new_bus();
    bus.spu = loaded_spu();
    const auto sectors = xa_stream(64);
    bus.cdrom.volume_left_to_left = 0x70;
    bus.cdrom.volume_right_to_left = 0x10;
    bus.cdrom.volume_left_to_right = 0x10;
    bus.cdrom.volume_right_to_right = 0x70;
    if (xa) {
        bus.cdrom.mode = 0x40;
        bus.cdrom.xa_stream_state = 1;
    } else {
        cdrom_insert_disc(bus.cdrom, cdda_disc(75));
        bus.cdrom.status_bits = 0x82;
    }
    Run r;
    std::size_t next_sector = 0;
    std::uint64_t fed = 0;  // 44.1 kHz frames the XA path has produced
    const auto t0 = std::chrono::steady_clock::now();
    for (std::uint64_t done = 0; done < samples;) {
        const std::uint64_t n = std::min<std::uint64_t>(735, samples - done);
        if (xa) {
            // The drive reads an XA sector whenever the SPU is about to run
            // out (one 4-bit stereo sector lasts 2,352 samples).
            while (fed < done + n + 2352) {
                xa_decode_sector(bus.cdrom, sectors[next_sector++ % sectors.size()]);
                fed += 2352;
            }
        } else if (!(bus.cdrom.status_bits & 0x80) || bus.cdrom.position >= 74) {
            bus.cdrom.position = 0;
            bus.cdrom.status_bits = 0x82;
        }
        spu_run_samples(bus, n);
        done += n;
        for (const SamplePair& p : spu_take_samples(bus.spu)) {
            r.checksum += static_cast<std::uint16_t>(p.left) + static_cast<std::uint16_t>(p.right);
        }
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.rate = static_cast<double>(samples) / secs;
    r.active_voices = bus.spu.active_voices;
    return r;
}

// The drive's XA path alone: sectors decoded, resampled and mixed per host
// second, as 44.1 kHz frames against real time.
double xa_path_rate(std::uint64_t samples) {
    CdRom cd = new_cdrom();
    cd.mode = 0x40;
    cd.xa_stream_state = 1;
    cd.volume_left_to_right = 0x10;
    const auto sectors = xa_stream(64);
    const std::uint64_t count = samples / 2352 + 1;
    const auto t0 = std::chrono::steady_clock::now();
    for (std::uint64_t i = 0; i < count; ++i) {
        xa_decode_sector(cd, sectors[i % sectors.size()]);
        cd.audio_samples.frames.clear();
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return static_cast<double>(count) * 2352.0 / secs;
}

}  // namespace

int main(int argc, char** argv) {
    const auto line =
        tw::bench::read_bench_command_line(argc, argv, "tw_bench_emu_spu", {{"emulated seconds", 0.1, true}});
    if (line.exit) return *line.exit;
    const double emulated_seconds = line.number(0, 20.0);
    const auto samples = static_cast<std::uint64_t>(emulated_seconds * 44100.0);
    const Run xa = run(samples, true);
    const Run cdda = run(samples, false);
    const double xa_alone = xa_path_rate(samples);
    std::printf("emu_spu: 24 voices, reverb, CD input (XA): %.0f samples per host second = %.1f x real time "
                "(goal 20 x; active voices 0x%06X, checksum %llu)\n",
                xa.rate, xa.rate / 44100.0, xa.active_voices, static_cast<unsigned long long>(xa.checksum));
    std::printf("emu_spu: 24 voices, reverb, CD input (CD-DA): %.0f samples per host second = %.1f x real time "
                "(checksum %llu)\n",
                cdda.rate, cdda.rate / 44100.0, static_cast<unsigned long long>(cdda.checksum));
    std::printf("emu_spu: the XA path alone (decode, resample, mix): %.0f frames per host second = %.0f x real time\n",
                xa_alone, xa_alone / 44100.0);
    return 0;
}
