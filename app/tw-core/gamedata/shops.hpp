#pragma once
// The 23 shop lists of ovr/2: a table of pointers into a small pool of
// zero-terminated item lists; shops whose pointers are equal share a list.

#include <cstdint>
#include <string>
#include <vector>

#include "tw-core/error/edit_error.hpp"
#include "tw-core/gamedata/locations.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::core::gamedata {

struct ShopList {
  std::uint8_t id = 0;
  std::uint32_t ptr = 0;
  std::uint32_t offset = 0;  // ptr − 0x801DF000
  std::vector<std::uint8_t> items;
  std::vector<std::uint8_t> shared_with;  // other shops with the same ptr, ascending

  friend bool operator==(const ShopList&, const ShopList&) = default;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ShopList>("ShopList", field("id", &ShopList::id), field("ptr", &ShopList::ptr),
                            field("offset", &ShopList::offset), field("items", &ShopList::items),
                            field("sharedWith", &ShopList::shared_with));
  }
};

struct ShopTable {
  std::string file = "ovr/2";
  std::uint32_t table_offset = 0;
  std::uint32_t pool_offset = 0;
  std::uint32_t pool_size = 0;
  std::uint32_t pool_used = 0;  // each distinct list once: length + 1
  std::vector<ShopList> shops;

  friend bool operator==(const ShopTable&, const ShopTable&) = default;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ShopTable>("ShopTable", field("file", &ShopTable::file),
                             field("tableOffset", &ShopTable::table_offset),
                             field("poolOffset", &ShopTable::pool_offset), field("poolSize", &ShopTable::pool_size),
                             field("poolUsed", &ShopTable::pool_used), field("shops", &ShopTable::shops));
  }
};

// The shop lists of ovr/2 at their placed offsets (DATA_BAD_FORMAT "shop {} points
// outside the pool ({})", or the checked range read's failure).
EditResult<ShopTable> read_shop_table(const GameDataSource& source);
// The same over bytes already read (the fuzz target's road).
EditResult<ShopTable> read_shop_table(const release::BootExe& exe, ByteSpan ovr2);

}  // namespace tw::core::gamedata
