#pragma once
// Booting a disc on the synthetic BIOS: what the BIOS shell would have done
// by the time the game's executable starts. SYSTEM.CNF and the executable
// are read straight from the disc image; the machine is left with the
// executable in RAM, the devices in their after-BIOS state, the processor at
// the entry point and the kernel in guest RAM.

#include <cstdint>
#include <expected>

#include "emulator-core/cdrom/disc.hpp"
#include "emulator-core/cdrom/disc_files.hpp"
#include "emulator-core/hle/system_cnf.hpp"

namespace corvane {

struct Bus;
struct Cpu;

struct BootFiles {
    BootConfig config;
    PsxExe exe;
};

// SYSTEM.CNF;1 (defaults when the disc has none) and the executable it names.
[[nodiscard]] std::expected<BootFiles, BootError> load_boot_files(const Disc& disc);

// Boots `disc` on a power-on machine. On failure the machine may already be
// written to and is to be discarded; callers print
// "the disc didn't boot: " + boot_error_debug(error).
[[nodiscard]] std::expected<void, BootError> boot_from_disc(Bus& bus, Cpu& cpu, const Disc& disc);

}  // namespace corvane
