#pragma once
// Runs small guest programs on a fresh machine and reads back what they
// report. Programs report through the debug marker port:
//   value V for result id N:  sw V -> 0x1F802F04, then sw (4 << 24) | N -> 0x1F802F00
//   finished:                 sw (2 << 24) -> 0x1F802F00
//   text (failure notes):     one byte per word -> 0x1F802F0C, line ends at 0x0A
// and the harness reads value_last(N), the text lines and RAM.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/cpu/cpu.hpp"

namespace corvane::testing {

inline constexpr std::uint32_t kGuestLoadAddress = 0x80010000;
inline constexpr std::uint32_t kGuestStackTop = 0x801FFF00;
inline constexpr std::uint8_t kMarkerDone = 2;
inline constexpr std::uint8_t kMarkerValue = 4;

struct GuestMachine {
    Bus bus;
    Cpu cpu;
};

// A power-on machine whose processor starts at kGuestLoadAddress with a
// stack, COP2 usable and interrupts masked.
[[nodiscard]] GuestMachine make_machine();

// Copies instruction words to `address` and points pc at them.
void load_words(GuestMachine& m, std::span<const std::uint32_t> words, std::uint32_t address = kGuestLoadAddress);

// Loads a PS-X EXE image: header checked, payload bounded by RAM, pc, gp and
// sp set from the header.
[[nodiscard]] std::expected<void, std::string> load_psx_exe(GuestMachine& m, std::span<const std::uint8_t> image);
// A power-on machine with `image` loaded, the instruction cache on and the
// block cache as `blocks` says, as the timing guests run; or why the image
// does not load.
[[nodiscard]] std::expected<GuestMachine, std::string> cached_exe_machine(std::span<const std::uint8_t> image,
                                                                          bool blocks);

[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> read_file(const std::filesystem::path& path);

struct RunResult {
    bool finished = false;         // the done marker was written
    std::uint64_t instructions = 0;
    std::string error;             // a step error, if one stopped the run
};

// Steps until the done marker, a step error, or `max_steps`.
[[nodiscard]] RunResult run_to_done(GuestMachine& m, std::uint64_t max_steps = 5'000'000);
// Runs whole frames until the done marker, an error, or `max_frames`.
[[nodiscard]] RunResult run_frames_to_done(GuestMachine& m, std::uint64_t max_frames = 600);

// The last value reported for `id`.
[[nodiscard]] std::uint32_t result(const GuestMachine& m, std::uint16_t id);
// Whether `id` was reported at all.
[[nodiscard]] bool reported(const GuestMachine& m, std::uint16_t id);
// Every text line the program wrote, one per element.
[[nodiscard]] std::vector<std::string> text_lines(const GuestMachine& m);

// The directory the build put the assembled guest programs in, when the
// cross toolchain was there.
[[nodiscard]] std::optional<std::filesystem::path> guest_program_dir();

// n bytes of a file's contents that differ from sector to sector (the
// sector number is mixed in), so a misplaced sector shows.
inline std::vector<std::uint8_t> file_pattern(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        v[i] = static_cast<std::uint8_t>((i * 7 + 1 + (i >> 11)) & 0xFF);
    }
    return v;
}

}  // namespace corvane::testing
