#pragma once
// SYSTEM.CNF, the disc's boot configuration: the boot executable's path and
// arguments and the kernel's thread, event and stack settings.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace corvane {

// What SYSTEM.CNF says; the defaults apply to missing keys and to a disc
// without the file.
struct BootConfig {
    std::string boot_path = "PSX.EXE;1";  // normalised components joined with '\'
    std::optional<std::vector<std::uint8_t>> boot_args;  // absent when empty
    std::uint32_t tcb_count = 4;
    std::uint32_t event_count = 0x10;
    std::uint32_t stack = 0x801FFF00;

    friend bool operator==(const BootConfig&, const BootConfig&) = default;
};

// Nothing when the text has no BOOT line. Lines end at every CR and LF;
// keys are case-blind; TCB, EVENT and STACK are hexadecimal without prefix
// (the first other character ends the number).
[[nodiscard]] std::optional<BootConfig> parse_system_cnf(std::span<const std::uint8_t> bytes);

}  // namespace corvane
