#pragma once
// The game data cache and the game data commands: the decoded tables as the
// open disc has them ("retail") and as the open project has them, each kept
// until its key changes; the read commands of the Game Data page
// (data_items, data_shops, data_growth, data_toys, data_encounters,
// data_enemies, data_enemy), the table edit (data_set) and the enemy edit
// (edits_enemy_stage).
//
// Locks: the two "game data cache" slots are taken project slot first, retail
// slot second, never the other way; each is held for a whole lookup and load.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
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
  std::optional<core::project::ProjectSummary> project;  // null: nothing staged into a project (sandbox)
  std::vector<std::string> edited;                       // what now differs from the disc's copy

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<EnemyStageReply>("EnemyStageReply", field("project", &EnemyStageReply::project),
                                   field("edited", &EnemyStageReply::edited));
  }
};

// Writes the fields into the project's current copy of enemy/N and stages it
// (origin "editor"). Both copies are decoded before the staging, so a
// failure never follows it. NO_DISC, NO_PROJECT, TABLE_UNKNOWN_ENTRY "enemy/{}
// has no profile (2–111)", the reader's and the writer's errors, read and
// staging errors.
core::CommandResult<EnemyStageReply> stage_enemy_edit(state::AppState& app, std::uint16_t n,
                                                      const core::edit::EnemyFields& fields);
// The same under an edit lock the caller already holds (from its own read of
// the project's copy).
core::CommandResult<EnemyStageReply> stage_enemy_edit_locked(state::AppState& app, const state::EditLock& edit,
                                                             std::uint16_t n, const core::edit::EnemyFields& fields);

// --- The table edit.

// What one table edit produced: the files whose bytes differ from the
// project's current ones, in the order they were made, and the labels of
// other records it reached (`also`) and the ability writer's warnings (`notes`).
struct TableEditResult {
  std::vector<project::FileBytes> files;
  std::vector<std::string> also;
  std::vector<std::string> notes;
};

// Whether apply_table_edit checks the edit against the decoded tables (the
// zone, story and behaviour edits); the others take any tables.
bool edit_reads_tables(const core::edit::Edit& edit);

// The edit applied to the project's current files (staged copy first, then
// the disc's) and checked against `tables`; nothing is staged. Read errors
// and the writers' errors are returned as they are.
core::CommandResult<TableEditResult> apply_table_edit(state::AppState& app, const core::fs::OpenDisc& disc,
                                                      const core::gamedata::GameTables& tables,
                                                      const core::edit::Edit& edit);

struct DataSetReply {
  std::optional<core::project::ProjectSummary> project;  // null: nothing staged, or a sandbox view
  std::vector<std::string> files;                        // the staged file ids, in order
  std::vector<std::string> also;
  std::vector<std::string> notes;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<DataSetReply>("DataSetReply", field("project", &DataSetReply::project),
                                field("files", &DataSetReply::files), field("also", &DataSetReply::also),
                                field("notes", &DataSetReply::notes));
  }
};

// Applies the edit and stages every changed file together (origin "editor"):
// they land in one manifest write or not at all. An edit that changes no
// byte stages nothing. NO_DISC, NO_PROJECT, the load, read, writer and
// staging errors.
core::CommandResult<DataSetReply> data_set_body(state::AppState& app, GameDataCache& cache,
                                                const core::edit::Edit& edit);
// The same under an edit lock the caller already holds.
core::CommandResult<DataSetReply> data_set_locked(state::AppState& app, const state::EditLock& held,
                                                  GameDataCache& cache, const core::edit::Edit& edit);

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
// The project's profile of enemy `index` with its raw bytes and the retail
// raw bytes (TABLE_UNKNOWN_ENTRY "no enemy profile for enemy/{}").
core::CommandResult<core::gamedata::EnemyDetail> data_enemy_body(state::AppState& app, GameDataCache& cache,
                                                                 std::uint16_t index);

void register_gamedata_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
