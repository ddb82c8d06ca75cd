#pragma once
// BIOS calls that reach hardware or kernel set-up: the GPU calls, SetMem,
// the ROM-font lookups of Shift-JIS characters, the CD-ROM event and
// interrupt set-up of _96_init and its removal, and GetB0Table/GetC0Table,
// where the kernel patch routines a game runs against the firmware's code
// are recognised (and recorded, not applied).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "emulator-core/hle/hle_files.hpp"

namespace corvane {

struct Bus;

inline constexpr std::uint32_t kTableB = 0x0874;
inline constexpr std::uint32_t kTableC = 0x0674;
inline constexpr std::uint32_t kCdIoElement = 0x3140;
inline constexpr std::uint32_t kCdDmaElement = 0x3150;
inline constexpr std::uint32_t kCdReadyWord = 0x0A20;
inline constexpr std::uint32_t kCdEventWords = 0x0AA0;

// A(48h)-A(4Eh), A(54h), A(56h), A(71h), A(72h), A(9Fh), B(51h), B(53h),
// B(56h), B(57h); nothing for any other function (table 0 A, 1 B).
[[nodiscard]] std::optional<HleCallResult> hle_service_call(Bus& bus, std::uint8_t table, std::uint8_t function,
                                                            std::array<std::uint32_t, 32>& regs);

// The CD-ROM chain elements on chain 0, the five CD-ROM events, 0x0A20 := 1.
void cd_setup(Bus& bus);
// Closes the CD-ROM events and unlinks the elements when 0x0A20 is set.
void cd_remove(Bus& bus);

// The ROM-font index of a Shift-JIS code: within the 524 non-kanji glyphs
// for JIS rows 1-8, within the kanji section for rows 16-47.
struct FontGlyph {
    bool kanji = false;
    std::uint32_t index = 0;
};
[[nodiscard]] std::optional<FontGlyph> font_glyph_of(std::uint32_t code);
[[nodiscard]] std::uint32_t krom2_raw_add(std::uint32_t code);
[[nodiscard]] std::uint32_t krom2_offset(std::uint32_t code);

// The patch routine numbers (0-8) recognised in the code at a
// GetB0Table (`b_table` true) or GetC0Table return address.
[[nodiscard]] std::vector<std::uint8_t> recognise_kernel_patches(std::span<const std::uint32_t> code, bool b_table);
[[nodiscard]] std::string_view kernel_patch_name(std::uint8_t number);
// Records each recognised routine once; an empty list records
// "unrecognised:<ra>" and writes a line to standard error.
void record_kernel_patches(Bus& bus, std::span<const std::uint8_t> numbers, std::uint32_t ra);

}  // namespace corvane
