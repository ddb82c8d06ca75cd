#pragma once
// The map of the game's routines: for the main executable and each code
// overlay, the routines' names, starts and sizes, and the search that names
// the routine holding an address.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tw::remaster::scene {

struct GameRoutine {
  std::string_view name;
  std::uint32_t start = 0;  // KSEG0 address of the first instruction
  std::uint32_t size = 0;   // bytes
  bool in_overlay = false;
  std::uint8_t overlay = 0;  // 1 to 25 in an overlay, else 0
};

struct RoutineHit {
  const GameRoutine* routine = nullptr;
  std::uint32_t offset = 0;  // address - start
};

// 0 for the main executable, overlay + 1 for an overlay.
std::uint16_t routine_group_key(std::optional<std::uint8_t> overlay);

// The built-in rows, ordered by group key and, within a group, by start.
std::span<const GameRoutine> game_routine_map();

// The routine of `rows` (ordered as the map) that holds `address` in the
// main executable (no overlay) or the given overlay, with the offset into it.
std::optional<RoutineHit> routine_in(std::span<const GameRoutine> rows, std::optional<std::uint8_t> overlay,
                                     std::uint32_t address);

// `routine_in` over the built-in map; addresses in KSEG0 form.
std::optional<RoutineHit> game_routine_at(std::optional<std::uint8_t> overlay, std::uint32_t address);

}  // namespace tw::remaster::scene
