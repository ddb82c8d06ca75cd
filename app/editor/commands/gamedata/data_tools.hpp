#pragma once
// The agents' enemy and game table tools over the Game Data page's bodies:
//
//   list_enemies    every enemy profile as the project has it, with the
//                   battle stats its level gives and a mark on changed ones
//   get_enemy       one profile: the project's and the disc's editable
//                   fields, their battle stats, what differs, the profile
//   edit_enemy      some fields of one profile put in and the file staged
//   get_game_data   one decoded table (items, toys, shops, encounters, growth)
//   edit_game_data  some fields of one record put in and handed to the
//                   table edit, which stages every file it changes together
//
// The two edits read the record under the edit lock and hand that read to
// the page's bodies as what the agent read (editor/commands/common/
// field_save.hpp): only the fields the agent names are written.
//
// Handed to the agent server by register_data_tools at startup.

#include <array>
#include <cstdint>
#include <vector>

#include "editor/mcp/catalogue.hpp"
#include "tw-core/edit/tables/enemy.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::editor::commands {

// What an enemy's level and bonuses give it in battle. `exp` and `gold` are
// [lowest, highest].
struct EnemyBattleStats {
  std::int64_t max_hp = 0;
  std::int64_t atk = 0;
  std::int64_t def = 0;
  std::int64_t spd = 0;
  std::int64_t status = 0;
  std::array<std::int64_t, 2> exp{};
  std::array<std::int64_t, 2> gold{};

  friend bool operator==(const EnemyBattleStats&, const EnemyBattleStats&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using S = EnemyBattleStats;
    return record<S>("EnemyBattleStats", field("maxHp", &S::max_hp), field("atk", &S::atk), field("def", &S::def),
                     field("spd", &S::spd), field("status", &S::status), field("exp", &S::exp),
                     field("gold", &S::gold));
  }
};

// The EXP totals by level, 0 to 999: each level adds a step that starts at 15
// and grows by a quarter (rounded down) per level, up to 32767. Built once.
const std::vector<std::int64_t>& enemy_exp_curve();

// Levels 0 and 1 count as 1; max HP is held to 1…32767.
EnemyBattleStats enemy_battle_stats(const core::edit::EnemyFields& fields);

core::CommandResult<mcp::ToolOutput> list_enemies_tool(dispatch::App& app, const core::json::Value& arguments);
core::CommandResult<mcp::ToolOutput> get_enemy_tool(dispatch::App& app, const core::json::Value& arguments);
core::CommandResult<mcp::ToolOutput> edit_enemy_tool(dispatch::App& app, const core::json::Value& arguments);
core::CommandResult<mcp::ToolOutput> get_game_data_tool(dispatch::App& app, const core::json::Value& arguments);
core::CommandResult<mcp::ToolOutput> edit_game_data_tool(dispatch::App& app, const core::json::Value& arguments);

void register_data_tools();

}  // namespace tw::editor::commands
