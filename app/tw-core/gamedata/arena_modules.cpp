/*
 * Folds the module masks of the routines named by an enemy's scripts into one mask. Six 16-bit
 * list offsets are read from the profile section, sorted and stripped of duplicates, then each
 * list is walked record by record. A record's action number indexes the pointer list, and the
 * routine found there is turned into a mask by the entry map or the built-in rows.
 */
#include "tw-core/gamedata/arena_modules.hpp"

#include <algorithm>
#include <array>

namespace tw::core::gamedata {
namespace {

constexpr std::size_t kRecordSize = 14;
constexpr unsigned kMaxRecords = 40;

std::uint32_t module_of(std::uint32_t routine, const ModuleEntryMap& entries) {
  if (!entries.empty()) {
    auto it = entries.find(routine);
    // An unknown routine gives 0, which clears the final mask for good.
    return it == entries.end() ? 0 : it->second;
  }
  const auto& rows = module_entry_rows();
  // The binary search relies on the rows being sorted by ascending address.
  auto it = std::lower_bound(rows.begin(), rows.end(), routine,
                             [](const ModuleEntryRow& row, std::uint32_t a) { return row.address < a; });
  return it != rows.end() && it->address == routine ? it->mask : 0;
}

}  // namespace

std::uint32_t enemy_module_mask(ByteSpan section, unsigned e, const std::vector<std::uint32_t>& pointers,
                                const ModuleEntryMap& entries) {
  std::array<std::uint16_t, 6> lists{};
  std::size_t held = 0;
  for (unsigned k = 0; k < 6; ++k) {
    if (auto v = read_u16le(section, 308 + e + 2 * k)) lists[held++] = *v;
  }
  for (std::size_t i = 1; i < held; ++i) {  // sorted in place: at most six
    const std::uint16_t v = lists[i];
    std::size_t j = i;
    for (; j > 0 && lists[j - 1] > v; --j) lists[j] = lists[j - 1];
    lists[j] = v;
  }
  const auto end = std::unique(lists.begin(), lists.begin() + static_cast<std::ptrdiff_t>(held));

  std::uint32_t mask = kAnyModule;
  bool counted = false;
  for (auto it = lists.begin(); it != end; ++it) {
    const std::uint16_t v = *it;
    std::uint64_t p = 326 + e + std::uint64_t{v};
    for (unsigned n = 0; n < kMaxRecords && fits(section.size(), p, kRecordSize); ++n, p += kRecordSize) {
      std::array<std::uint16_t, 7> rec{};
      for (unsigned k = 0; k < 7; ++k) rec[k] = load_u16le(section.data() + p + 2 * k);
      if (std::all_of(rec.begin(), rec.end(), [](std::uint16_t x) { return x == 0; })) break;
      const std::uint16_t action = rec[4];
      // The continue still advances to the next record and counts towards the 40.
      if (action >= pointers.size()) continue;
      const std::uint32_t routine = pointers[action];
      if (routine < kRoutineWindowStart || routine >= kRoutineWindowEnd) continue;
      const std::uint32_t f = module_of(routine, entries);
      // For example, 0x02180F80 and 0x00100040 share only bit 20, so the mask becomes 0x00100000.
      mask = counted ? (mask & f) : f;
      counted = true;
    }
  }
  return mask;
}

}  // namespace tw::core::gamedata
