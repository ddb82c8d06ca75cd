// The boot map's tables over an arbitrary executable whose first words
// declare where the layout puts them: every read stays inside the bytes, a
// write keeps the file's length and reads back, and taking out a chunk the
// table doesn't name gives the executable back byte for byte.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "tw-core/edit/boot/boot_tables.hpp"

using namespace tw::core;
using namespace tw::core::edit::boot;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 20) return 0;
  release::BootExe exe;
  exe.bytes.assign(data, data + size);
  exe.load_address = load_u32le(data);
  auto l = std::make_shared<layout::Layout>();
  if ((data[0] & 1) != 0) l->boot = load_u32le(data + 4);
  l->area_packs = {(data[0] & 2) != 0, load_u32le(data + 8), load_u32le(data + 12) & 0xFFFFF};
  exe.layout = l;
  const auto chunk = static_cast<std::uint16_t>(load_u16le(data + 16));
  const auto pack = static_cast<std::uint16_t>(load_u16le(data + 18));

  const auto record = gamedata::read_boot_record(exe);
  if (exe_has_area_pack_table(exe) != (l->boot.has_value() && l->area_packs.present)) __builtin_trap();
  const gamedata::BootRecord wanted{chunk, static_cast<std::int16_t>(pack), -1, 7, angle_of_facing(data[1] & 7)};
  auto written = write_boot_record(exe, wanted);
  if (written.has_value() != record.has_value()) __builtin_trap();
  if (written) {
    if (written->size() != size) __builtin_trap();
    release::BootExe after = exe;
    after.bytes = *written;
    if (gamedata::read_boot_record(after) != wanted) __builtin_trap();
  }

  const auto table = read_area_pack_table(exe);
  if (table) {
    if (table->entries.size() != l->area_packs.count) __builtin_trap();
    if (table->offset + 4 * std::uint64_t{l->area_packs.count} > size) __builtin_trap();
  }
  const auto before = area_pack_of(exe, chunk);
  auto named = set_area_pack(exe, chunk, pack);
  if (named) {
    if (!table || chunk == 0 || named->size() != size) __builtin_trap();
    release::BootExe after = exe;
    after.bytes = *named;
    if (area_pack_of(after, chunk) != pack) __builtin_trap();
  }
  auto out = set_area_pack(exe, chunk, std::nullopt);
  if (out && !before && *out != exe.bytes) __builtin_trap();
  return 0;
}
