#pragma once
// The address layout of a game executable: how a USA RAM address moves to
// the same variable's address in another release's or a base's executable.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tw::core::layout {

struct AddressRange {
  std::uint32_t start = 0;  // inclusive
  std::uint32_t end = 0;    // exclusive
  std::int64_t delta = 0;
  friend bool operator==(const AddressRange&, const AddressRange&) = default;
};

// A table the executable declares at a RAM address with a number of 8-byte
// (spare files) or 4-byte (area packs) entries.
struct TableDecl {
  bool present = false;
  std::uint32_t address = 0;
  std::uint32_t count = 0;
  friend bool operator==(const TableDecl&, const TableDecl&) = default;
};

struct Layout {
  std::string exe_sha1;  // 40 lower-case hex digits; empty for the built-in maps
  std::vector<AddressRange> main;
  std::map<std::uint32_t, std::vector<AddressRange>> ovr;  // by overlay number
  std::uint32_t pc0 = 0;
  std::uint32_t t_size = 0;
  std::uint32_t flag_area_a = 0;  // the two flag-area values the emulator bridge reads
  std::uint32_t flag_area_b = 0;
  TableDecl spare_files;  // "spareFiles"
  TableDecl area_packs;   // "areaPacks"
  // The further tables a base's executable may declare.
  TableDecl battle_flags;              // "battleFlags"
  TableDecl event_flags_hi;            // "eventFlagsHi"
  TableDecl music;                     // "music"
  TableDecl chunk_variants;            // "chunkVariants"
  std::optional<std::uint32_t> boot;  // "boot": the boot-map record's address
  friend bool operator==(const Layout&, const Layout&) = default;
};

}  // namespace tw::core::layout
