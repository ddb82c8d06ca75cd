#include "tw-core/gamedata/boot_record.hpp"

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/layout/layout.hpp"
#include "tw-core/release/release.hpp"

namespace tw::core::gamedata {
namespace {

std::uint16_t u16_at(const Bytes& b, std::uint64_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

}  // namespace

std::optional<BootRecord> read_boot_record(const release::BootExe& exe) {
  if (!exe.layout || !exe.layout->boot || exe.bytes.size() < 32) return std::nullopt;
  const std::uint32_t load = static_cast<std::uint32_t>(u16_at(exe.bytes, 24) | (u16_at(exe.bytes, 26) << 16));
  const std::uint32_t address = *exe.layout->boot;
  if (address < load) return std::nullopt;
  const std::uint64_t at = 2048 + std::uint64_t{address - load};
  if (at + 12 > exe.bytes.size()) return std::nullopt;
  return BootRecord{u16_at(exe.bytes, at), static_cast<std::int16_t>(u16_at(exe.bytes, at + 2)),
                    static_cast<std::int16_t>(u16_at(exe.bytes, at + 4)),
                    static_cast<std::int16_t>(u16_at(exe.bytes, at + 6)), u16_at(exe.bytes, at + 8)};
}

}  // namespace tw::core::gamedata
