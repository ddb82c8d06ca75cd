#pragma once
// The starting levels of the Knight and the Baby: a party template row grown
// from the base's row to the level a new game starts at, and the maximum HP
// and PP the base's row has at each level.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "tw-core/error/edit_error.hpp"
#include "tw-core/gamedata/templates.hpp"

namespace tw::core::edit::start {

inline constexpr std::uint16_t kMaxStartLevel = 99;

// The project's row at `level`: none when it is there already; else the
// base's row grown to it, keeping the project row's name, luck, element and
// affinity. START_LEVEL outside 1–99 or below the base row's level.
EditResult<std::optional<gamedata::TemplateFields>> set_member_level(const gamedata::TemplateFields& base,
                                                                     const gamedata::TemplateFields& project,
                                                                     std::uint16_t level,
                                                                     const gamedata::LevelUpRule& rule,
                                                                     std::uint16_t exp_step);

// For levels 1 to 99, the maximum HP and PP of the base's row grown to that
// level (its own values at and below its level).
std::vector<std::array<std::uint16_t, 2>> stat_growth_by_level(const gamedata::TemplateFields& base,
                                                               const gamedata::LevelUpRule& rule,
                                                               std::uint16_t exp_step);

// Why the card can't be set here, or none.
std::optional<const char*> start_card_reason(bool base_mounted, bool boot_map, bool start_pack);

}  // namespace tw::core::edit::start
