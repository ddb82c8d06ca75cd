#pragma once
// Texts of the game tables: the zero-terminated strings that item and toy
// rows point at by EXE address (how much room each has, writing one in place)
// and the fixed-width name fields inside records.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/release/release.hpp"

namespace tw::core::gamedata {

// The bytes from an EXE address up to its first zero byte; none outside the
// EXE or when no zero byte follows before the end.
std::optional<Bytes> exe_text_at(const release::BootExe& exe, std::uint32_t address);

// How many characters fit at the address without touching anything else: the
// text, its terminator and the zero padding up to the next 4-byte boundary
// (0 to 255).
std::uint8_t exe_text_room(const release::BootExe& exe, std::uint32_t address);

// Zeroes room + 1 bytes at the address and copies the text there
// (EXE_BAD "{:#010x} is outside the EXE." when they don't all lie inside).
EditResult<void> write_text_in_place(release::BootExe& exe, std::uint32_t address, std::string_view text,
                                     std::uint8_t room);

// Points the text slot at file offset `slot` of the project EXE at `text`:
// keeps it when it already shows the text, points it back at the base's text
// or at another slot's equal text, else writes the text in place (changing
// every slot that shares it, whose labels join `also`). TEXT_CHARS, TEXT_LONG,
// EXE_BAD; the project EXE may be half changed on failure, so callers work on
// a copy.
EditResult<void> write_exe_text(release::BootExe& project, const release::BootExe& base, std::uint32_t slot,
                                std::string_view text, std::string_view label, std::vector<std::string>& also);

// TEXT_CHARS when the text holds a character outside printable ASCII.
EditResult<void> check_table_text(std::string_view text, std::string_view label);

// Writes a name into a fixed-width field; a field already showing the text
// (or whose Latin-1 reading is the text) is left alone.
EditResult<void> write_name_field(std::span<std::uint8_t> field, std::string_view text, std::string_view label);

// The name bytes up to the first zero: Shift_JIS when `wide`, else ASCII with
// the game's katakana, hiragana and long-vowel pairs.
std::string decode_name_field(ByteSpan bytes, bool wide);

// The texts of a table's text slots, each distinct address read once: its
// text in `exe` (empty when none can be read) and its room in `disc_exe`.
class SlotTexts {
 public:
  SlotTexts(const release::BootExe& exe, const release::BootExe& disc_exe, const std::vector<std::uint32_t>& addresses);
  // The distinct text of the address given at `position`.
  std::size_t at(std::size_t position) const { return distinct_of_[position]; }
  std::size_t size() const { return texts_.size(); }
  const std::string& text(std::size_t i) const { return texts_[i]; }
  std::uint8_t room(std::size_t i) const { return rooms_[i]; }

 private:
  std::vector<std::uint32_t> distinct_of_;  // by position
  std::vector<std::string> texts_;
  std::vector<std::uint8_t> rooms_;
};

}  // namespace tw::core::gamedata
