/*
 * Checks a start card and returns its first fault, or nothing when it passes. Rubies come first,
 * then each item in list order, the item and key item totals, the number of flags and last each
 * flag. A card with several faults therefore reports one: an item number that doesn't exist hides
 * a list that is also too long.
 */
#include "tw-core/edit/start/start_card.hpp"

#include <set>

#include <fmt/format.h>

namespace tw::core::edit::start {
namespace {

constexpr std::uint16_t kFirstToyItem = 1000;

// Gives the end of a sentence that check_start_card begins with the flag's number. The special
// flags are tested before the range, so 0xF9 gets the Baby reason even when flag_count is 200.
// Flags count from 0, so flag_count itself is already past the end.
std::optional<const char*> refused_flag_reason(std::uint16_t flag, std::uint32_t flag_count) {
  if (flag == 0) return "is always set";
  if (flag == 0xF9 || flag == 0xFE) return "goes with the Baby switch";
  if (flag == 0xFC || flag == 0xFF) return "is the starter scene's own (it clears it)";
  if (flag == 0xFD) return "isn't a flag to SET: SET 0xFD wipes flags 0\u201363";
  if (flag >= flag_count) return "is past the flags this engine has";
  return std::nullopt;
}

EditError start_fault(const char* code, std::string message) { return {code, std::move(message)}; }

}  // namespace

std::optional<EditError> check_start_card(const StartCardContent& card, std::uint32_t flag_count) {
  if (card.rubies && *card.rubies > kMaxRubies) {
    return start_fault("START_RUBIES", fmt::format("{} rubies is past the game's cap of {}.", *card.rubies, kMaxRubies));
  }
  std::size_t items = 0;
  std::size_t key_items = 0;
  std::set<std::uint16_t> toys;
  for (const std::uint16_t item : card.items) {
    if (item >= 1 && item <= 197) {
      // Repeats count each time: item 3 listed 17 times is 17 items and doesn't fit. Only toys
      // must be unique.
      ++items;
    } else if (item >= 500 && item <= 516) {
      ++key_items;
    } else if (item >= kFirstToyItem && item <= kLastToyItem) {
      // insert reports false for a toy already seen. Toys count toward neither total below.
      if (!toys.insert(item).second) {
        return start_fault("START_ITEM", fmt::format("Quinder Toy {} is in the list twice; a toy is owned once.",
                                                     item - kFirstToyItem));
      }
    } else {
      return start_fault("START_ITEM",
                         fmt::format("Item {} doesn't exist. Items are 1\u2013197, key items 500\u2013516 and Quinder "
                                     "Toys 1000\u2013{}.",
                                     item, kLastToyItem));
    }
  }
  if (items > kItemRoom) {
    return start_fault("START_ITEMS_FULL",
                       fmt::format("{} items don't fit: a new game has room for {} (20 slots, 4 hold the Knight's "
                                   "equipment).",
                                   items, kItemRoom));
  }
  if (key_items > kKeyItemRoom) {
    return start_fault("START_ITEMS_FULL",
                       fmt::format("{} key items don't fit: a new game has room for {}.", key_items, kKeyItemRoom));
  }
  if (card.flags.size() > kMaxStartFlags) {
    return start_fault("START_FLAGS",
                       fmt::format("{} flags is more than a start sets ({}).", card.flags.size(), kMaxStartFlags));
  }
  for (const std::uint16_t flag : card.flags) {
    if (auto reason = refused_flag_reason(flag, flag_count)) {
      return start_fault("START_FLAG", fmt::format("Flag 0x{:03X} {}.", flag, *reason));
    }
  }
  return std::nullopt;
}

}  // namespace tw::core::edit::start
