/*
 * Reads the shop lists of ovr/2, either from a game file or from bytes already loaded. Both
 * overloads place the pool and table through the layout, then pass the bytes from the pool onwards
 * to decode(). One bad shop pointer fails the whole read.
 */
#include "tw-core/gamedata/shops.hpp"

#include <algorithm>
#include <set>

namespace tw::core::gamedata {
namespace {

struct ShopPlaces {
  std::uint32_t pool = 0;  // placed file offsets
  std::uint32_t pool_end = 0;
  std::uint32_t table = 0;
};

ShopPlaces place(const release::BootExe& exe) {
  return {overlay_offset(exe, 2, kShopPoolAddress), overlay_offset(exe, 2, kShopPoolEnd),
          overlay_offset(exe, 2, kShopTableAddress)};
}

// `region` holds the file from the pool's placed offset on.
EditResult<ShopTable> decode(const ShopPlaces& at, ByteSpan region) {
  // Layout ranges can move these places separately; the check keeps the unsigned subtractions
  // below from wrapping.
  if (at.table < at.pool || at.pool_end < at.pool) {
    return edit_error("DATA_BAD_FORMAT", "ovr/2: the shop table lies before its pool");
  }
  const std::uint64_t table_rel = at.table - at.pool;
  if (!fits(region.size(), table_rel, 4 * kShopCount)) {
    return edit_error("DATA_BAD_FORMAT", "ovr/2 is too short for the shop table");
  }
  region = region.first(static_cast<std::size_t>(table_rel + 4 * kShopCount));
  // The table stores RAM addresses, so the placed offsets are turned back into them for
  // comparison: 0x1DD04 becomes 0x801FCD04.
  const std::uint32_t pool_start = at.pool + kOverlayBase;
  const std::uint32_t pool_end = at.pool_end + kOverlayBase;
  ShopTable out;
  out.table_offset = at.table;
  out.pool_offset = at.pool;
  out.pool_size = at.pool_end - at.pool;
  out.shops.resize(kShopCount);
  for (std::uint32_t i = 0; i < kShopCount; ++i) {
    const std::uint32_t ptr = load_u32le(region.data() + table_rel + 4 * i);
    if (ptr < pool_start || ptr >= pool_end) {
      return edit_error("DATA_BAD_FORMAT", "shop {} points outside the pool ({:#010x})", i, ptr);
    }
    ShopList& s = out.shops[i];
    s.id = static_cast<std::uint8_t>(i);
    s.ptr = ptr;
    s.offset = ptr - kOverlayBase;
    auto from = region.begin() + (ptr - pool_start);
    s.items.assign(from, std::find(from, region.end(), std::uint8_t{0}));
  }
  std::set<std::uint32_t> counted;
  for (ShopList& s : out.shops) {
    for (const ShopList& other : out.shops) {
      if (other.id != s.id && other.ptr == s.ptr) s.shared_with.push_back(other.id);
    }
    // Shops with the same pointer count once. Two sharing a list of 3 items use 4 bytes, including
    // the terminator.
    if (counted.insert(s.ptr).second) out.pool_used += static_cast<std::uint32_t>(s.items.size() + 1);
  }
  return out;
}

}  // namespace

EditResult<ShopTable> read_shop_table(const GameDataSource& source) {
  const ShopPlaces at = place(source.exe);
  // Unmoved, this is 252 pool bytes plus 92 for 23 pointers. A table before its pool reads nothing
  // and leaves the error to decode().
  const std::uint64_t length = at.table >= at.pool ? std::uint64_t{at.table - at.pool} + 4 * kShopCount : 0;
  auto region = read_game_file_range_checked(source, "ovr/2", at.pool, length);
  if (!region) return std::unexpected(region.error());
  return decode(at, *region);
}

EditResult<ShopTable> read_shop_table(const release::BootExe& exe, ByteSpan ovr2) {
  const ShopPlaces at = place(exe);
  // subspan() needs an offset within the bytes.
  if (at.pool > ovr2.size()) {
    return edit_error("DATA_BAD_FORMAT", "ovr/2: offset {:#x} is past the end ({:#x})", at.pool, ovr2.size());
  }
  return decode(at, ovr2.subspan(at.pool));
}

}  // namespace tw::core::gamedata
