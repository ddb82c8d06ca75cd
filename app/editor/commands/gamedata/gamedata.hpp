#pragma once
// The game data cache and the game data commands: the decoded tables as the
// open disc has them ("retail") and as the open project has them, each kept
// until its key changes; the read commands of the Game Data page
// (data_items, data_shops, data_growth, data_toys, data_encounters,
// data_enemies, data_enemy), the table edit (data_set) and the enemy edit
// (edits_enemy_stage).
//
// Both edits are saves that name what they read (editor/commands/common/
// field_save.hpp): the caller sends the record as it wants it and as it read
// it; under the edit lock only the fields it changed are written, every
// other field keeps what the project holds then, and a changed field another
// hand saved since the read is a clash: a save writes the caller's value, an
// undo or redo (`undo`) leaves the other hand's. The reply names the clashes
// and gives the record as the project holds it after the call.
//
// Locks: the two "game data cache" slots are taken project slot first, retail
// slot second, never the other way; each is held for a whole lookup and load.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/dispatch/command_table.hpp"
#include "editor/project/project_store.hpp"
#include "editor/state/app_state.hpp"
#include "editor/state/named_mutex.hpp"
#include "tw-core/disc/image.hpp"
#include "tw-core/edit/tables/enemy.hpp"
#include "tw-core/edit/tables/tables.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/gamedata/game_tables.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/project/documents.hpp"

namespace tw::editor::commands {

using core::gamedata::SharedGameTables;

struct GameDataCache {
  struct RetailSlot {
    core::disc::DiscKey disc;
    SharedGameTables tables;  // null until the first load
  };
  struct ProjectSlot {
    core::disc::DiscKey disc;
    std::uint64_t stamp = 0;
    SharedGameTables tables;
  };
  state::NamedMutex<RetailSlot> retail{"game data cache"};
  state::NamedMutex<ProjectSlot> project{"game data cache"};
};

// A load failure as the pages see it: a core error keeps its code, a table
// reader's own text is DATA_BAD_FORMAT; the message is the error's text.
core::CommandError game_data_error(core::EditError error);

// The open disc's tables, loaded once per disc (NO_DISC).
core::CommandResult<SharedGameTables> retail_game_data(state::AppState& app, GameDataCache& cache);
// The project's tables, loaded once per disc and overlay stamp; with
// nothing staged, the retail tables themselves (NO_DISC).
core::CommandResult<SharedGameTables> project_game_data(state::AppState& app, GameDataCache& cache);
// A copy of the project's encounter tables, none when they can't be had.
std::optional<core::gamedata::EncounterTables> project_encounters(state::AppState& app, GameDataCache& cache);

// --- The enemy edit.

struct EnemyStageReply {
  std::optional<core::project::ProjectSummary> project;  // null: nothing staged
  std::vector<std::string> edited;                       // what now differs from the disc's copy
  core::edit::EnemyFields fields;                        // the profile as the project holds it after the call
  std::vector<std::string> clashes;                      // changed fields another hand saved since the read

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<EnemyStageReply>("EnemyStageReply", field("project", &EnemyStageReply::project),
                                   field("edited", &EnemyStageReply::edited),
                                   field("fields", &EnemyStageReply::fields),
                                   field("clashes", &EnemyStageReply::clashes));
  }
};

// Writes the fields the caller changed (`fields` against `read`) into the
// project's current copy of enemy/N and stages it (origin "editor"); with
// nothing to write, stages nothing. Both copies are decoded before the
// staging, so a failure never follows it. NO_DISC, NO_PROJECT,
// TABLE_UNKNOWN_ENTRY "enemy/{} has no profile (2–111)", the reader's and the
// writer's errors, read and staging errors.
core::CommandResult<EnemyStageReply> stage_enemy_edit(state::AppState& app, std::uint16_t n,
                                                      const core::edit::EnemyFields& fields,
                                                      const core::edit::EnemyFields& read, bool undo = false);
// The same under an edit lock the caller already holds (from its own read of
// the project's copy, which it passes as `read`).
core::CommandResult<EnemyStageReply> stage_enemy_edit_locked(state::AppState& app, const state::EditLock& edit,
                                                             std::uint16_t n, const core::edit::EnemyFields& fields,
                                                             const core::edit::EnemyFields& read, bool undo = false);

// --- The table edit.

// What one table edit produced: the files whose bytes differ from the
// project's current ones, in the order they were made, and the labels of
// other records it reached (`also`) and the ability writer's warnings (`notes`).
struct TableEditResult {
  std::vector<project::FileBytes> files;
  std::vector<std::string> also;
  std::vector<std::string> notes;
};

// The edit applied to the project's current files (staged copy first, then
// the disc's) and checked against `tables`; nothing is staged. Read errors
// and the writers' errors are returned as they are.
core::CommandResult<TableEditResult> apply_table_edit(state::AppState& app, const core::fs::OpenDisc& disc,
                                                      const core::gamedata::GameTables& tables,
                                                      const core::edit::Edit& edit);

struct DataSetReply {
  std::optional<core::project::ProjectSummary> project;  // null: nothing staged
  std::vector<std::string> files;                        // the staged file ids, in order
  std::vector<std::string> also;
  std::vector<std::string> notes;
  core::edit::Edit now;               // the record as the project holds it after the call
  std::vector<std::string> clashes;  // changed fields another hand saved since the read

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<DataSetReply>("DataSetReply", field("project", &DataSetReply::project),
                                field("files", &DataSetReply::files), field("also", &DataSetReply::also),
                                field("notes", &DataSetReply::notes), field("now", &DataSetReply::now),
                                field("clashes", &DataSetReply::clashes));
  }
};

// The record `like` names (its table and key) as `tables` hold it, in the
// form the table edit takes; none when they hold no such record. A shop's
// `split` reads false: it asks for a list of the shop's own, it is never held.
std::optional<core::edit::Edit> held_table_record(const core::gamedata::GameTables& tables,
                                                  const core::edit::Edit& like);
// The same by the table's name in the edit ("item", "shop", …) and the
// record's key: BAD_ARGUMENTS "No table “{}”.", TABLE_UNKNOWN_ENTRY "{table}
// has no record {index}.".
core::CommandResult<core::edit::Edit> held_table_record(const core::gamedata::GameTables& tables,
                                                        std::string_view table, std::uint64_t index);
// The name of the key of an edit's table ("id", "code", "row", "toy", "index").
std::string_view table_edit_key(const core::edit::Edit& edit);

// Applies the fields the caller changed (`edit` against `read`, an edit of
// the same table and key) to the record as the project holds it and stages
// every changed file together (origin "editor"): they land in one manifest
// write or not at all. An edit that changes nothing stages nothing. NO_DISC,
// NO_PROJECT, BAD_ARGUMENTS for a `read` of another table or record, the
// load, read, writer and staging errors.
core::CommandResult<DataSetReply> data_set_body(state::AppState& app, GameDataCache& cache,
                                                const core::edit::Edit& edit, const core::edit::Edit& read,
                                                bool undo = false);
// The same under an edit lock the caller already holds.
core::CommandResult<DataSetReply> data_set_locked(state::AppState& app, const state::EditLock& held,
                                                  GameDataCache& cache, const core::edit::Edit& edit,
                                                  const core::edit::Edit& read, bool undo = false);

// The zone that plays `song` in the field, with the files that give it one
// (none when a zone already plays it); the caller stages them.
struct ZoneForSong {
  std::uint8_t zone = 0;
  TableEditResult result;
};
core::CommandResult<ZoneForSong> find_or_add_zone_record(state::AppState& app, const core::fs::OpenDisc& disc,
                                                         std::uint8_t song);

// --- Read commands' bodies: `retail` true reads the disc's tables, else the project's.

core::CommandResult<core::gamedata::ItemTable> data_items_body(state::AppState& app, GameDataCache& cache,
                                                               bool retail);
core::CommandResult<core::gamedata::ShopTable> data_shops_body(state::AppState& app, GameDataCache& cache,
                                                               bool retail);
core::CommandResult<core::gamedata::GrowthTable> data_growth_body(state::AppState& app, GameDataCache& cache,
                                                                  bool retail);
core::CommandResult<core::gamedata::ToyTables> data_toys_body(state::AppState& app, GameDataCache& cache,
                                                              bool retail);
core::CommandResult<core::gamedata::EncounterTables> data_encounters_body(state::AppState& app,
                                                                          GameDataCache& cache, bool retail);
core::CommandResult<std::vector<core::gamedata::EnemyProfile>> data_enemies_body(state::AppState& app,
                                                                                 GameDataCache& cache, bool retail);
// TABLE_UNKNOWN_ENTRY for an enemy with no profile, naming the ids that
// have one: "No enemy profile for enemy/{}: the enemies are enemy/2 to
// enemy/111.".
core::CommandError no_enemy_profile(std::uint16_t index);
// The project's profile of enemy `index` with its raw bytes and the retail
// raw bytes (`no_enemy_profile`).
core::CommandResult<core::gamedata::EnemyDetail> data_enemy_body(state::AppState& app, GameDataCache& cache,
                                                                 std::uint16_t index);

void register_gamedata_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
