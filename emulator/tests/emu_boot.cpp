// Boots a disc image headless on the synthetic BIOS and prints what the
// guest writes to its console:
//   emu_boot <image> [frames]
// The image is a cue sheet (its first data track is booted), raw
// (2352-byte sectors) or plain ISO 9660 (2048-byte sectors). The run ends
// after `frames` frames (600 by default) or when a test program writes the
// debug port's done marker. A disc that does not boot prints "the disc
// didn't boot: " and the error.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/bus/debug_port.hpp"
#include "emulator-core/cdrom/cdrom.hpp"
#include "emulator-core/cpu/cpu.hpp"
#include "emulator-core/cpu/step.hpp"
#include "emulator-core/hle/hle_boot.hpp"
#include "emulator-core/testing/disc_fixtures.hpp"

#include "cue_sheet.hpp"
#include "tw-core/testing/helper_options.hpp"

namespace {

constexpr std::uint8_t kMarkerDone = 2;

bool done_marker(const corvane::Bus& bus) {
    const corvane::DebugMarkerPort& port = *bus.debug_port;
    for (std::size_t i = 0; i < port.marker_count(); ++i) {
        if (port.marker(i).code == kMarkerDone) {
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    static constexpr std::string_view kUsage = "emu_boot <image> [frames]";
    if (auto done = tw::core::testing::check_helper_options(argc, argv, {kUsage, {}, {}})) return *done;
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s\n", kUsage.data());
        return 2;
    }
    std::uint64_t frames = 600;
    if (argc == 3) {
        char* end = nullptr;
        frames = std::strtoull(argv[2], &end, 10);
        if (end == argv[2] || *end != '\0') {
            std::fprintf(stderr, "emu_boot: frames must be a number\n");
            return 2;
        }
    }
    std::filesystem::path image = argv[1];
    std::uint64_t offset = 0;
    std::optional<std::uint32_t> sector_bytes;
    if (corvane::testing::is_cue_sheet(image)) {
        const auto track = corvane::testing::read_cue_sheet(image);
        if (!track) {
            std::fprintf(stderr, "emu_boot: %s\n", track.error().c_str());
            return 2;
        }
        image = track->file;
        offset = track->offset;
        sector_bytes = track->sector_bytes;
    }
    std::ifstream in(image, std::ios::binary);
    if (!in || !in.seekg(static_cast<std::streamoff>(offset))) {
        std::fprintf(stderr, "emu_boot: cannot open %s\n", image.string().c_str());
        return 2;
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    const bool cooked = sector_bytes ? *sector_bytes == 2048 : bytes.size() % 2352 != 0 && bytes.size() % 2048 == 0;
    if (cooked) {
        bytes = corvane::testing::raw_mode2_image(bytes, corvane::testing::mode2(false));
    }
    const corvane::Disc disc = corvane::disc_from_sector_source(corvane::testing::memory_source(std::move(bytes)));

    corvane::Bus bus = corvane::new_bus();
    corvane::Cpu cpu = corvane::new_cpu();
    const auto booted = corvane::boot_from_disc(bus, cpu, disc);
    if (!booted) {
        std::printf("the disc didn't boot: %s\n", corvane::boot_error_debug(booted.error()).c_str());
        return 1;
    }
    corvane::cdrom_insert_disc(bus.cdrom, disc);
    for (std::uint64_t f = 0; f < frames && !done_marker(bus); ++f) {
        const auto n = corvane::cpu_run_frame(cpu, bus);
        if (!n) {
            std::fflush(stdout);
            std::fprintf(stderr, "emu_boot: %s\n", n.error().c_str());
            return 1;
        }
    }
    std::fflush(stdout);
    return 0;
}
