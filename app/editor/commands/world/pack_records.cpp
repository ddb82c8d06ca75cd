/*
 * Stages edits of placements, ladders and trigger boxes in one NPC pack, and lists what then
 * differs from the retail copy. The three stage functions share one path: take the edit lock, open
 * both copies of the pack, build new bytes in memory, derive the reply's lists from them, and
 * stage last. Each step returns its error at once, so a failure on the way drops only local bytes.
 * pack_trigger_rewrites reads the same difference without staging, and the command handlers only
 * forward their arguments.
 */
#include "editor/commands/world/pack_records.hpp"

#include <string>
#include <utility>

#include "editor/commands/common/errors.hpp"
#include "editor/commands/scripts/pack_road.hpp"
#include "editor/dispatch/glue.hpp"
#include "editor/state/base_read.hpp"
#include "editor/state/project_gate.hpp"
#include "tw-core/edit/placement/placement_edits.hpp"
#include "tw-core/edit/text/ladder_rungs.hpp"
#include "tw-core/edit/text/trigger_writes.hpp"

namespace tw::editor::commands {

namespace {

namespace ce = core::edit;
using core::CommandResult;

// The opening of every pack-record edit, under the caller's edit lock: a
// disc, a project, both copies of the pack.
CommandResult<PackPair> open_record_edit(state::AppState& app, std::uint16_t pack) {
  // The disc is checked before the project, so NO_DISC is the answer when both are absent.
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  if (auto open = state::require_open_project(app); !open) return std::unexpected(std::move(open.error()));
  return read_pack_pair(app, *disc, pack);
}

// The project's bytes with the place writes applied; none or no writes keep
// them as they are.
CommandResult<core::Bytes> with_places(const PackPair& packs, const std::vector<ce::PlaceWrite>* writes) {
  // Returns a copy, because the caller still needs the pair intact for the comparisons and for
  // stage_pack.
  if (writes == nullptr || writes->empty()) return packs.project;
  return core::to_command_result(ce::placement::stage_placement_edit(packs.retail, packs.project, *writes));
}

}  // namespace

CommandResult<PlacesStaged> stage_places(state::AppState& app, std::uint16_t pack,
                                         const std::vector<ce::PlaceWrite>& writes) {
  // Taken before the pack is read: the new bytes build on the project's copy, so an edit staged
  // between read and staging would be lost.
  const state::EditLock edit = app.lock_edits();
  auto packs = open_record_edit(app, pack);
  if (!packs) return std::unexpected(std::move(packs.error()));
  auto bytes = core::to_command_result(ce::placement::stage_placement_edit(packs->retail, packs->project, writes));
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  // Compares the whole new pack with the retail one, so moves from earlier edits are listed too,
  // not just those in `writes`. An empty `writes` therefore still reports the present moves.
  auto moved = core::to_command_result(ce::placement::list_placement_moves(packs->retail, *bytes));
  if (!moved) return std::unexpected(std::move(moved.error()));
  // Moves the bytes away, so both lists must be finished before this call.
  auto summary = stage_pack(app, edit, *packs, std::move(*bytes));
  if (!summary) return std::unexpected(std::move(summary.error()));
  return PlacesStaged{std::move(*summary), std::move(*moved)};
}

CommandResult<LadderStaged> stage_ladder(state::AppState& app, std::uint16_t pack, std::uint32_t slot,
                                         const std::optional<std::vector<ce::RungEdit>>& rungs) {
  const state::EditLock edit = app.lock_edits();
  auto packs = open_record_edit(app, pack);
  if (!packs) return std::unexpected(std::move(packs.error()));
  // The rebuild gets both copies: the project's holds the edits so far, the retail one the ladder
  // to put back when `rungs` is null. An empty list isn't null and is passed on as a list.
  auto rebuilt = core::to_command_result(ce::text::stage_ladder_edit(packs->retail, packs->project, slot, rungs));
  if (!rebuilt) return std::unexpected(std::move(rebuilt.error()));
  auto ladders = core::to_command_result(ce::text::ladder_edit_state(packs->retail, rebuilt->bytes));
  if (!ladders) return std::unexpected(std::move(ladders.error()));
  // The reply also carries the moved actors, since a ladder holds the places its actors stand at.
  auto moved = core::to_command_result(ce::placement::list_placement_moves(packs->retail, rebuilt->bytes));
  if (!moved) return std::unexpected(std::move(moved.error()));
  auto summary = stage_pack(app, edit, *packs, std::move(rebuilt->bytes));
  if (!summary) return std::unexpected(std::move(summary.error()));
  return LadderStaged{std::move(*summary), std::move(*moved), std::move(*ladders)};
}

CommandResult<TriggersStaged> stage_triggers(state::AppState& app, std::uint16_t pack,
                                             const std::vector<ce::TriggerWrite>& writes,
                                             const std::optional<std::vector<ce::PlaceWrite>>& places) {
  const state::EditLock edit = app.lock_edits();
  auto packs = open_record_edit(app, pack);
  if (!packs) return std::unexpected(std::move(packs.error()));
  // The optional becomes a pointer, so a missing list and an empty one take the same path in
  // with_places.
  auto placed = with_places(*packs, places ? &*places : nullptr);
  if (!placed) return std::unexpected(std::move(placed.error()));
  // Trigger writes go onto the bytes that already have the places, which puts both in one result.
  // If a trigger write is refused, the placed bytes are dropped and the places don't land either.
  auto bytes = core::to_command_result(ce::text::apply_trigger_writes(packs->retail, *placed, writes));
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto moved = core::to_command_result(ce::placement::list_placement_moves(packs->retail, *bytes));
  if (!moved) return std::unexpected(std::move(moved.error()));
  // Like the moves, this covers every trigger that differs from retail, including those written by
  // earlier edits.
  auto triggers = core::to_command_result(ce::text::diff_trigger_writes(packs->retail, *bytes));
  if (!triggers) return std::unexpected(std::move(triggers.error()));
  auto summary = stage_pack(app, edit, *packs, std::move(*bytes));
  if (!summary) return std::unexpected(std::move(summary.error()));
  return TriggersStaged{std::move(*summary), std::move(*moved), std::move(*triggers)};
}

// Takes the disc from its caller, stages nothing and takes no edit lock itself.
CommandResult<std::vector<core::house::TriggerMove>> pack_trigger_rewrites(state::AppState& app,
                                                                           const core::fs::OpenDisc& disc,
                                                                           std::uint16_t pack) {
  const std::string id = npc_pack_id(pack);
  // The overlay has an entry only for a pack the project staged. Without one there is nothing to
  // compare, so even a pack the disc lacks gives an empty list here.
  if (!app.overlay_lookup(id)) return std::vector<core::house::TriggerMove>{};
  auto packs = read_pack_pair(app, disc, pack);
  if (!packs) return std::unexpected(std::move(packs.error()));
  return core::to_command_result(ce::text::diff_trigger_writes(packs->retail, packs->project));
}

namespace {

CommandResult<PlacesStaged> edits_place_stage(dispatch::CallContext&, state::AppState& app, std::uint16_t pack,
                                              std::vector<ce::PlaceWrite> writes) {
  return stage_places(app, pack, writes);
}
CommandResult<LadderStaged> edits_ladder_stage(dispatch::CallContext&, state::AppState& app, std::uint16_t pack,
                                               std::uint32_t slot, std::optional<std::vector<ce::RungEdit>> rungs) {
  return stage_ladder(app, pack, slot, rungs);
}
// The handlers own their decoded arguments by value, and the stage functions borrow them for the
// length of the call.
CommandResult<TriggersStaged> edits_trigger_stage(dispatch::CallContext&, state::AppState& app, std::uint16_t pack,
                                                  std::vector<ce::TriggerWrite> writes,
                                                  std::optional<std::vector<ce::PlaceWrite>> places) {
  return stage_triggers(app, pack, writes, places);
}

}  // namespace

void register_pack_record_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  // The state and pack bindings are shared by all three commands. Bindings follow the handler's
  // parameter order after the call context, so a parameter moved there must move here as well.
  constexpr auto app = dispatch::state<state::AppState>("state");
  const auto pack = arg<std::uint16_t>("pack");
  table.add_inline("edits_trigger_stage", &edits_trigger_stage, app, pack,
                   arg<std::vector<ce::TriggerWrite>>("writes"),
                   arg<std::optional<std::vector<ce::PlaceWrite>>>("places"));
  // Null rungs put the slot's reference ladder back.
  table.add_inline("edits_ladder_stage", &edits_ladder_stage, app, pack, arg<std::uint32_t>("slot"),
                   dispatch::arg_or_null<std::vector<ce::RungEdit>>("rungs"));
  table.add_inline("edits_place_stage", &edits_place_stage, app, pack, arg<std::vector<ce::PlaceWrite>>("writes"));
}

}  // namespace tw::editor::commands
