#pragma once
// Where the game keeps its fixed data: the RAM addresses of its tables, how a
// base's layout moves them, and the low-level reads every table reader shares
// (bounded file ranges, strings at game addresses, the ovr/4 pointer list and
// the module-entry map of the arena-module code).

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/release/release.hpp"
#include "tw-core/text/game_text.hpp"

namespace tw::core::gamedata {

// USA RAM addresses of the tables.
inline constexpr std::uint32_t kItemTableAddress = 0x801B5614;
inline constexpr std::uint32_t kItemRowSize = 20;
inline constexpr std::uint32_t kItemRowCount = 215;
inline constexpr std::uint32_t kToyRosterAddress = 0x801B69E0;
inline constexpr std::uint32_t kToyRowSize = 24;
inline constexpr std::uint32_t kToyRowCount = 72;
inline constexpr std::uint32_t kTemplatesAddress = 0x801B552C;
inline constexpr std::uint32_t kTemplatesSize = 80;  // 2 rows of 40 bytes
inline constexpr std::uint32_t kScriptedBattlesAddress = 0x801B53A4;
inline constexpr std::uint32_t kExpStepAddress = 0x8017D808;
inline constexpr std::uint32_t kLevelUpCodeAddress = 0x8017D854;
inline constexpr std::uint32_t kLevelUpCodeWords = 64;

// Both ovr/2 and ovr/4 run here.
inline constexpr std::uint32_t kOverlayBase = 0x801DF000;
inline constexpr std::uint32_t kDropRemapAddress = 0x801FDAFC;
inline constexpr std::uint32_t kDropRemapCount = 206;
inline constexpr std::uint32_t kOvr4PointerListAddress = 0x801FDC98;
inline constexpr std::uint32_t kShopPoolAddress = 0x801FCD04;
inline constexpr std::uint32_t kShopPoolEnd = 0x801FCE00;
inline constexpr std::uint32_t kShopTableAddress = 0x801FCE00;
inline constexpr std::uint32_t kShopCount = 23;

// What every table reader reads from: the disc (its image, file table and
// staged files, none for the retail tables) and the boot executable.
struct GameDataSource {
  fs::DiscView disc;
  const release::BootExe& exe;
};

// The executable's text is two-byte Shift_JIS (the Japanese release), else Latin-1.
bool wide_text(const release::BootExe& exe);

// The address moved by the first main range of the layout that holds it.
std::uint32_t relocate_exe_address(const release::BootExe& exe, std::uint32_t address);
// The file offset of an already placed EXE address, or none outside the EXE.
std::optional<std::uint32_t> exe_offset(const release::BootExe& exe, std::uint32_t address);
// The file offset of a USA address of overlay `overlay`, moved by the first
// range of that overlay that holds it.
std::uint32_t overlay_offset(const release::BootExe& exe, std::uint32_t overlay, std::uint32_t address);

// `length` bytes of the EXE at a USA address placed by the main ranges
// (EXE_ADDRESS naming the placed address when they don't all lie inside).
EditResult<ByteSpan> exe_table_at(const release::BootExe& exe, std::uint32_t usa_address, std::uint64_t length);

// Up to `length` bytes of a game file from `offset`; an offset past the file's
// size is DATA_BAD_FORMAT "{id}: offset {:#x} is past the end ({:#x})", one at
// the size reads nothing. Size and read errors keep their codes.
EditResult<Bytes> read_game_file_range_checked(const GameDataSource& source, std::string_view id,
                                               std::uint32_t offset, std::uint64_t length);

// Appends one code point as UTF-8 (the text module's).
using text::append_utf8;

// True when every byte is below 0x80 (such text reads the same in every encoding).
inline bool is_ascii(ByteSpan bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b < 0x80; });
}

// Game text bytes as text: Shift_JIS (WHATWG, malformed sequences U+FFFD) when
// `wide`, else Latin-1.
std::string decode_game_text(ByteSpan bytes, bool wide);

// The zero-terminated text at an EXE address (already placed); none for 0 and
// for an address outside the EXE.
std::optional<std::string> read_exe_string(const release::BootExe& exe, std::uint32_t address);

// RAM words from `offset` while four bytes remain, up to the first word with
// the top bit clear or above 0x801FFFFF.
std::vector<std::uint32_t> read_ram_pointer_list(ByteSpan bytes, std::uint64_t offset);

// Which arena overlays have an entry point at an address of the arena-module
// code, bit n for overlay n.
using ModuleEntryMap = std::map<std::uint32_t, std::uint32_t>;

struct ModuleEntryRow {
  std::uint32_t address;
  std::uint32_t mask;
};
// The 78 entry points of the USA executable.
const std::vector<ModuleEntryRow>& module_entry_rows();

struct Ovr4Pointers {
  std::vector<std::uint32_t> pointers;
  ModuleEntryMap entries;  // empty unless the layout moves some overlay
};

// The pointer list of ovr/4 (at its placed offset) and the module-entry map.
Ovr4Pointers read_ovr4_pointer_table(const release::BootExe& exe, ByteSpan ovr4);

}  // namespace tw::core::gamedata
