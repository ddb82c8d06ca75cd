/*
 * Grows a party member's base row to a starting level, lists the maximum HP and PP for each level,
 * and explains why the start card can't be set. Both level functions rely on
 * gamedata::level_template and start from the base's row, not the project's.
 */
#include "tw-core/edit/start/start_levels.hpp"

namespace tw::core::edit::start {

EditResult<std::optional<gamedata::TemplateFields>> set_member_level(const gamedata::TemplateFields& base,
                                                                     const gamedata::TemplateFields& project,
                                                                     std::uint16_t level,
                                                                     const gamedata::LevelUpRule& rule,
                                                                     std::uint16_t exp_step) {
  using Row = std::optional<gamedata::TemplateFields>;
  if (level < 1 || level > kMaxStartLevel) {
    return edit_error("START_LEVEL", "Level {} is outside 1\u2013{}.", level, kMaxStartLevel);
  }
  // An empty Row is a success that means nothing to change. This comes before the test against the
  // base, so asking for the level the project already has is accepted even if it's lower than the
  // base's.
  if (level == project.level) return Row{};
  if (level < base.level) {
    return edit_error("START_LEVEL", "The base's {} starts at level {}; a start can't go below it.", base.name,
                      base.level);
  }
  // Stats edited in the project's row are lost here, since growth begins at the base: an attack of
  // 500 doesn't carry over to another level. Only the four fields copied below survive.
  auto grown = gamedata::level_template(base, level, rule, exp_step);
  if (!grown) return std::unexpected(std::move(grown.error()));
  gamedata::TemplateFields row = std::move(*grown);
  row.name = project.name;
  row.luck = project.luck;
  row.element = project.element;
  row.affinity = project.affinity;
  return Row{std::move(row)};
}

std::vector<std::array<std::uint16_t, 2>> stat_growth_by_level(const gamedata::TemplateFields& base,
                                                               const gamedata::LevelUpRule& rule,
                                                               std::uint16_t exp_step) {
  std::vector<std::array<std::uint16_t, 2>> out;
  out.reserve(kMaxStartLevel);
  for (std::uint16_t level = 1; level <= kMaxStartLevel; ++level) {
    if (level <= base.level) {
      out.push_back({base.max_hp, base.max_pp});
      continue;
    }
    auto grown = gamedata::level_template(base, level, rule, exp_step);
    // A level that can't be grown repeats the base's values, so the list keeps its 99 entries and
    // level n stays at index n - 1.
    out.push_back(grown ? std::array<std::uint16_t, 2>{grown->max_hp, grown->max_pp}
                        : std::array<std::uint16_t, 2>{base.max_hp, base.max_pp});
  }
  return out;
}

// Gives the first condition that isn't met: without a mounted base, the other two aren't looked
// at.
std::optional<const char*> start_card_reason(bool base_mounted, bool boot_map, bool start_pack) {
  if (!base_mounted) {
    return "A retail project starts with the retail opening: the Knight alone at level 1, and the story gives the "
           "Baby. Build the project on a Brimvale base (Build on a base\u2026) to set the start here.";
  }
  if (!boot_map) {
    return "This base keeps its new game in code. A Brimvale v1 base (brimvale-blank 0.4.0 or later) keeps it as "
           "data, which this card sets.";
  }
  if (!start_pack) {
    return "The start has no NPC pack yet, so nothing runs there at a new game. Choose its pack under Starts on "
           "(Change\u2026).";
  }
  return std::nullopt;
}

}  // namespace tw::core::edit::start
