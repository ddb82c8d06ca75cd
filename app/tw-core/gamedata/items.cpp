#include "tw-core/gamedata/items.hpp"

#include <map>

#include "tw-core/gamedata/locations.hpp"
#include "tw-core/gamedata/text_fields.hpp"

namespace tw::core::gamedata {

EditResult<std::vector<ItemRow>> read_item_rows(const release::BootExe& exe, const release::BootExe& disc_exe) {
  auto table = exe_table_at(exe, kItemTableAddress, kItemRowSize * kItemRowCount);
  if (!table) return std::unexpected(table.error());
  std::vector<ItemRow> rows(kItemRowCount);
  std::map<std::uint32_t, std::uint16_t> name_uses, desc_uses;
  for (std::uint16_t i = 0; i < kItemRowCount; ++i) {
    const std::uint8_t* p = table->data() + std::size_t{i} * kItemRowSize;
    ItemRow& r = rows[i];
    r.id = i;
    r.name_ptr = load_u32le(p);
    r.price = load_u16le(p + 4);
    r.cls = load_u16le(p + 6);
    r.stat = p[8];
    r.val = p[9];
    r.stat2 = p[10];
    r.val2 = static_cast<std::int8_t>(p[11]);
    r.elem = load_u16le(p + 12);
    r.unused = load_u16le(p + 14);
    r.desc_ptr = load_u32le(p + 16);
    r.name = read_exe_string(exe, r.name_ptr).value_or("");
    r.desc = read_exe_string(exe, r.desc_ptr).value_or("");
    r.name_room = exe_text_room(disc_exe, r.name_ptr);
    r.desc_room = exe_text_room(disc_exe, r.desc_ptr);
    ++name_uses[r.name_ptr];
    ++desc_uses[r.desc_ptr];
  }
  for (ItemRow& r : rows) {
    r.name_shared = static_cast<std::uint16_t>(name_uses[r.name_ptr] - 1);
    r.desc_shared = static_cast<std::uint16_t>(desc_uses[r.desc_ptr] - 1);
  }
  return rows;
}

}  // namespace tw::core::gamedata

namespace tw::core::gamedata {

EditResult<std::vector<std::uint16_t>> read_drop_remap(const release::BootExe& exe, ByteSpan ovr4) {
  const std::uint32_t offset = overlay_offset(exe, 4, kDropRemapAddress);
  if (!fits(ovr4.size(), offset, 2 * kDropRemapCount)) {
    return edit_error("DATA_BAD_FORMAT", "ovr/4 is too short for the drop remap");
  }
  std::vector<std::uint16_t> out(kDropRemapCount);
  for (std::uint32_t c = 0; c < kDropRemapCount; ++c) out[c] = load_u16le(ovr4.data() + offset + 2 * c);
  return out;
}

}  // namespace tw::core::gamedata

namespace tw::core::gamedata {

EditResult<ItemTable> read_item_table(const release::BootExe& exe, const release::BootExe& disc_exe, ByteSpan ovr4) {
  auto rows = read_item_rows(exe, disc_exe);
  if (!rows) return std::unexpected(rows.error());
  auto remap = read_drop_remap(exe, ovr4);
  if (!remap) return std::unexpected(remap.error());
  return ItemTable{std::move(*rows), std::move(*remap)};
}

}  // namespace tw::core::gamedata
