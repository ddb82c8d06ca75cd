#pragma once
// The boot record of a base's extended executable: where a new game begins.
// Its address is the executable layout's `boot` key; a RAM address A sits at
// file offset 2048 + (A − L), L the load address in the header's word at 24.

#include <cstdint>
#include <optional>

#include "tw-core/bytes/bytes.hpp"

namespace tw::core::release {
struct BootExe;
}

namespace tw::core::gamedata {

struct BootRecord {
  std::uint16_t chunk = 0;
  std::int16_t x = 0;
  std::int16_t y = 0;  // the floor height at (x, z)
  std::int16_t z = 0;
  std::uint16_t angle = 0;  // 4096 to a full turn
  friend bool operator==(const BootRecord&, const BootRecord&) = default;
};

// The new-game start of a retail executable: chunk 326 at (508, 76).
inline constexpr std::uint16_t kRetailStartChunk = 326;
inline constexpr std::int16_t kRetailStartX = 508;
inline constexpr std::int16_t kRetailStartZ = 76;

// None without a layout, without its `boot` key, for an executable under 32
// bytes, an address below the load address, or 12 bytes from the record's
// offset that do not lie inside the file.
std::optional<BootRecord> read_boot_record(const release::BootExe& exe);

// The file offset of that record, under the same conditions.
std::optional<std::uint64_t> boot_record_offset(const release::BootExe& exe);

// The file offset of `length` bytes at RAM `address`, the load address taken
// from the header; none for an executable under 32 bytes, an address below
// the load address or bytes that leave the file.
std::optional<std::uint64_t> exe_table_offset(const release::BootExe& exe, std::uint32_t address,
                                              std::uint64_t length);
// The same over the executable's bytes alone.
std::optional<std::uint64_t> exe_table_offset(ByteSpan exe, std::uint32_t address, std::uint64_t length);

}  // namespace tw::core::gamedata
