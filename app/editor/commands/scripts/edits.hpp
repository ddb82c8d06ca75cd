#pragma once
// The actor commands: retail actors taken out and put back
// (edits_remove_actors), copies of retail actors added on a chunk's walk
// grid (edits_actor_add) and added actors deleted (edits_actor_remove), each
// answering the pack's states before and after so that edits_pack_step can
// put it back or make it again. The
// script edit commands: one actor's event program as source
// (edits_script_source), checked without saving (edits_script_check) and
// staged from source text or from the page's tree (edits_script_stage,
// edits_script_stage_tree). A null program puts the retail one back.
//
// The pack is always npc/{index}: its reference copy through the mounted
// base, the project's copy overlay first. The staging commands hold the
// project's edit lock from their first read to one staging, with the pack
// and the reply made first: nothing can fail after the pack is staged. The
// source and check commands take no lock and need no project.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor/commands/scripts/pack_road.hpp"
#include "editor/dispatch/command_table.hpp"
#include "editor/state/app_state.hpp"
#include "editor/world/world_cache.hpp"
#include "tw-core/edit/script/program_edits.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/project/documents.hpp"
#include "tw-core/script/tree.hpp"

namespace tw::editor::commands {

using core::edit::script_edit::ScriptCheck;
using core::edit::script_edit::ScriptSource;

struct ScriptStaged {
  ScriptCheck check;
  ScriptSource source;                                   // the program as the project now has it
  std::optional<core::project::ProjectSummary> project;  // null in a sandbox view

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ScriptStaged>("ScriptStaged", field("check", &ScriptStaged::check),
                                field("source", &ScriptStaged::source), field("project", &ScriptStaged::project));
  }
};

// NO_DISC, the readers' errors, the staging code's errors (SCRIPT_NO_ACTOR,
// SCRIPT_NO_PROGRAM, SCRIPT_UNREADABLE, SCRIPT_SPLIT, NPC_BAD_HEADER, ...).
core::CommandResult<ScriptSource> script_source(state::AppState& app, std::uint16_t index, std::uint32_t slot);
// Problems of the program are findings, never an error.
core::CommandResult<ScriptCheck> script_check(state::AppState& app, std::uint16_t index, std::uint32_t slot,
                                              const std::optional<std::string>& dsl);
// The same check of a program given as a tree: its findings carry staging's
// sentences at line 0 (a jump to a label the tree lacks, a text that does
// not encode, ...).
core::CommandResult<ScriptCheck> script_check_tree(state::AppState& app, std::uint16_t index, std::uint32_t slot,
                                                   const std::optional<std::vector<core::script::Node>>& tree);
// Also NO_PROJECT (before anything is read), SCRIPT_INVALID with the first
// error finding ("Line {n}: {message}", or the message alone at line 0) and
// the project store's errors. A refusal stages nothing.
core::CommandResult<ScriptStaged> script_stage(state::AppState& app, std::uint16_t index, std::uint32_t slot,
                                               const std::optional<std::string>& dsl);
core::CommandResult<ScriptStaged> script_stage_tree(state::AppState& app, std::uint16_t index, std::uint32_t slot,
                                                    const std::optional<std::vector<core::script::Node>>& tree);

// What the actor commands staged: the project, the pack and, for the
// removal of retail actors, the slots the new pack has taken out.
struct ActorsRemoved {
  std::optional<core::project::ProjectSummary> project;
  std::uint32_t pack = 0;
  std::vector<std::uint32_t> removed;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ActorsRemoved>("ActorsRemoved", field("project", &ActorsRemoved::project),
                                 field("pack", &ActorsRemoved::pack), field("removed", &ActorsRemoved::removed));
  }
};
struct AddedActorStaged {
  std::optional<core::project::ProjectSummary> project;
  std::uint32_t pack = 0;
  std::optional<std::uint32_t> slot;  // the added actor's slot; null for a removal
  PackStates undo;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<AddedActorStaged>("AddedActorStaged", field("project", &AddedActorStaged::project),
                                    field("pack", &AddedActorStaged::pack), field("slot", &AddedActorStaged::slot),
                                    field("undo", &AddedActorStaged::undo));
  }
};
struct PackStepped {
  std::optional<core::project::ProjectSummary> project;
  std::uint32_t pack = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<PackStepped>("PackStepped", field("project", &PackStepped::project),
                               field("pack", &PackStepped::pack));
  }
};

// Takes retail actors of npc/{pack} out of the game, or with `restore` puts
// them back. NO_DISC, NO_PROJECT, the readers' errors, REMOVE_ALREADY_OUT
// for an actor taken out already, REMOVE_NOT_OUT for one put back that isn't
// out, REMOVE_PARTY, REMOVE_NOT_RETAIL and the rebuild's errors; a refusal
// stages nothing.
core::CommandResult<ActorsRemoved> remove_actors(state::AppState& app, std::uint32_t pack,
                                                 const std::vector<std::uint32_t>& slots, bool restore);
// Where edits_actor_add puts a copy of actor `from`: on cell (col, row) of
// the chunk, in the pack serving it under the story `flags`.
struct ActorAdd {
  std::uint32_t chunk = 0;
  std::uint32_t from = 0;
  std::uint32_t col = 0;
  std::uint32_t row = 0;
  std::uint16_t dir = 0;
  std::optional<std::vector<std::uint16_t>> flags;
  std::optional<std::uint16_t> character;
};
// Adds a copy of a retail actor standing at the cell's centre on its floor;
// answers its slot (null when the retail pack has no header). NO_DISC,
// NO_PROJECT, CHUNK_RANGE, CHUNK_CELL, the serving pack's errors,
// ACTOR_NO_PACK, ACTOR_NOT_WALKABLE, ACTOR_ON_WALL, the readers' errors and
// the rebuild's checks (ACTOR_PARTY, ACTOR_OBJECT, ACTOR_UNKNOWN,
// ACTOR_ROOM, ACTOR_SLOTS, ...); a refusal stages nothing.
core::CommandResult<AddedActorStaged> add_actor(state::AppState& app, world::WorldCache& cache, const ActorAdd& add);
// Deletes an added actor; those after it move down a slot. Also
// ACTOR_NOT_ADDED.
core::CommandResult<AddedActorStaged> remove_added_actor(state::AppState& app, std::uint32_t pack,
                                                         std::uint32_t slot);

// Takes npc/{pack} from the staged bytes `from` to the staged bytes `to`
// (none: the disc's), in one staging under the edit lock: an edit of the
// page put back, or made again. The bytes are the project's own, read from
// its object store and read back as a pack before they are staged.
// NO_DISC, NO_PROJECT, PACK_CHANGED when the project's bytes aren't `from`
// (the pack changed since), PACK_STATE_UNKNOWN when `to` is no saved state
// of the pack (not a digest, no object, another file's bytes, bytes that
// don't read as the pack: the sentence says which, never repeating `to`),
// IO or BLOB_CORRUPT naming the state when the project's own state of the
// pack is gone from the store or damaged. Nothing is staged on a refusal.
core::CommandResult<PackStepped> step_pack(state::AppState& app, std::uint32_t pack,
                                           const std::optional<std::string>& from,
                                           const std::optional<std::string>& to);

void register_edits_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
