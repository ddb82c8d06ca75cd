// Disc boot and CD-bound running on the synthetic BIOS.
//  1. Boot-to-entry: boot_from_disc on a power-on machine (SYSTEM.CNF, the
//     executable read from the image, the kernel written), against one
//     59.29 Hz frame of real time; goal below 1.
//  2. A guest streaming a 4 MiB file through BIOS reads (the drive's timing,
//     DMA channel 3): emulated frames per host second against real time;
//     goal at least 10 x, which needs the idle skip to make waiting on the
//     drive cheap.
// Needs xorriso and the cross-built guest programs; prints why when not.
//   tw_bench_emu_boot [boots]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_args.hpp"
#include "emulator-core/bus/bus.hpp"
#include "emulator-core/cdrom/cdrom.hpp"
#include "emulator-core/cpu/cpu.hpp"
#include "emulator-core/cpu/step.hpp"
#include "emulator-core/hle/hle_boot.hpp"
#include "emulator-core/testing/disc_fixtures.hpp"
#include "harness/guest_harness.hpp"

namespace {

using namespace corvane;
using namespace corvane::testing;

constexpr double kFrameSeconds = 1.0 / 59.29;
constexpr std::uint32_t kStreamBytes = 4u << 20;

std::vector<std::uint8_t> text(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<std::uint8_t> stream_file() {
    std::vector<std::uint8_t> v(kStreamBytes);
    for (std::uint32_t i = 0; i < kStreamBytes; ++i) {
        v[i] = static_cast<std::uint8_t>(i / 2048 + i);
    }
    return v;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    const auto line = tw::bench::read_bench_command_line(argc, argv, "tw_bench_emu_boot", {{"boots"}});
    if (line.exit) return *line.exit;
    const int boots = line.number(0, 50);
    const auto dir = guest_program_dir();
    if (!dir) {
        std::fprintf(stderr, "emu_boot: guest programs were not built (no mipsel toolchain)\n");
        return 1;
    }
    const auto exe = read_file(*dir / "stream_read.exe");
    if (!exe) {
        std::fprintf(stderr, "emu_boot: %s\n", exe.error().c_str());
        return 1;
    }
    ScratchDir scratch("emu_boot_bench");
    const auto iso = make_iso(scratch, {{"SYSTEM.CNF", text("BOOT = cdrom:\\STREAM.EXE;1\r\nTCB = 4\r\nEVENT = 10\r\n")},
                                        {"STREAM.EXE", *exe},
                                        {"DATA/BIG.BIN", stream_file()}});
    if (iso.empty()) {
        std::fprintf(stderr, "emu_boot: xorriso not found\n");
        return 1;
    }
    const Disc disc = disc_from_sector_source(memory_source(raw_mode2_image(iso, mode2(true))));

    // 1. Boot to entry, each on a fresh power-on machine (built outside the
    // timed part).
    double boot_seconds = 0;
    for (int i = 0; i < boots; ++i) {
        Bus bus = new_bus();
        Cpu cpu = new_cpu();
        const auto t0 = std::chrono::steady_clock::now();
        const auto r = boot_from_disc(bus, cpu, disc);
        boot_seconds += seconds_since(t0);
        if (!r) {
            std::fprintf(stderr, "the disc didn't boot: %s\n", boot_error_debug(r.error()).c_str());
            return 1;
        }
    }
    const double per_boot = boot_seconds / boots;
    std::printf("emu_boot: boot to entry %.3f ms (%d boots)\n", per_boot * 1e3, boots);
    std::printf("emu_boot: %.3f of one 59.29 Hz frame; goal below 1\n", per_boot / kFrameSeconds);

    // 2. The streaming guest, from boot to its done marker.
    GuestMachine m{new_bus(), new_cpu()};
    std::string console;
    m.bus.hle.console = [&](std::string_view s) { console.append(s); };
    if (const auto r = boot_from_disc(m.bus, m.cpu, disc); !r) {
        std::fprintf(stderr, "the disc didn't boot: %s\n", boot_error_debug(r.error()).c_str());
        return 1;
    }
    cdrom_insert_disc(m.bus.cdrom, disc);
    const auto t0 = std::chrono::steady_clock::now();
    std::uint64_t frames = 0;
    bool finished = false;
    while (frames < 5000 && !finished) {
        const auto n = cpu_run_frame(m.cpu, m.bus);
        if (!n) {
            std::fprintf(stderr, "frame failed: %s\n", n.error().c_str());
            return 1;
        }
        ++frames;
        finished = reported(m, 3);
    }
    const double seconds = seconds_since(t0);
    if (!finished || result(m, 0) != 0 || reported(m, 250)) {
        std::fprintf(stderr, "emu_boot: the streaming guest failed (console: %s)\n", console.c_str());
        return 1;
    }
    const double fps = static_cast<double>(frames) / seconds;
    std::printf("emu_boot: streamed 4 MiB in %llu frames (%.2f emulated s), %.3f host s\n",
                static_cast<unsigned long long>(frames), static_cast<double>(frames) * kFrameSeconds, seconds);
    std::printf("emu_boot: %.0f frames per host second, %.1f x real time; goal at least 10 x\n", fps,
                fps * kFrameSeconds);
    return 0;
}
