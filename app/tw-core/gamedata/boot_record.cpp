/*
 * Turns a RAM address into a checked file offset and decodes the boot record found there. Reading
 * goes from the layout's boot key through the offset check to the field loads, and a failed step
 * gives none.
 */
#include "tw-core/gamedata/boot_record.hpp"

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/layout/layout.hpp"
#include "tw-core/release/release.hpp"

namespace tw::core::gamedata {
namespace {

// Does no bounds check of its own; the caller must have proved that both bytes exist.
std::uint16_t u16_at(const Bytes& b, std::uint64_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

}  // namespace

std::optional<std::uint64_t> exe_table_offset(ByteSpan exe, std::uint32_t address, std::uint64_t length) {
  if (exe.size() < 32) return std::nullopt;
  const std::uint32_t load = load_u32le(exe.data() + 24);
  if (address < load) return std::nullopt;
  // With load address 0x80010000, address 0x80010100 gives 2048 + 256 = 2304.
  const std::uint64_t at = 2048 + std::uint64_t{address - load};
  // Testing the offset first keeps the subtraction from wrapping below zero.
  if (at > exe.size() || length > exe.size() - at) return std::nullopt;
  return at;
}

std::optional<std::uint64_t> exe_table_offset(const release::BootExe& exe, std::uint32_t address,
                                              std::uint64_t length) {
  return exe_table_offset(ByteSpan(exe.bytes), address, length);
}

std::optional<std::uint64_t> boot_record_offset(const release::BootExe& exe) {
  if (!exe.layout || !exe.layout->boot) return std::nullopt;
  // Twelve bytes must fit although the fields decoded below end at byte 10.
  return exe_table_offset(exe, *exe.layout->boot, 12);
}

std::optional<BootRecord> read_boot_record(const release::BootExe& exe) {
  const std::optional<std::uint64_t> found = boot_record_offset(exe);
  if (!found) return std::nullopt;
  const std::uint64_t at = *found;
  return BootRecord{u16_at(exe.bytes, at), static_cast<std::int16_t>(u16_at(exe.bytes, at + 2)),
                    static_cast<std::int16_t>(u16_at(exe.bytes, at + 4)),
                    static_cast<std::int16_t>(u16_at(exe.bytes, at + 6)), u16_at(exe.bytes, at + 8)};
}

}  // namespace tw::core::gamedata
