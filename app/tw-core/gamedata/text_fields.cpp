/*
 * Reads and writes the two kinds of text the game tables hold: strings reached through a pointer
 * in the EXE, and names stored inside a record. For pointer texts, write_exe_text is the main
 * road: it first tries to redirect the slot to a matching text that exists already and overwrites
 * bytes only when that fails or isn't needed. The project EXE is the one changed, while the base
 * EXE supplies original pointers and the room each text has. SlotTexts serves the reading side,
 * loading each distinct address once.
 */
#include "tw-core/gamedata/text_fields.hpp"

#include <algorithm>
#include <cstring>

#include "tw-core/disc/utf8.hpp"
#include <fmt/format.h>

#include "tw-core/gamedata/locations.hpp"

namespace tw::core::gamedata {

// An address that holds a zero byte gives an empty text, which callers can tell apart from no text
// at all.
std::optional<Bytes> exe_text_at(const release::BootExe& exe, std::uint32_t address) {
  auto offset = exe_offset(exe, address);
  if (!offset) return std::nullopt;
  ByteSpan rest = ByteSpan(exe.bytes).subspan(*offset);
  auto zero = std::find(rest.begin(), rest.end(), std::uint8_t{0});
  if (zero == rest.end()) return std::nullopt;
  return Bytes(rest.begin(), zero);
}

std::uint8_t exe_text_room(const release::BootExe& exe, std::uint32_t address) {
  auto offset = exe_offset(exe, address);
  if (!offset) return 0;
  ByteSpan rest = ByteSpan(exe.bytes).subspan(*offset);
  auto zero = std::find(rest.begin(), rest.end(), std::uint8_t{0});
  if (zero == rest.end()) return 0;
  const std::uint64_t i = static_cast<std::uint64_t>(zero - rest.begin());
  // Alignment goes by the EXE address, not the file offset. A 5-character text at a multiple of 4
  // has r = 6 % 4 = 2, so end = 5 + 5 - 2 = 8; with zeros at 5, 6 and 7 the room is 5 + 3 - 1 = 7.
  const std::uint64_t r = (std::uint64_t{address} + i + 1) % 4;
  const std::uint64_t end = std::min<std::uint64_t>(r == 0 ? i + 1 : i + 5 - r, rest.size());
  std::uint64_t n = 0;
  // Stops at the first byte in use, even before the boundary. The terminator itself is counted, so
  // n is at least 1 and i + n - 1 can't go below zero.
  for (std::uint64_t at = i; at < end && rest[at] == 0; ++at) ++n;
  return static_cast<std::uint8_t>(std::min<std::uint64_t>(i + n - 1, 255));
}

EditResult<void> write_text_in_place(release::BootExe& exe, std::uint32_t address, std::string_view text,
                                     std::uint8_t room) {
  auto offset = exe_offset(exe, address);
  if (!offset || !fits(exe.bytes.size(), *offset, std::uint64_t{room} + 1) || text.size() > room) {
    return edit_error("EXE_BAD", "{:#010x} is outside the EXE.", address);
  }
  // Clearing the whole room first removes the tail of a longer old text and leaves the new one
  // terminated, even when it fills the room.
  std::fill_n(exe.bytes.begin() + *offset, room + 1, std::uint8_t{0});
  std::memcpy(exe.bytes.data() + *offset, text.data(), text.size());
  return {};
}

EditResult<void> check_table_text(std::string_view text, std::string_view label) {
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c >= 32 && c <= 126) {
      ++at;
      continue;
    }
    // Decodes the whole character so the message can show it instead of a lone byte; bytes that
    // aren't valid UTF-8 show as U+FFFD.
    auto ch = disc::decode_utf8_char(text.substr(at));
    std::string shown;
    if (ch.length == 0) {
      append_utf8(shown, 0xFFFD);
    } else {
      shown = disc::shown_name(text.substr(at, ch.length));
    }
    return edit_error("TEXT_CHARS", "{} can only use printable ASCII; \u201c{}\u201d isn't one.", label, shown);
  }
  return {};
}

EditResult<void> write_name_field(std::span<std::uint8_t> field, std::string_view text, std::string_view label) {
  ByteSpan current(field.data(), field.size());
  current = current.first(static_cast<std::size_t>(std::find(current.begin(), current.end(), 0) - current.begin()));
  // Comes before the character check, so a katakana name the field already shows can be handed
  // back unchanged although it couldn't be typed in anew.
  if (decode_name_field(current, false) == text || decode_game_text(current, false) == text) return {};
  if (auto ok = check_table_text(text, label); !ok) return ok;
  // One byte is kept for the terminator: a 12-byte field takes 11 characters, even if its old name
  // used all 12.
  if (text.size() >= field.size()) {
    return edit_error("TEXT_LONG", "{} is {} characters; the field holds {}.", label, text.size(),
                      field.empty() ? 0 : field.size() - 1);
  }
  std::fill(field.begin(), field.end(), std::uint8_t{0});
  std::memcpy(field.data(), text.data(), text.size());
  return {};
}

std::string decode_name_field(ByteSpan bytes, bool wide) {
  bytes = bytes.first(static_cast<std::size_t>(std::find(bytes.begin(), bytes.end(), 0) - bytes.begin()));
  if (is_ascii(bytes)) return std::string(bytes.begin(), bytes.end());
  if (wide) return decode_game_text(bytes, true);
  std::string out;
  out.reserve(bytes.size() + 4);
  for (std::size_t i = 0; i < bytes.size();) {
    const std::uint8_t b = bytes[i];
    if (b < 0x80) {
      append_utf8(out, b);
      ++i;
      continue;
    }
    // A lead byte with nothing after it can't form a pair, so it becomes one U+FFFD and ends the
    // text.
    if (i + 1 >= bytes.size()) {
      append_utf8(out, 0xFFFD);
      break;
    }
    const std::uint8_t t = bytes[i + 1];
    char32_t c = 0xFFFD;
    if (b == 0x83 && t >= 0x40 && t <= 0x7E) {
      // For example, 0x83 0x41 gives 0x30A1 + 1 = U+30A2.
      c = 0x30A1 + (t - 0x40);
    } else if (b == 0x83 && t >= 0x80 && t <= 0x96) {
      // The katakana after the gap at 0x7F: U+30E0 (0x83 0x80) to U+30F6 (0x83 0x96).
      c = 0x30E0 + (t - 0x80);
    } else if (b == 0x82 && t >= 0x9F && t <= 0xF1) {
      // For example, 0x82 0xA0 gives 0x3041 + 1 = U+3042.
      c = 0x3041 + (t - 0x9F);
    } else if (b == 0x81 && t == 0x5B) {
      c = 0x30FC;
    }
    append_utf8(out, c);
    // Both bytes are consumed even when the pair is unknown, so it shows as a single U+FFFD.
    i += 2;
  }
  return out;
}

}  // namespace tw::core::gamedata

namespace tw::core::gamedata {
namespace {

// A pointer field in a table row: `offset` is where the pointer lies in the file, `address` the
// text it points at.
struct TextSlot {
  std::uint32_t offset;
  std::uint32_t address;
};

// An address with no readable text compares as empty, so an empty `text` matches it.
bool text_equals(const release::BootExe& exe, std::uint32_t address, std::string_view text) {
  auto at = exe_text_at(exe, address);
  const std::string_view shown = at ? std::string_view(reinterpret_cast<const char*>(at->data()), at->size())
                                    : std::string_view();
  return shown == text;
}

// The slots of the item table and the toy roster, placed by the EXE's layout.
EditResult<std::vector<TextSlot>> sharing_slots(const release::BootExe& exe, std::uint32_t& items_offset,
                                                std::uint32_t& toys_offset) {
  std::vector<TextSlot> out;
  struct Table {
    std::uint32_t address, row_size, rows, desc;
    std::uint32_t* offset;
  };
  const Table tables[] = {{kItemTableAddress, kItemRowSize, kItemRowCount, 16, &items_offset},
                          {kToyRosterAddress, kToyRowSize, kToyRowCount, 20, &toys_offset}};
  for (const auto& t : tables) {
    const std::uint32_t placed = relocate_exe_address(exe, t.address);
    auto offset = exe_offset(exe, placed);
    // Checks the whole table once, which is what allows the unchecked loads in the loop below.
    if (!offset || !fits(exe.bytes.size(), *offset, std::uint64_t{t.row_size} * t.rows)) {
      return edit_error("EXE_BAD", "{:#010x} is outside the EXE.", placed);
    }
    *t.offset = *offset;
    for (std::uint32_t row = 0; row < t.rows; ++row) {
      // Each row has two text pointers, the name at 0 and the description at `desc`.
      for (std::uint32_t field : {0u, t.desc}) {
        const std::uint32_t at = *offset + row * t.row_size + field;
        out.push_back({at, load_u32le(exe.bytes.data() + at)});
      }
    }
  }
  return out;
}

// Expects an offset from sharing_slots: whatever lies outside the item table is taken as a toy
// row. An offset 20 bytes into toy row 3 gives "toy row 3's description".
std::string slot_label(std::uint32_t offset, std::uint32_t items_offset, std::uint32_t toys_offset) {
  const bool item = offset >= items_offset && offset < items_offset + kItemRowSize * kItemRowCount;
  const std::uint32_t rel = offset - (item ? items_offset : toys_offset);
  const std::uint32_t size = item ? kItemRowSize : kToyRowSize;
  return fmt::format("{} {}{}", item ? "item" : "toy row", rel / size, rel % size == 0 ? "" : "'s description");
}

// Does no bounds check; write_exe_text has already read four bytes at the same slot.
void store_u32(release::BootExe& exe, std::uint32_t offset, std::uint32_t value) {
  for (unsigned k = 0; k < 4; ++k) exe.bytes[offset + k] = static_cast<std::uint8_t>(value >> (8 * k));
}

}  // namespace

EditResult<void> write_exe_text(release::BootExe& project, const release::BootExe& base, std::uint32_t slot,
                                std::string_view text, std::string_view label, std::vector<std::string>& also) {
  auto current = read_u32le(project.bytes, slot);
  if (!current) return edit_error("EXE_BAD", "{:#010x} is outside the EXE.", slot);
  const std::uint32_t p = *current;
  if (text_equals(project, p, text)) return {};
  if (auto ok = check_table_text(text, label); !ok) return ok;
  // The pointer comes from the base, but the text is compared in the project, where an earlier
  // edit may have overwritten it.
  if (auto b = read_u32le(base.bytes, slot); b && text_equals(project, *b, text)) {
    store_u32(project, slot, *b);
    return {};
  }
  std::uint32_t items_offset = 0;
  std::uint32_t toys_offset = 0;
  auto slots = sharing_slots(project, items_offset, toys_offset);
  if (!slots) return std::unexpected(slots.error());
  std::vector<std::uint32_t> sharers;
  for (const auto& s : *slots) {
    // These slots would change along with this one if the text were written in place.
    if (s.offset != slot && s.address == p) sharers.push_back(s.offset);
  }
  // Measured in the base because a shorter text written earlier shrinks what the project shows:
  // with room 7 at an aligned address, writing 3 characters would leave a measured room of 3.
  const std::uint8_t room = exe_text_room(base, p);
  // A text that fits an unshared slot skips the search and is written in place.
  if (text.size() > room || !sharers.empty()) {
    // Only a text the EXE really holds: a slot whose address reads as nothing
    // (0, or outside the EXE) would hand the game a pointer to no text.
    for (const auto& s : *slots) {
      if (exe_text_at(project, s.address) && text_equals(project, s.address, text)) {
        store_u32(project, slot, s.address);
        return {};
      }
    }
  }
  if (text.size() > room) {
    return edit_error("TEXT_LONG", "{} is {} characters; its slot in the EXE holds {}{}.", label, text.size(), room,
                      sharers.empty() ? "" : " (and other records share it)");
  }
  if (auto ok = write_text_in_place(project, p, text, room); !ok) return ok;
  for (std::uint32_t s : sharers) also.push_back(slot_label(s, items_offset, toys_offset));
  return {};
}

// Sorting brings equal addresses together, so a text is read only when the address changes. For
// addresses {B, A, B} with A below B, the texts are A's then B's and distinct_of_ is {1, 0, 1}.
SlotTexts::SlotTexts(const release::BootExe& exe, const release::BootExe& disc_exe,
                     const std::vector<std::uint32_t>& addresses)
    : distinct_of_(addresses.size()) {
  // Positions ordered by address; equal addresses share one text.
  std::vector<std::uint32_t> order(addresses.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::uint32_t a, std::uint32_t b) { return addresses[a] < addresses[b]; });
  texts_.reserve(addresses.size());
  rooms_.reserve(addresses.size());
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::uint32_t a = addresses[order[k]];
    if (k == 0 || a != addresses[order[k - 1]]) {
      texts_.push_back(read_exe_string(exe, a).value_or(""));
      rooms_.push_back(exe_text_room(disc_exe, a));
    }
    // The last text pushed belongs to this address; the first pass always pushes one, so the index
    // is valid.
    distinct_of_[order[k]] = static_cast<std::uint32_t>(texts_.size() - 1);
  }
}

}  // namespace tw::core::gamedata
