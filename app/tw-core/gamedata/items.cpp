/*
 * Decodes the item rows from the executable and the drop remap from ovr/4, and joins them into one
 * table. Rows are read in two passes: the first takes the fixed fields and gathers the text
 * pointers, the second fills in texts, rooms and sharing counts once the pointers of all rows are
 * known. A table that doesn't fit its file ends the read with an error.
 */
#include "tw-core/gamedata/items.hpp"


#include "tw-core/gamedata/locations.hpp"
#include "tw-core/gamedata/text_fields.hpp"

namespace tw::core::gamedata {

EditResult<std::vector<ItemRow>> read_item_rows(const release::BootExe& exe, const release::BootExe& disc_exe) {
  auto table = exe_table_at(exe, kItemTableAddress, kItemRowSize * kItemRowCount);
  if (!table) return std::unexpected(table.error());
  std::vector<ItemRow> rows(kItemRowCount);
  std::vector<std::uint32_t> addresses;
  addresses.reserve(2 * kItemRowCount);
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
    // Signed, unlike the other byte fields: 0xFF reads as -1.
    r.val2 = static_cast<std::int8_t>(p[11]);
    r.elem = load_u16le(p + 12);
    r.unused = load_u16le(p + 14);
    r.desc_ptr = load_u32le(p + 16);
    // Name first, then description: row i owns entries 2i and 2i + 1, which the lookups through
    // texts.at below rely on.
    addresses.push_back(r.name_ptr);
    addresses.push_back(r.desc_ptr);
  }
  // Each text read once however many rows share it; the uses counted per address.
  const SlotTexts texts(exe, disc_exe, addresses);
  // Names and descriptions are counted apart, so a text used once as each is not reported as
  // shared.
  std::vector<std::uint16_t> name_uses(texts.size()), desc_uses(texts.size());
  for (std::size_t i = 0; i < kItemRowCount; ++i) {
    ++name_uses[texts.at(2 * i)];
    ++desc_uses[texts.at(2 * i + 1)];
  }
  for (std::size_t i = 0; i < kItemRowCount; ++i) {
    ItemRow& r = rows[i];
    const std::size_t n = texts.at(2 * i), d = texts.at(2 * i + 1);
    r.name = texts.text(n);
    r.desc = texts.text(d);
    r.name_room = texts.room(n);
    r.desc_room = texts.room(d);
    // The row itself is left out: a name used by three rows gives 2 in each, and an unshared one
    // gives 0.
    r.name_shared = static_cast<std::uint16_t>(name_uses[n] - 1);
    r.desc_shared = static_cast<std::uint16_t>(desc_uses[d] - 1);
  }
  return rows;
}

}  // namespace tw::core::gamedata

namespace tw::core::gamedata {

EditResult<std::vector<std::uint16_t>> read_drop_remap(const release::BootExe& exe, ByteSpan ovr4) {
  const std::uint32_t offset = overlay_offset(exe, 4, kDropRemapAddress);
  // Checks the full table, two bytes per entry, up front because the loop below loads without
  // checks of its own.
  if (!fits(ovr4.size(), offset, 2 * kDropRemapCount)) {
    return edit_error("DATA_BAD_FORMAT", "ovr/4 is too short for the drop remap");
  }
  std::vector<std::uint16_t> out(kDropRemapCount);
  for (std::uint32_t c = 0; c < kDropRemapCount; ++c) out[c] = load_u16le(ovr4.data() + offset + 2 * c);
  return out;
}

}  // namespace tw::core::gamedata

namespace tw::core::gamedata {

// The rows come first, so when both parts are bad the caller gets the error of the rows.
EditResult<ItemTable> read_item_table(const release::BootExe& exe, const release::BootExe& disc_exe, ByteSpan ovr4) {
  auto rows = read_item_rows(exe, disc_exe);
  if (!rows) return std::unexpected(rows.error());
  auto remap = read_drop_remap(exe, ovr4);
  if (!remap) return std::unexpected(remap.error());
  return ItemTable{std::move(*rows), std::move(*remap)};
}

}  // namespace tw::core::gamedata
