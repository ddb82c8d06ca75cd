#pragma once
// The item table of the boot executable: 215 rows of 20 bytes, rows 198 to
// 214 being the key items (named 500 to 516 by scripts and the drop remap).

#include <cstdint>
#include <string>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/release/release.hpp"

namespace tw::core::gamedata {

inline constexpr std::uint16_t kFirstKeyItemRow = 198;
inline constexpr std::uint16_t kKeyItemIdOffset = 302;

struct ItemRow {
  std::uint16_t id = 0;
  std::string name;
  std::uint16_t price = 0;
  std::uint16_t cls = 0;
  std::uint8_t stat = 0;
  std::uint8_t val = 0;
  std::uint8_t stat2 = 0;
  std::int8_t val2 = 0;
  std::uint16_t elem = 0;
  std::uint16_t unused = 0;
  std::string desc;
  std::uint32_t name_ptr = 0;
  std::uint32_t desc_ptr = 0;
  std::uint8_t name_room = 0;  // measured in the disc's own EXE
  std::uint8_t desc_room = 0;
  std::uint16_t name_shared = 0;  // other rows holding the same address
  std::uint16_t desc_shared = 0;

  friend bool operator==(const ItemRow&, const ItemRow&) = default;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ItemRow>("ItemRow", field("id", &ItemRow::id), field("name", &ItemRow::name),
                           field("price", &ItemRow::price), field("cls", &ItemRow::cls),
                           field("stat", &ItemRow::stat), field("val", &ItemRow::val),
                           field("stat2", &ItemRow::stat2), field("val2", &ItemRow::val2),
                           field("elem", &ItemRow::elem), field("unused", &ItemRow::unused),
                           field("desc", &ItemRow::desc), field("namePtr", &ItemRow::name_ptr),
                           field("descPtr", &ItemRow::desc_ptr), field("nameRoom", &ItemRow::name_room),
                           field("descRoom", &ItemRow::desc_room), field("nameShared", &ItemRow::name_shared),
                           field("descShared", &ItemRow::desc_shared));
  }
};

// The item rows and the drop remap, as the item page shows them.
struct ItemTable {
  std::vector<ItemRow> items;
  std::vector<std::uint16_t> drop_remap;  // item by drop code, raw

  friend bool operator==(const ItemTable&, const ItemTable&) = default;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ItemTable>("ItemTable", field("items", &ItemTable::items),
                             field("dropRemap", &ItemTable::drop_remap));
  }
};

// The rows of `exe` (the project's or the disc's); the rooms come from
// `disc_exe`, the disc's own executable. EXE_ADDRESS when the table doesn't
// lie inside `exe`.
EditResult<std::vector<ItemRow>> read_item_rows(const release::BootExe& exe, const release::BootExe& disc_exe);

// The 206 drop codes of ovr/4 at the table's placed offset, raw
// (DATA_BAD_FORMAT "ovr/4 is too short for the drop remap").
EditResult<std::vector<std::uint16_t>> read_drop_remap(const release::BootExe& exe, ByteSpan ovr4);

// The rows, then the drop remap of the ovr/4 bytes the loader passes in.
EditResult<ItemTable> read_item_table(const release::BootExe& exe, const release::BootExe& disc_exe, ByteSpan ovr4);

}  // namespace tw::core::gamedata
