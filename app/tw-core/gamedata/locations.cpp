/*
 * Turns USA addresses into placed addresses or file offsets, and reads bytes, strings and pointer
 * lists from there. Executable addresses move by the layout's main ranges and overlay addresses by
 * the ranges of their own overlay, both through first_range(). Relocation is a separate step:
 * exe_table_at() does it itself, while exe_offset() and read_exe_string() expect an address that
 * has already been moved. Without a layout, addresses keep their USA places.
 */
#include "tw-core/gamedata/locations.hpp"

#include <fmt/format.h>

#include "tw-core/text/shift_jis.hpp"

namespace tw::core::gamedata {
namespace {

// The end is exclusive and the first match wins, so the order of overlapping ranges matters. The
// pointer refers into the vector and is valid only as long as the layout keeps it unchanged.
const layout::AddressRange* first_range(const std::vector<layout::AddressRange>& ranges, std::uint32_t address) {
  for (const auto& r : ranges) {
    if (address >= r.start && address < r.end) return &r;
  }
  return nullptr;
}

}  // namespace

namespace {

// The module-entry rows as (address, overlay numbers).
constexpr std::uint32_t bits(std::initializer_list<unsigned> overlays) {
  // Overlay numbers must stay below 32 to fit the mask. For example, {6, 20} gives 0x40 | 0x100000
  // = 0x100040.
  std::uint32_t mask = 0;
  for (unsigned n : overlays) mask |= 1u << n;
  return mask;
}

}  // namespace

bool wide_text(const release::BootExe& exe) { return release::release_info(exe.release).wide_text; }

std::uint32_t relocate_exe_address(const release::BootExe& exe, std::uint32_t address) {
  if (!exe.layout) return address;
  const auto* r = first_range(exe.layout->main, address);
  if (!r) return address;
  // The sum is made in signed 64 bits because a delta can be negative: 0x801B5614 with -0x10
  // becomes 0x801B5604.
  return static_cast<std::uint32_t>(static_cast<std::int64_t>(address) + r->delta);
}

std::optional<std::uint32_t> exe_offset(const release::BootExe& exe, std::uint32_t address) {
  auto offset = release::exe_offset_of(exe, address);
  if (!offset) return std::nullopt;
  return *offset;
}

std::uint32_t overlay_offset(const release::BootExe& exe, std::uint32_t overlay, std::uint32_t address) {
  // The address must not lie below kOverlayBase, or the unsigned subtraction wraps. The drop remap
  // at 0x801FDAFC gives 0x1EAFC.
  const std::uint32_t unmoved = address - kOverlayBase;
  if (!exe.layout) return unmoved;
  auto it = exe.layout->ovr.find(overlay);
  if (it == exe.layout->ovr.end()) return unmoved;
  // Ranges are given in RAM addresses, so the lookup takes the address while the delta is added to
  // the offset.
  const auto* r = first_range(it->second, address);
  if (!r) return unmoved;
  return static_cast<std::uint32_t>(static_cast<std::int64_t>(unmoved) + r->delta);
}

EditResult<ByteSpan> exe_table_at(const release::BootExe& exe, std::uint32_t usa_address, std::uint64_t length) {
  // Only the table's first address picks the range; a table that crosses the end of a range still
  // moves as one block. The result is a view, so the executable must outlive it.
  auto slice = release::exe_slice_at(exe, relocate_exe_address(exe, usa_address), length);
  if (!slice) return std::unexpected(EditError::from(slice.error()));
  return *slice;
}

EditResult<Bytes> read_game_file_range_checked(const GameDataSource& source, std::string_view id,
                                               std::uint32_t offset, std::uint64_t length) {
  auto size = fs::game_file_size(source.disc.table, source.disc.staged, id);
  if (!size) return std::unexpected(EditError::from(size.error()));
  // An offset equal to the size passes and yields no bytes; only a larger one is refused here,
  // before the range read sees it.
  if (offset > *size) {
    return edit_error("DATA_BAD_FORMAT", "{}: offset {:#x} is past the end ({:#x})", id, offset, *size);
  }
  auto bytes = fs::read_game_file_range(source.disc.image, source.disc.table, source.disc.staged, id, offset, length);
  if (!bytes) return std::unexpected(EditError::from(bytes.error()));
  return std::move(*bytes);
}

std::string decode_game_text(ByteSpan bytes, bool wide) {
  // Plain ASCII reads the same in either encoding.
  if (is_ascii(bytes)) return std::string(bytes.begin(), bytes.end());
  std::string out;
  // This is a minimum, since a byte of 0x80 or more takes at least two bytes in UTF-8.
  out.reserve(bytes.size());
  if (!wide) {
    // In Latin-1 the byte value is the code point itself.
    for (std::uint8_t b : bytes) append_utf8(out, b);
    return out;
  }
  // The WHATWG Shift_JIS decoder, its two-byte step shared with the text module.
  for (std::size_t i = 0; i < bytes.size();) {
    const std::uint8_t b = bytes[i];
    if (b <= 0x80) {
      append_utf8(out, b);
      ++i;
    } else if (b >= 0xA1 && b <= 0xDF) {
      // Single-byte halfwidth katakana map in a straight line: 0xA1 to U+FF61, 0xDF to U+FF9F.
      append_utf8(out, 0xFF61 + (b - 0xA1));
      ++i;
    } else if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) {
      // A lead byte with nothing after it becomes one replacement character and ends the text.
      if (i + 1 >= bytes.size()) {
        append_utf8(out, 0xFFFD);
        break;
      }
      const std::uint8_t trail = bytes[i + 1];
      if (auto c = text::decode_wide_char(b, trail)) {
        append_utf8(out, *c);
        i += 2;
      } else {
        // The pair 0x82 0x41 gives U+FFFD and then "A", while 0x81 0xFF gives a single U+FFFD.
        append_utf8(out, 0xFFFD);
        // An ASCII trail is read again as a character of its own.
        i += trail < 0x80 ? 1 : 2;
      }
    } else {
      // Only 0xA0 and 0xFD to 0xFF reach this branch; they can start nothing, so one byte is
      // skipped.
      append_utf8(out, 0xFFFD);
      ++i;
    }
  }
  return out;
}

std::optional<std::string> read_exe_string(const release::BootExe& exe, std::uint32_t address) {
  if (address == 0) return std::nullopt;
  auto offset = exe_offset(exe, address);
  if (!offset) return std::nullopt;
  ByteSpan rest = ByteSpan(exe.bytes).subspan(*offset);
  // Searching byte by byte works for Shift_JIS too, as zero is never a valid trail byte. A zero at
  // the address itself gives an empty string, which is distinct from no value.
  std::size_t n = 0;
  while (n < rest.size() && rest[n] != 0) ++n;
  return decode_game_text(rest.first(n), wide_text(exe));
}

std::vector<std::uint32_t> read_ram_pointer_list(ByteSpan bytes, std::uint64_t offset) {
  std::vector<std::uint32_t> out;
  for (std::uint64_t at = offset; fits(bytes.size(), at, 4); at += 4) {
    const std::uint32_t word = load_u32le(bytes.data() + at);
    // The first word that fails ends the list and is not returned. Both 0x80000000 and 0x801FFFFF
    // are accepted.
    if ((word & 0x80000000u) == 0 || word > 0x801FFFFFu) break;
    out.push_back(word);
  }
  return out;
}

const std::vector<ModuleEntryRow>& module_entry_rows() {
  // Built on the first call and kept for the rest of the program, so callers may hold the
  // reference.
  static const std::vector<ModuleEntryRow> rows = {
      {0x8014F004, bits({7, 8, 9, 10, 11, 19, 20, 25})},
      {0x8014F00C, bits({6, 20})},
      {0x8014F01C, bits({18, 22})},
      {0x8014F04C, bits({15, 21})},
      {0x8014F068, bits({18})},
      {0x8014F084, bits({10, 21})},
      {0x8014F094, bits({11, 12})},
      {0x8014F09C, bits({11})},
      {0x8014F0B4, bits({13})},
      {0x8014F120, bits({14})},
      {0x8014F2C0, bits({20})},
      {0x8014F360, bits({14})},
      {0x8014F404, bits({15})},
      {0x8014F45C, bits({8})},
      {0x8014F4CC, bits({9})},
      {0x8014F4D0, bits({12})},
      {0x8014F4FC, bits({20})},
      {0x8014F52C, bits({20})},
      {0x8014F6C4, bits({22})},
      {0x8014F6F0, bits({6})},
      {0x8014F78C, bits({11})},
      {0x8014F888, bits({20})},
      {0x8014F908, bits({7})},
      {0x8014F938, bits({17})},
      {0x8014FA88, bits({21})},
      {0x8014FA98, bits({13})},
      {0x8014FB08, bits({18})},
      {0x8014FBA0, bits({9})},
      {0x8014FBE4, bits({8})},
      {0x8014FC28, bits({10, 22})},
      {0x8014FE68, bits({6})},
      {0x8014FFC8, bits({17})},
      {0x80150004, bits({13})},
      {0x80150008, bits({22})},
      {0x80150038, bits({21})},
      {0x80150090, bits({14})},
      {0x801500A8, bits({20})},
      {0x80150158, bits({11})},
      {0x801501AC, bits({10})},
      {0x80150230, bits({12})},
      {0x80150278, bits({6})},
      {0x801502B8, bits({21})},
      {0x801503BC, bits({21})},
      {0x80150400, bits({9})},
      {0x80150440, bits({7, 18})},
      {0x80150480, bits({8})},
      {0x801504A4, bits({11})},
      {0x80150580, bits({14})},
      {0x80150590, bits({6})},
      {0x80150760, bits({17})},
      {0x8015079C, bits({22})},
      {0x801507F0, bits({8})},
      {0x80150800, bits({14})},
      {0x801508E4, bits({21})},
      {0x8015091C, bits({10})},
      {0x80150998, bits({20, 21})},
      {0x80150B04, bits({6, 13})},
      {0x80150B60, bits({22})},
      {0x80150B64, bits({16})},
      {0x80150C38, bits({20})},
      {0x80150D00, bits({8})},
      {0x80150E50, bits({22})},
      {0x80150E9C, bits({11})},
      {0x80150F50, bits({21})},
      {0x80150F74, bits({10})},
      {0x8015100C, bits({6})},
      {0x8015102C, bits({12})},
      {0x80151040, bits({8})},
      {0x8015105C, bits({12})},
      {0x8015108C, bits({12})},
      {0x80151090, bits({22})},
      {0x801511E0, bits({6})},
      {0x80151218, bits({17})},
      {0x801512F8, bits({20})},
      {0x80151314, bits({10})},
      {0x801515B0, bits({14})},
      {0x801519B0, bits({16})},
      {0x801519D8, bits({11, 14})},
  };
  return rows;
}

Ovr4Pointers read_ovr4_pointer_table(const release::BootExe& exe, ByteSpan ovr4) {
  Ovr4Pointers out;
  out.pointers = read_ram_pointer_list(ovr4, overlay_offset(exe, 4, kOvr4PointerListAddress));
  // Main ranges alone don't fill the map; at least one overlay must have an entry in the layout.
  if (!exe.layout || exe.layout->ovr.empty()) return out;
  for (const auto& row : module_entry_rows()) {
    // Each overlay is placed on its own, as one row can split: if only overlay 20 moves by 0x10,
    // its bit goes from 0x8014F004 to 0x8014F014 and the others stay.
    for (unsigned n = 5; n <= 25; ++n) {
      if ((row.mask & (1u << n)) == 0) continue;
      std::uint32_t placed = row.address;
      if (auto it = exe.layout->ovr.find(n); it != exe.layout->ovr.end()) {
        if (const auto* r = first_range(it->second, row.address)) {
          placed = static_cast<std::uint32_t>(static_cast<std::int64_t>(row.address) + r->delta);
        }
      }
      // A moved entry can land on another row's address, so the bit is merged in rather than
      // assigned. A new key starts with an empty mask.
      out.entries[placed] |= 1u << n;
    }
  }
  return out;
}

}  // namespace tw::core::gamedata
