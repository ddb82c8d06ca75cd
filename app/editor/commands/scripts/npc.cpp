/*
 * Answers what the editor asks about NPC packs: the layout of one, a decoded script, the models of
 * every NPC row and the roster of a world chunk. Each request takes the open disc once, keeps that
 * handle to its end and reads the project's copy of a pack before the disc's. The model list is
 * split so that files are read first and decoded afterwards on the blocking pool, while the roster
 * does all its work there. The roster also reads the retail copy and reports how the two differ,
 * and its costliest results are kept in a small store shared by all callers.
 */
#include "editor/commands/scripts/npc.hpp"

#include <algorithm>
#include <deque>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "editor/commands/common/errors.hpp"
#include "editor/state/base_read.hpp"
#include "editor/world/serving.hpp"
#include "tw-core/edit/placement/removals.hpp"
#include "tw-core/edit/text/ladder_rungs.hpp"
#include "tw-core/edit/text/pack_edits.hpp"
#include "tw-core/world/chunk_summary.hpp"
#include "tw-core/fs/file_table.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/npc/pack_header.hpp"
#include "tw-core/world/map/world_index.hpp"
#include "tw-core/script/decode_error.hpp"

namespace tw::editor::commands {

namespace {

using core::CommandError;
using core::CommandResult;

// What a roster reads of a retail and project pack pair that depends on
// nothing else: the character budget and the decoded actors. Reading them
// diffs and decodes the whole pack, and a roster asks on every call, so the
// answers for the last few pairs are kept; a pair is the same only byte for
// byte.
struct PackFacts {
  // Empty when the budget can't be worked out; the roster is still answered without it.
  std::optional<core::edit::placement::CharacterBudget> budget;
  // Decoded from the project's copy, not from retail.
  std::vector<core::npc::ActorInfo> actors;
};
// The header has to be the one parsed from these same project bytes: the stored pairs are matched
// on the two byte strings alone, so another header would leave wrong actors behind for later
// calls.
PackFacts roster_pack_facts(const core::Bytes& retail, const core::Bytes& project,
                            const core::npc::NpcPackHeader& project_header) {
  struct Kept {
    core::Bytes retail;
    core::Bytes project;
    PackFacts facts;
  };
  constexpr std::size_t kKeptPairs = 4;
  static std::mutex mutex;  // "roster facts lock"
  // Newest first, and a hit doesn't move its pair forward. After A, B, C and D are stored, a fifth
  // pair pushes out A even if A was used a moment ago.
  static std::deque<Kept> kept;
  {
    // Held for the lookup only, so a slow decode doesn't block other rosters. Two callers may
    // therefore miss on the same pair together; both then store equal facts, which costs one of
    // the four places and changes no answer.
    const std::lock_guard hold(mutex);
    for (const Kept& k : kept) {
      // Comparing whole packs is still far less work than decoding one. The facts are copied out
      // while the lock is held, so the caller may move from its copy.
      if (k.retail == retail && k.project == project) return k.facts;
    }
  }
  PackFacts facts;
  if (auto found = core::edit::text::pack_roster(retail, project)) facts.budget = *found;
  facts.actors = core::npc::decode_pack_actors(project_header, project);
  const std::lock_guard hold(mutex);
  kept.push_front({retail, project, facts});
  if (kept.size() > kKeptPairs) kept.pop_back();
  return facts;
}

CommandResult<NpcPackReply> npc_pack_command(dispatch::CallContext&, state::AppState& app, std::uint16_t index) {
  return npc_pack(app, index);
}
CommandResult<std::vector<core::script::Instruction>> npc_script_command(dispatch::CallContext&, state::AppState& app,
                                                                         std::uint16_t index, std::uint32_t entry) {
  return npc_script(app, index, entry);
}

CommandResult<std::vector<PackModels>> npc_models_command(dispatch::CallContext& ctx, state::AppState& app) {
  std::vector<core::container::ChunkPack> pairs;
  // The files are read here, before the pool is entered, so the work in the pool needs nothing
  // from the app state. The lambda may refer to these locals because the call waits for its
  // result.
  auto inputs = npc_models_inputs(app, pairs);
  if (!inputs) return std::unexpected(std::move(inputs.error()));
  return ctx.blocking([&] { return pack_models_for_packs(*inputs, pairs); });
}

// Reads two copies of a pack and decodes every actor: on the blocking pool.
CommandResult<RosterReply> world_roster_command(dispatch::CallContext& ctx, state::AppState& app, std::uint32_t id,
                                                std::optional<std::vector<std::uint16_t>> flags,
                                                std::optional<std::uint16_t> pack) {
  // Answers at once when no disc is open. The roster checks again on the pool, since the disc may
  // have been closed in between.
  if (!app.current_disc()) return std::unexpected(kNoDisc);
  // Leaving out the flags means that none is set.
  const std::vector<std::uint16_t> set = flags.value_or(std::vector<std::uint16_t>{});
  auto roster = ctx.blocking([&] { return build_chunk_roster(app, id, set, pack); });
  // There are two layers of failure: this one is the pool's own, and the roster's error travels
  // inside the value returned below.
  if (!roster) return std::unexpected(std::move(roster.error()));
  return std::move(*roster);
}

// The one pack's models, each with its speaker and a chunk of the game.
PackModels models_of(const PackModelsInput& in, const std::vector<core::container::ChunkPack>& pairs) {
  // A pack that can't be read or parsed keeps its row with an error and no models, so one bad pack
  // doesn't cost the caller the whole list.
  PackModels out{in.pack, in.alias_of, {}, std::nullopt};
  if (!in.bytes) {
    out.error = in.bytes.error().message;
    return out;
  }
  const auto header = core::npc::parse_npc_pack_header(*in.bytes);
  if (!header) {
    out.error = "NPC_BAD_HEADER";
    return out;
  }
  const std::vector<core::npc::ActorRow> rows = core::npc::list_pack_actors(*header, *in.bytes);
  std::optional<std::uint16_t> served;
  for (const core::container::ChunkPack& pair : pairs) {
    // The first pair in table order wins when several chunks use the pack; pairs whose number
    // isn't a chunk id are passed over.
    if (pair.pack == in.pack && core::fs::is_chunk_id(pair.chunk)) {
      served = pair.chunk;
      break;
    }
  }
  out.models = core::npc::pack_model_entries(*header, *in.bytes);
  for (core::npc::ModelEntry& m : out.models) {
    // Takes the first actor using the model that has a name. Actors without a row, or with an
    // empty speaker, are skipped so that a later one can still supply it.
    for (std::uint32_t slot : m.actors) {
      const auto row = std::ranges::find(rows, slot, &core::npc::ActorRow::slot);
      if (row != rows.end() && row->speaker && !row->speaker->empty()) {
        m.speaker = row->speaker;
        break;
      }
    }
    // A chunk found in the pack itself goes first. The one from the table only fills the gap, and
    // stays empty if no chunk uses the pack.
    if (!m.chunk) m.chunk = served;
  }
  return out;
}

}  // namespace

// The shared entry for commands that need a parsed pack. Failures come back in order: no disc, the
// read error, then a missing header.
CommandResult<LoadedPack> load_npc_pack(state::AppState& app, std::uint16_t index) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  auto bytes = app.read_file_overlay_first(*disc, fmt::format("npc/{}", index));
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto header = core::npc::parse_npc_pack_header(*bytes);
  if (!header) return std::unexpected(CommandError{"NPC_BAD_HEADER", fmt::format("npc/{} has no pack header", index)});
  return LoadedPack{std::move(*bytes), std::move(*header)};
}

// Gives one result per input, in the same order. It works on its arguments alone, which is what
// lets it run on the pool.
std::vector<PackModels> pack_models_for_packs(const std::vector<PackModelsInput>& packs,
                                              const std::vector<core::container::ChunkPack>& pairs) {
  std::vector<PackModels> out;
  out.reserve(packs.size());
  for (const PackModelsInput& in : packs) out.push_back(models_of(in, pairs));
  return out;
}

// Fills pairs as a second result; without a disc it is left as the caller passed it.
CommandResult<std::vector<PackModelsInput>> npc_models_inputs(state::AppState& app,
                                                              std::vector<core::container::ChunkPack>& pairs) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  const world::StateSource held = world::state_source(app, disc);
  pairs = core::world::load_chunk_pack_table(held.source());
  std::vector<PackModelsInput> inputs;
  const auto& entries = disc->table->entries;
  // g is the position among all files, while e.index counts NPC rows. Alias lists hold positions,
  // so they have to be compared with g.
  for (std::size_t g = 0; g < entries.size(); ++g) {
    const core::fs::FileEntry& e = entries[g];
    if (e.kind != core::fs::FileKind::Npc) continue;
    std::optional<std::string> alias;
    // Only an alias earlier in the table counts, so of two rows sharing data the first is the
    // original. If npc/3 and npc/5 share theirs, npc/5 names npc/3 and npc/3 names none.
    if (!e.aliases.empty() && e.aliases.front() < g) alias = entries[e.aliases.front()].id;
    // A failed read is stored in the row instead of ending the loop.
    inputs.push_back({e.index, std::move(alias), app.read_file_overlay_first(*disc, e.id)});
  }
  return inputs;
}

// The roster of a chunk that no pack serves: the pack and everything read from one stay unset.
CommandResult<RosterReply> unserved_chunk_roster(state::AppState& app, const state::DiscHandle& disc,
                                                 std::uint32_t chunk, const std::vector<std::uint16_t>& flags) {
  RosterReply r;
  r.chunk = chunk;
  // A new area takes the pack of the chunk it is linked to; a chunk of the game keeps the Knight's last one.
  if (chunk >= core::fs::kRetailChunkCount) return r;
  const auto flag_set = [&flags](std::uint16_t f) { return std::ranges::find(flags, f) != flags.end(); };
  // Has two layers: an error if the check itself failed, otherwise a refusal that may be empty.
  auto refusal = world::packless_door_refusal(app, disc, chunk, flag_set);
  if (!refusal) return std::unexpected(core::to_command_error(refusal.error()));
  r.door_refusal = std::move(*refusal);
  return r;
}

// A pack given by the caller is used as it is, without asking which one serves the chunk under
// these flags.
CommandResult<RosterReply> build_chunk_roster(state::AppState& app, std::uint32_t chunk,
                                              const std::vector<std::uint16_t>& flags,
                                              std::optional<std::uint16_t> pack) {
  namespace pl = core::edit::placement;
  namespace tx = core::edit::text;
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  const auto flag_set = [&flags](std::uint16_t f) { return std::ranges::find(flags, f) != flags.end(); };
  RosterReply r;
  r.chunk = chunk;
  if (!pack) {
    auto served = world::pack_for_chunk(app, disc, chunk, flag_set);
    if (!served) return std::unexpected(core::to_command_error(served.error()));
    // No error, but no pack either: a valid answer that gets its own short roster.
    if (!*served) return unserved_chunk_roster(app, disc, chunk, flags);
    pack = static_cast<std::uint16_t>(**served);
  }
  r.pack = pack;
  const std::string id = fmt::format("npc/{}", *pack);
  const CommandError bad{"NPC_BAD", fmt::format("{} did not parse", id)};
  auto project = app.read_file_overlay_first(*disc, id);
  if (!project) return std::unexpected(std::move(project.error()));
  const auto ph = core::npc::parse_npc_pack_header(*project);
  if (!ph) return std::unexpected(bad);
  r.pack_bytes = static_cast<std::uint32_t>(project->size());
  // Reads past the project's staged copy, so both versions are at hand for the counts and
  // differences below.
  auto retail = state::read_file_via_base(app, *disc, id);
  if (!retail) return std::unexpected(std::move(retail.error()));
  const auto rh = core::npc::parse_npc_pack_header(*retail);
  if (!rh) return std::unexpected(bad);
  r.retail_actors = static_cast<std::uint32_t>(rh->actors.size());

  const auto room = tx::added_record_room(*retail);
  // Actors the project has already added use up the room. With room for 5 records, 12 retail
  // actors and 14 in the project, beyond is 2 and 3 are left. The comparisons come before both
  // subtractions because unsigned values would wrap, for instance when the project has fewer
  // actors than retail.
  const std::uint64_t beyond = ph->actors.size() > rh->actors.size() ? ph->actors.size() - rh->actors.size() : 0;
  if (room && *room > beyond) r.room = static_cast<std::uint32_t>(*room - beyond);
  for (const core::npc::ActorRecord& a : rh->actors) {
    // Taken from retail, so actors the project added are not offered, and slots 0 and 1 never are.
    if (a.slot >= 2 && a.script != 0 && !a.is_examine_spot()) r.copyable.push_back(a.slot);
  }
  PackFacts facts = roster_pack_facts(*retail, *project, *ph);
  r.budget = facts.budget;
  // Without a staged copy there is nothing to compare, and the three lists stay empty. With one,
  // any comparison that fails fails the whole roster, so a partial list is never shown as
  // complete.
  if (app.overlay_lookup(id)) {
    auto removed = pl::diff_removed_actors(*retail, *project);
    if (!removed) return std::unexpected(core::to_command_error(removed.error()));
    r.removed.assign(removed->begin(), removed->end());
    auto ladders = tx::ladder_edit_state(*retail, *project);
    if (!ladders) return std::unexpected(core::to_command_error(ladders.error()));
    r.ladders = std::move(*ladders);
    auto moved = pl::list_placement_moves(*retail, *project);
    if (!moved) return std::unexpected(core::to_command_error(moved.error()));
    r.moved = std::move(*moved);
  }
  r.actors = std::move(facts.actors);
  const auto groups = core::trigger::pack_trigger_tables(*ph, *project);
  const auto c16 = static_cast<std::uint16_t>(chunk);
  r.triggers = core::trigger::count_firing_trigger_records(groups, c16, flag_set);
  // The count is passed on only when the result says it serves; otherwise the field stays unset,
  // which a caller can tell from a count of zero.
  if (const auto doors = core::trigger::count_firing_door_records(groups, c16, flag_set); doors.serves) {
    r.doors = doors.doors;
  }
  return r;
}

CommandResult<NpcPackReply> npc_pack(state::AppState& app, std::uint16_t index) {
  auto pack = load_npc_pack(app, index);
  if (!pack) return std::unexpected(std::move(pack.error()));
  const core::npc::NpcPackHeader& h = pack->header;
  NpcPackReply r{index, pack->bytes.size(), h.p, h.d, h.d_span, h.pass1, h.offsets.size(), {}, {}};
  for (const core::npc::ActorRecord& a : h.actors) r.actors.push_back({a.slot, a.script, a.b, a.placement, a.d});
  // A program that can't be decoded is listed too, with its error beside what was read of it.
  for (const core::npc::ReachedProgram& p : core::npc::decode_reachable_programs(h, pack->bytes)) {
    r.programs.push_back({p.actor, p.entry, p.ops(), p.bytes(), p.error});
  }
  return r;
}

CommandResult<std::vector<core::script::Instruction>> npc_script(state::AppState& app, std::uint16_t index,
                                                                 std::uint32_t entry) {
  auto pack = load_npc_pack(app, index);
  if (!pack) return std::unexpected(std::move(pack.error()));
  // The entry counts from the start of the d section, not of the pack.
  auto program = core::script::decode_program(core::npc::npc_pack_d_section(pack->header, pack->bytes), entry);
  if (!program) return std::unexpected(CommandError{"TIER2_DISASM", core::script::decode_error_text(program.error())});
  return std::move(*program);
}

// The two commands that use the blocking pool are registered as async, the two that answer from a
// single pack as inline. The strings are the argument names callers send, so renaming one breaks
// them; the roster's chunk is sent as id.
void register_npc_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  constexpr auto app = dispatch::state<state::AppState>("state");
  const auto index = arg<std::uint16_t>("index");
  table.add_inline("npc_pack", &npc_pack_command, app, index);
  table.add_inline("npc_script", &npc_script_command, app, index, arg<std::uint32_t>("entry"));
  table.add_async("npc_models", &npc_models_command, app);
  table.add_async("world_roster", &world_roster_command, app, arg<std::uint32_t>("id"),
                   arg<std::optional<std::vector<std::uint16_t>>>("flags"), arg<std::optional<std::uint16_t>>("pack"));
}

}  // namespace tw::editor::commands
