/*
 * Changes the NPC packs of a project: the programs of actors, which actors are in the game, actors
 * added or dropped, and a pack's step to another saved state. An edit takes the edit lock first,
 * reads the disc's and the project's copy of the pack, works out new bytes in memory and stages
 * them near the end, so an error before that leaves the project as it was. Program checks and
 * source reads take no edit lock and stage nothing. The handlers near the end pass decoded
 * arguments on to the public functions, and the registration ties them to command names.
 */
#include "editor/commands/scripts/edits.hpp"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>

#include "editor/commands/common/errors.hpp"
#include "editor/commands/scripts/pack_road.hpp"
#include "editor/project/file_steps.hpp"
#include "editor/project/project_store.hpp"
#include "editor/state/new_areas.hpp"
#include "editor/state/project_gate.hpp"
#include "editor/world/serving.hpp"
#include "tw-core/edit/placement/actor_spot.hpp"
#include "tw-core/edit/placement/removals.hpp"
#include "tw-core/edit/scene/project_scenes.hpp"
#include "tw-core/edit/script/program_tree.hpp"
#include "tw-core/edit/text/pack_edits.hpp"
#include "tw-core/engine/engine_profile.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/npc/pack_header.hpp"
#include "tw-core/project/history.hpp"
#include "tw-core/project/object_store.hpp"
#include "tw-core/world/chunk_summary.hpp"

namespace tw::editor::commands {

namespace {

namespace se = core::edit::script_edit;
using core::Bytes;
using core::CommandError;
using core::CommandResult;

// What the staging code makes of the program: from the reference and the
// project's pack and the project's new areas.
using Stager = std::function<core::EditResult<se::StagedProgram>(core::ByteSpan, core::ByteSpan,
                                                                 const std::vector<std::uint32_t>&,
                                                                 const core::engine::EngineProfile&)>;

// Runs a stager on both copies of the pack, together with the project's list of new areas and the
// engine profile. A core error becomes a command error here. A program that doesn't pass isn't
// such an error: it comes back as an outcome with a check and no pack.
CommandResult<se::StagedProgram> run_stager(state::AppState& app, const PackPair& packs, const Stager& stager) {
  const auto profile = core::engine::engine_profile();
  auto outcome = stager(packs.retail, packs.project, state::list_new_areas(app), *profile);
  if (!outcome) return std::unexpected(core::to_command_error(std::move(outcome.error())));
  return std::move(*outcome);
}

// Tries a program without staging it, so it needs a disc but makes no demand for a project of its
// own. The check is returned whether or not a pack was made; stage_body turns the missing pack
// into an error instead.
CommandResult<ScriptCheck> check_body(state::AppState& app, std::uint16_t index, const Stager& stager) {
  // One handle serves the whole call, so a disc opened meanwhile doesn't change which one is read.
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  auto packs = read_pack_pair(app, *disc, index);
  if (!packs) return std::unexpected(std::move(packs.error()));
  auto outcome = run_stager(app, *packs, stager);
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  return std::move(outcome->check);
}

// Stages one actor's new program and returns the check, the program's source as it now reads and
// the project summary. It does the same reading and building as check_body, but under the edit
// lock and with an open project required.
CommandResult<ScriptStaged> stage_body(state::AppState& app, std::uint16_t index, std::uint32_t slot,
                                       const Stager& stager) {
  // From the first read of the project's pack to its staging: a second edit
  // of the pack reads what this one staged.
  const state::EditLock edit = app.lock_edits();
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  if (auto open = state::require_open_project(app); !open) return std::unexpected(std::move(open.error()));
  // Read after the lock is taken. Read before it, this copy could be older than an edit staged by
  // another call, and staging would then wipe that edit out.
  auto packs = read_pack_pair(app, *disc, index);
  if (!packs) return std::unexpected(std::move(packs.error()));
  auto outcome = run_stager(app, *packs, stager);
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  // No pack means the program didn't pass its check, so the check itself is put into the error for
  // the caller to show.
  if (!outcome->pack) return std::unexpected(core::to_command_error(se::script_invalid_error(outcome->check)));

  // The reply is read from the rebuilt bytes before they are staged: the
  // project's pack is those bytes afterwards (or the disc's, when they are
  // the same), and nothing may fail once they are staged.
  auto source = se::script_source_for_actor(packs->retail, *outcome->pack, slot, packs->id);
  // This has to come before stage_pack as well because the pack's bytes are moved into that call
  // and can't be read from the outcome afterwards.
  if (!source) return std::unexpected(core::to_command_error(std::move(source.error())));
  auto summary = stage_pack(app, edit, *packs, std::move(*outcome->pack));
  if (!summary) return std::unexpected(std::move(summary.error()));
  return ScriptStaged{std::move(outcome->check), std::move(*source), std::move(*summary)};
}

// Wraps a program given as text. The lambda keeps a reference to dsl, so the stager must not
// outlive the caller's optional; script_check and script_stage use it up within one call.
Stager from_text(std::uint32_t slot, const std::optional<std::string>& dsl) {
  return [slot, &dsl](core::ByteSpan retail, core::ByteSpan project, const std::vector<std::uint32_t>& new_areas,
                      const core::engine::EngineProfile& profile) {
    // A null stays null, while an empty text is still a text: the first asks for the retail
    // program, the second is staged as written. The view points into the caller's string and
    // copies nothing.
    const std::optional<std::string_view> source = dsl ? std::optional<std::string_view>(*dsl) : std::nullopt;
    return se::stage_script_text(retail, project, slot, source, new_areas, profile);
  };
}

// The counterpart of from_text for a program given as a tree of nodes. It holds the tree by
// reference too, with the same limit on its lifetime.
Stager from_tree(std::uint32_t slot, const std::optional<std::vector<core::script::Node>>& tree) {
  return [slot, &tree](core::ByteSpan retail, core::ByteSpan project, const std::vector<std::uint32_t>& new_areas,
                       const core::engine::EngineProfile& profile) {
    return se::write_actor_program(retail, project, slot, tree, new_areas, profile);
  };
}

}  // namespace

// Takes disc actors out of the game, or puts them back when restore is true. The set of removed
// actors is changed in memory, the pack is rebuilt from it, and one staging covers the whole list,
// so either every slot asked for changes or none does.
CommandResult<ActorsRemoved> remove_actors(state::AppState& app, std::uint32_t pack,
                                           const std::vector<std::uint32_t>& slots, bool restore) {
  const state::EditLock edit = app.lock_edits();
  auto read = read_pack_layers(app, pack);
  if (!read) return std::unexpected(std::move(read.error()));
  // These names refer into the read result, so changing layers below changes what rebuild_pack is
  // given.
  auto& [packs, layers] = *read;
  // An actor already where the edit would put it is refused: a page that
  // takes a removal back, or makes it again, finds it as it left it.
  for (std::uint32_t s : slots) {
    // Looked up anew for each slot, in the set as the earlier slots left it. A slot given twice is
    // therefore refused: for {4, 4} without restore, the first 4 goes in and the second finds it
    // out already.
    const bool out = layers.removed_actors.contains(s);
    if (restore && !out) {
      return std::unexpected(CommandError{"REMOVE_NOT_OUT", "Actor " + std::to_string(s) + " of " + packs.id +
                                                                " is in the game, so there is nothing to put back."});
    }
    if (!restore && out) {
      return std::unexpected(
          CommandError{"REMOVE_ALREADY_OUT", "Actor " + std::to_string(s) + " of " + packs.id + " is out of the game already."});
    }
    if (restore) {
      layers.removed_actors.erase(s);
    } else {
      layers.removed_actors.insert(s);
    }
  }
  auto rebuilt = rebuild_pack(packs, layers);
  if (!rebuilt) return std::unexpected(std::move(rebuilt.error()));
  // The reply is taken from the rebuilt bytes against the disc's, so it names actors removed by
  // earlier edits too. With actor 2 out already, taking out 4 answers 2 and 4. It has to precede
  // the staging, which moves the bytes away.
  auto removed = core::edit::placement::diff_removed_actors(packs.retail, rebuilt->bytes);
  if (!removed) return std::unexpected(core::to_command_error(std::move(removed.error())));
  auto summary = stage_pack(app, edit, packs, std::move(rebuilt->bytes));
  if (!summary) return std::unexpected(std::move(summary.error()));
  return ActorsRemoved{std::move(*summary), pack, {removed->begin(), removed->end()}};
}

// Adds a copy of an actor at a cell of a chunk. The chunk and the flags lead to the pack, the
// chunk's walk map turns the cell into a position, and a new record goes at the end of the pack's
// added actors. The lock is held from the start, so the slot number in the reply still fits when
// the pack is staged.
CommandResult<AddedActorStaged> add_actor(state::AppState& app, world::WorldCache& cache, const ActorAdd& add) {
  const state::EditLock edit = app.lock_edits();
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  if (auto open = state::require_open_project(app); !open) return std::unexpected(std::move(open.error()));
  // Checked before anything is looked up, and before the chunk's number is narrowed to 16 bits for
  // the record.
  if (auto range = core::world::check_chunk_id(add.chunk); !range) return std::unexpected(range.error());
  if (auto cell = core::edit::placement::check_chunk_cell(add.col, add.row); !cell) {
    return std::unexpected(core::to_command_error(std::move(cell.error())));
  }
  const std::vector<std::uint16_t> flags = add.flags.value_or(std::vector<std::uint16_t>{});
  // Answers whether a story flag counts as set while the pack is chosen. With no flags given the
  // list is empty and the answer is false for each one.
  const auto flag_set = [&flags](std::uint16_t f) { return std::ranges::find(flags, f) != flags.end(); };
  auto pack = world::pack_for_chunk(app, disc, add.chunk, flag_set);
  if (!pack) return std::unexpected(core::to_command_error(pack.error()));
  // Two levels: an error above means the lookup failed, while an empty value here means it worked
  // and the chunk has no pack, which the user can mend with a door.
  if (!*pack) {
    return std::unexpected(CommandError{"ACTOR_NO_PACK", "Chunk " + std::to_string(add.chunk) +
                                                             " has no NPC pack yet. Link it to a chunk of the game "
                                                             "with a door first."});
  }
  auto map = world::load_chunk_walk_map(cache, app, disc, add.chunk, {});
  if (!map) return std::unexpected(core::to_command_error(map.error()));
  // The record stores x, h and z, not a column and a row; the walk map supplies what is needed to
  // get from one to the other.
  auto spot = core::edit::placement::actor_spot_of_cell(*map, add.col, add.row);
  if (!spot) return std::unexpected(core::to_command_error(std::move(spot.error())));

  auto read = read_pack_layers(app, **pack);
  if (!read) return std::unexpected(std::move(read.error()));
  auto& [packs, layers] = *read;
  // Read before staging, because afterwards the same call gives the new pack's digest. The reply
  // carries both, so a caller can tell the state before the edit from the one after it.
  const std::optional<std::string> before = staged_pack_digest(app, packs.id);
  const auto header = core::npc::parse_npc_pack_header(packs.retail);
  // A copy of an actor the project added copies that one's record: its
  // source, and the character it looks like unless another is asked for.
  std::uint32_t from = add.from;
  std::optional<std::uint16_t> character = add.character;
  // Slots count the disc's actors first and the added ones after them. With 6 on the disc and 2
  // added, from = 7 is added actor 1. The first comparison keeps the unsigned subtraction from
  // wrapping. A number past both, such as 8, skips this block and goes on unchanged.
  if (header && from >= header->actors.size() && from - header->actors.size() < layers.added_actors.size()) {
    const core::npc::AddedActor& copied = layers.added_actors[from - header->actors.size()];
    if (copied.spot) {
      return std::unexpected(CommandError{"ACTOR_OBJECT", "Actor " + std::to_string(from) +
                                                              " is an examine spot (type 4/5), which has no placement "
                                                              "ladder to copy; add it as an examine spot."});
    }
    // Taking the copied actor's source, and not its slot, keeps the new record independent of that
    // actor: removing it later leaves this one intact. Both values are copied out here because the
    // push_back below may move the list and end the reference.
    from = copied.source;
    if (!character) character = copied.character;
  }
  // Appended at the end, so the slots of the actors already there stay the same and what refers to
  // them by number still fits.
  layers.added_actors.push_back(core::npc::AddedActor{.character = character,
                                                      .source = from,
                                                      .chunk = static_cast<std::uint16_t>(add.chunk),
                                                      .x = spot->x,
                                                      .h = spot->h,
                                                      .z = spot->z,
                                                      .dir = add.dir});
  // A failure here leaves the project alone, since the new record exists just in the local layers.
  auto rebuilt = rebuild_pack(packs, layers);
  if (!rebuilt) return std::unexpected(std::move(rebuilt.error()));
  std::optional<std::uint32_t> slot;
  // The list already includes the new actor, hence the minus one: 6 on the disc and 3 added give
  // slot 8. Without a readable header the slot stays null.
  if (header) slot = static_cast<std::uint32_t>(header->actors.size() + layers.added_actors.size() - 1);
  auto summary = stage_pack(app, edit, packs, std::move(rebuilt->bytes));
  if (!summary) return std::unexpected(std::move(summary.error()));
  // The second digest is asked for after the staging and so describes the new pack.
  return AddedActorStaged{std::move(*summary), **pack, slot, {before, staged_pack_digest(app, packs.id)}};
}

// Drops an actor the project added; the disc's own actors are refused here and go through
// remove_actors. It rebuilds and stages like add_actor, and returns the digests from before and
// after.
CommandResult<AddedActorStaged> remove_added_actor(state::AppState& app, std::uint32_t pack, std::uint32_t slot) {
  const state::EditLock edit = app.lock_edits();
  auto read = read_pack_layers(app, pack);
  if (!read) return std::unexpected(std::move(read.error()));
  auto& [packs, layers] = *read;
  const std::optional<std::string> before = staged_pack_digest(app, packs.id);
  const auto header = core::npc::parse_npc_pack_header(packs.retail);
  // Without a header the count is 0, so each slot would be taken as an added one and measured
  // against that list alone.
  const std::uint64_t n = header ? header->actors.size() : 0;
  // With 6 disc actors and 2 added, slots 6 and 7 pass; 5 belongs to the disc and 8 is past the
  // end. Testing slot < n first keeps slot - n from wrapping below zero.
  if (slot < n || slot - n >= layers.added_actors.size()) {
    return std::unexpected(CommandError{
        "ACTOR_NOT_ADDED", "Actor " + std::to_string(slot) + " of " + packs.id + " isn't one the project added."});
  }
  // The actors after it move down a slot and take a number less: the talk
  // records naming them follow, and the ones naming it (a scene's director)
  // go with it, as deleting its scene does.
  const auto project_header = core::npc::parse_npc_pack_header(packs.project);
  // The project's header is needed to renumber the records that name actors, so the edit stops
  // here when it can't be read.
  if (!project_header) return std::unexpected(CommandError{"NPC_BAD_HEADER", "The project's pack has no header."});
  // Takes a position in the added list, not a slot: slot 7 with 6 disc actors is position 1. It
  // changes layers in place, so it must run before the rebuild.
  core::edit::scene::drop_added_actors(n, *project_header, layers, {static_cast<std::size_t>(slot - n)});
  auto rebuilt = rebuild_pack(packs, layers);
  if (!rebuilt) return std::unexpected(std::move(rebuilt.error()));
  auto summary = stage_pack(app, edit, packs, std::move(rebuilt->bytes));
  if (!summary) return std::unexpected(std::move(summary.error()));
  // The slot is null, as the actor no longer has one.
  return AddedActorStaged{std::move(*summary), pack, std::nullopt, {before, staged_pack_digest(app, packs.id)}};
}

// Moves a pack from one saved state to another, for undo and redo. Unlike the other edits it
// rebuilds nothing from layers: step_files supplies the file for the state asked for, and that is
// staged. The pack's id, the wording of the errors and the test a state must pass are set here,
// and the stepping itself is shared project code.
CommandResult<PackStepped> step_pack(state::AppState& app, std::uint32_t pack, const std::optional<std::string>& from,
                                     const std::optional<std::string>& to) {
  const state::EditLock edit = app.lock_edits();
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  if (auto open = state::require_open_project(app); !open) return std::unexpected(std::move(open.error()));
  const std::string id = npc_pack_id(pack);
  const project::StepWords words{
      .changed =
          [](const std::string& file) {
            return CommandError{"PACK_CHANGED", file + " has changed since that edit, so it can't be undone or "
                                                       "redone without losing the later change."};
          },
      .unknown =
          [](const std::string& file, const std::string& why) {
            return CommandError{"PACK_STATE_UNKNOWN", "That is not a saved state of " + file + ": " + why + "."};
          },
      .read_as = "that pack",
  };
  // A state stands when it reads back as the pack over the disc's.
  const auto reads_as_pack = [](const std::string& file, core::ByteSpan retail,
                                core::ByteSpan state) -> CommandResult<void> {
    // The differences themselves aren't used, just whether they can be worked out.
    if (core::edit::text::diff_pack_edits(retail, state)) return {};
    return std::unexpected(CommandError{"PACK_STATE_UNKNOWN", "That saved state of " + file +
                                                                  " no longer reads as that pack over the disc's, "
                                                                  "so it can't be put back."});
  };
  // A list of one: the call below takes a span, which points at this local, so the step has to
  // stay alive until the call returns.
  const project::FileStep step{id, from, to};
  auto files = project::step_files(app, edit, *disc, {&step, 1}, words, reads_as_pack);
  if (!files) return std::unexpected(std::move(files.error()));
  // Still under the lock taken at the top, so no other edit holding that lock can come between
  // choosing the state and staging it.
  auto summary = project::stage_project_files(app, edit, std::move(*files), "editor");
  if (!summary) return std::unexpected(std::move(summary.error()));
  return PackStepped{std::move(*summary), pack};
}

// Gives an actor's program as the project now has it. Both copies of the pack go in, as they do
// when stage_body builds its reply, so a reply and a later read come from the same function.
CommandResult<ScriptSource> script_source(state::AppState& app, std::uint16_t index, std::uint32_t slot) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  auto packs = read_pack_pair(app, *disc, index);
  if (!packs) return std::unexpected(std::move(packs.error()));
  auto source = se::script_source_for_actor(packs->retail, packs->project, slot, packs->id);
  if (!source) return std::unexpected(core::to_command_error(std::move(source.error())));
  return std::move(*source);
}

CommandResult<ScriptCheck> script_check(state::AppState& app, std::uint16_t index, std::uint32_t slot,
                                        const std::optional<std::string>& dsl) {
  // The temporary stager lives until check_body returns, which keeps its reference to dsl within
  // the life of the argument.
  return check_body(app, index, from_text(slot, dsl));
}

CommandResult<ScriptStaged> script_stage(state::AppState& app, std::uint16_t index, std::uint32_t slot,
                                         const std::optional<std::string>& dsl) {
  return stage_body(app, index, slot, from_text(slot, dsl));
}

CommandResult<ScriptStaged> script_stage_tree(state::AppState& app, std::uint16_t index, std::uint32_t slot,
                                              const std::optional<std::vector<core::script::Node>>& tree) {
  // The same path as for text from here on; the stager is the one thing that differs.
  return stage_body(app, index, slot, from_tree(slot, tree));
}

CommandResult<ScriptCheck> script_check_tree(state::AppState& app, std::uint16_t index, std::uint32_t slot,
                                             const std::optional<std::vector<core::script::Node>>& tree) {
  return check_body(app, index, from_tree(slot, tree));
}

namespace {

// The handlers from here on take their arguments by value. That keeps a program's text or tree
// alive for the whole call, while the stager holds just a reference to it.
CommandResult<ScriptSource> edits_script_source(dispatch::CallContext&, state::AppState& app, std::uint16_t index,
                                                std::uint32_t slot) {
  return script_source(app, index, slot);
}
CommandResult<ScriptCheck> edits_script_check(dispatch::CallContext&, state::AppState& app, std::uint16_t index,
                                              std::uint32_t slot, std::optional<std::string> dsl) {
  return script_check(app, index, slot, dsl);
}
CommandResult<ScriptStaged> edits_script_stage(dispatch::CallContext&, state::AppState& app, std::uint16_t index,
                                               std::uint32_t slot, std::optional<std::string> dsl) {
  return script_stage(app, index, slot, dsl);
}
CommandResult<ScriptStaged> edits_script_stage_tree(dispatch::CallContext&, state::AppState& app,
                                                    std::uint16_t index, std::uint32_t slot,
                                                    std::optional<std::vector<core::script::Node>> tree) {
  return script_stage_tree(app, index, slot, tree);
}
CommandResult<ScriptCheck> edits_script_check_tree(dispatch::CallContext&, state::AppState& app, std::uint16_t index,
                                                   std::uint32_t slot,
                                                   std::optional<std::vector<core::script::Node>> tree) {
  return script_check_tree(app, index, slot, tree);
}

CommandResult<ActorsRemoved> edits_remove_actors(dispatch::CallContext&, state::AppState& app, std::uint32_t pack,
                                                 std::vector<std::uint32_t> slots, bool restore) {
  return remove_actors(app, pack, slots, restore);
}
CommandResult<AddedActorStaged> edits_actor_add(dispatch::CallContext&, state::AppState& app,
                                                world::WorldCache& cache, std::uint32_t chunk, std::uint32_t from,
                                                std::uint32_t col, std::uint32_t row, std::uint16_t dir,
                                                std::optional<std::vector<std::uint16_t>> flags,
                                                std::optional<std::uint16_t> character) {
  // The fields are filled by position, and the first four are all 32-bit numbers, so two of them
  // swapped would still compile and place the actor wrongly. The order has to stay that of
  // ActorAdd.
  return add_actor(app, cache, {chunk, from, col, row, dir, std::move(flags), character});
}
CommandResult<AddedActorStaged> edits_actor_remove(dispatch::CallContext&, state::AppState& app, std::uint32_t pack,
                                                   std::uint32_t slot) {
  return remove_added_actor(app, pack, slot);
}

CommandResult<PackStepped> edits_pack_step(dispatch::CallContext&, state::AppState& app, std::uint32_t pack,
                                           std::optional<std::string> from, std::optional<std::string> to) {
  return step_pack(app, pack, from, to);
}

}  // namespace

// Binds each command name to its handler and to the keys its arguments are read from. The
// arguments are listed in the order of the handler's parameters after the call context, and the
// keys are what the page sends, so renaming one breaks its callers.
void register_edits_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  constexpr auto app = dispatch::state<state::AppState>("state");
  // The program commands call the pack's number index and read it as 16 bits; the actor commands
  // below call it pack and read 32.
  const auto index = arg<std::uint16_t>("index");
  const auto slot = arg<std::uint32_t>("slot");
  // A null program puts the retail one back (or checks it): never taken for a key left out.
  const auto dsl = dispatch::arg_or_null<std::string>("dsl");
  table.add_inline("edits_script_source", &edits_script_source, app, index, slot);
  table.add_inline("edits_script_check", &edits_script_check, app, index, slot, dsl);
  table.add_inline("edits_script_stage", &edits_script_stage, app, index, slot, dsl);
  const auto pack = arg<std::uint32_t>("pack");
  table.add_inline("edits_remove_actors", &edits_remove_actors, app, pack, arg<std::vector<std::uint32_t>>("slots"),
                   arg<bool>("restore"));
  table.add_inline("edits_actor_remove", &edits_actor_remove, app, pack, slot);
  // A null `from` is the pack as the disc has it, a null `to` drops the pack.
  table.add_inline("edits_pack_step", &edits_pack_step, app, pack, dispatch::arg_or_null<std::string>("from"),
                   dispatch::arg_or_null<std::string>("to"));
  // Registered as async, unlike the rest. It is also the one handler that asks for the world
  // cache, which it needs to load the chunk's walk map.
  table.add_async("edits_actor_add", &edits_actor_add, app, dispatch::state<world::WorldCache>("world"),
                  arg<std::uint32_t>("chunk"), arg<std::uint32_t>("from"), arg<std::uint32_t>("col"),
                  arg<std::uint32_t>("row"), arg<std::uint16_t>("dir"),
                  arg<std::optional<std::vector<std::uint16_t>>>("flags"), arg<std::optional<std::uint16_t>>("character"));
  // Null has a meaning for a tree as it has for a text, so the key must be present here too.
  const auto tree = dispatch::arg_or_null<std::vector<core::script::Node>>("tree");
  table.add_inline("edits_script_stage_tree", &edits_script_stage_tree, app, index, slot, tree);
  table.add_inline("edits_script_check_tree", &edits_script_check_tree, app, index, slot, tree);
}

}  // namespace tw::editor::commands
