#pragma once
// What a new game begins with on a Brimvale base: the Baby from the first
// moment, rubies, items, key items and toys in hand, and story flags already
// set, with the checks a card passes before it is written.

#include <cstdint>
#include <optional>
#include <vector>

#include "tw-core/error/edit_error.hpp"

namespace tw::core::edit::start {

inline constexpr std::uint32_t kMaxRubies = 999999;  // the game's cap
inline constexpr std::size_t kItemRoom = 16;          // 20 slots, 4 hold the Knight's equipment
inline constexpr std::size_t kKeyItemRoom = 18;
inline constexpr std::size_t kMaxStartFlags = 64;
inline constexpr std::uint16_t kLastToyItem = 1071;

struct StartCardContent {
  bool baby = false;
  std::optional<std::uint32_t> rubies;  // none: the card sets no rubies
  std::vector<std::uint16_t> items;     // 1–197 items, 500–516 key items, 1000–1071 toys
  std::vector<std::uint16_t> flags;
  friend bool operator==(const StartCardContent&, const StartCardContent&) = default;
};

// The first fault of the card: START_RUBIES, START_ITEM, START_ITEMS_FULL,
// START_FLAGS, START_FLAG.
std::optional<EditError> check_start_card(const StartCardContent& card, std::uint32_t flag_count);

}  // namespace tw::core::edit::start
