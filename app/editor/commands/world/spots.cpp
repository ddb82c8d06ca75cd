/*
 * Adds one examine spot to the NPC pack that serves a chunk and stages the changed pack in the
 * project. The command goes through edits_spot_add_run, which takes the edit lock, checks disc and
 * project and calls stage_spot_add; a caller that already holds the lock enters there. The work
 * has two halves: first the place is settled (pack, walk map, floor in reach, preset), then the
 * pack is rebuilt with one more actor and the preset's script is put in that actor's slot. The
 * pack is staged only at the end, after the last check.
 */
#include "editor/commands/world/spots.hpp"

#include <utility>

#include "editor/commands/common/errors.hpp"
#include "editor/commands/scripts/pack_road.hpp"
#include "editor/dispatch/glue.hpp"
#include "editor/state/new_areas.hpp"
#include "editor/state/project_gate.hpp"
#include "editor/world/serving.hpp"
#include "tw-core/edit/door/packs.hpp"
#include "tw-core/edit/placement/actor_spot.hpp"
#include "tw-core/edit/script/program_edits.hpp"
#include "tw-core/edit/text/pack_edits.hpp"
#include "tw-core/engine/engine_profile.hpp"
#include "tw-core/house/spot_scripts.hpp"
#include "tw-core/world/chunk_summary.hpp"
#include "tw-core/world/walk_reach.hpp"

namespace tw::editor::commands {

namespace {

namespace ce = core::edit;
namespace house = core::house;
using core::CommandError;
using core::CommandResult;

// Cells are 32 units wide, so cell n has its centre at n * 32 - 2032: cell 0 at -2032, cell 64 at
// 16 and cell 127, the last, at 2032.
constexpr std::int32_t kCellOrigin = -2032;  // the centre of cell 0

CommandError spot_error(std::string code, std::string message) { return CommandError{std::move(code), std::move(message)}; }

// The preset with the wake point of a bed; none when no floor lies in front.
CommandResult<house::SpotPreset> preset_of(const SpotAsk& ask, const core::world::WalkMap& map, std::int32_t x,
                                           std::int32_t z, std::uint16_t dir) {
  // A wake point from the caller is taken as it is, without a look at the map. It brings its own
  // chunk, which isn't compared with the bed's; a searched wake point leaves that field empty.
  if (const auto* given = std::get_if<BedWakingAt>(&ask)) {
    return house::BedPreset{{given->x, given->z}, given->chunk};
  }
  return std::visit(
      [&](const auto& kind) -> CommandResult<house::SpotPreset> {
        using K = std::decay_t<decltype(kind)>;
        // The last branch has no test and takes whatever kind is left as a shop. A new kind
        // without the members `shop` and `line` stops compiling there, but one that has both would
        // become a shop, so give it a branch of its own.
        if constexpr (std::is_same_v<K, ce::BedSpot>) {
          // The search starts at the bed's cell centre and follows dir. With dir 1024 on open
          // floor, a bed at 16, 16 gets the wake point 80, 16.
          const auto wake = house::spot_in_front_of(map, x, z, dir);
          if (!wake) return std::unexpected(spot_error("SPOT_UNREACHABLE", "No floor beside the bed to wake on."));
          return house::BedPreset{*wake, std::nullopt};
        } else if constexpr (std::is_same_v<K, ce::SignSpot>) {
          return house::SignPreset{kind.line};
        } else if constexpr (std::is_same_v<K, ce::ChestSpot>) {
          return house::ChestPreset{kind.item, kind.flag};
        } else {
          return house::ShopPreset{kind.shop, kind.line};
        }
      },
      std::get<ce::SpotKind>(ask).value);
}

}  // namespace

// `edit` stands for the lock held over the whole function. The pack is read, extended and written
// back whole, so an edit staged between the read and the write would be lost.
CommandResult<SpotAdded> stage_spot_add(state::AppState& app, world::WorldCache& cache, const state::EditLock& edit,
                                        const state::DiscHandle& disc, const SpotPlace& where, const SpotAsk& ask,
                                        const std::unordered_set<std::uint16_t>& flags,
                                        std::optional<std::uint16_t> area) {
  // Both checks must precede the narrowing casts below. A chunk id in range is 2499 at most, and
  // cells 0 to 127 keep x and z within -2032 to 2032, so the 16-bit values are exact.
  if (auto range = core::world::check_chunk_id(where.chunk); !range) return std::unexpected(range.error());
  if (auto cell = ce::placement::check_chunk_cell(where.col, where.row); !cell) {
    return std::unexpected(core::to_command_error(std::move(cell.error())));
  }
  // Two layers: the outer result carries an error, the inner value is empty when no pack serves
  // the chunk. Hence **pack for the pack number further down.
  auto pack = world::pack_for_chunk(app, disc, where.chunk, [&flags](std::uint16_t f) { return flags.contains(f); });
  if (!pack) return std::unexpected(core::to_command_error(pack.error()));
  if (!*pack) {
    return std::unexpected(spot_error("ACTOR_NO_PACK", "Chunk " + std::to_string(where.chunk) +
                                                           " has no NPC pack yet. Link it to a chunk of the game "
                                                           "with a door first."));
  }
  auto map = world::load_chunk_walk_map(cache, app, disc, where.chunk, {});
  if (!map) return std::unexpected(core::to_command_error(map.error()));
  const std::int32_t x = static_cast<std::int32_t>(where.col) * 32 + kCellOrigin;
  const std::int32_t z = static_cast<std::int32_t>(where.row) * 32 + kCellOrigin;
  // The spot stays on the asked cell; `stand` only shows that the Knight can get near enough, and
  // lends its height. A sign on a wall cell close to a floor is therefore accepted, at the height
  // of the floor and not of the wall top.
  const auto stand = house::find_free_spot_near(*map, x, z);
  if (!stand) {
    const core::world::WalkProbe probe = core::world::probe_walk_cell(*map, x, z);
    const std::string radius = std::to_string(house::kSpotReach);
    if (std::holds_alternative<core::world::probe::WallTop>(probe)) {
      return std::unexpected(spot_error(
          "SPOT_ON_WALL", core::world::explain_box_reach(probe, x, z) + " No floor the Knight can stand on is within " +
                              radius + " units of it, so he couldn't examine it. Put it beside the floor."));
    }
    return std::unexpected(spot_error("SPOT_UNREACHABLE", "No floor the Knight can stand on is within " + radius +
                                                              " units of cell " + std::to_string(where.col) + ", " +
                                                              std::to_string(where.row) +
                                                              " (wall tops and gaps don't count), so he couldn't "
                                                              "examine it there."));
  }
  // Only a bed without a given wake point can fail here. It may pass the search above, which
  // accepts floor on any side, and still have none in front.
  auto preset = preset_of(ask, *map, x, z, where.dir);
  if (!preset) return std::unexpected(std::move(preset.error()));
  const auto chunk = static_cast<std::uint16_t>(where.chunk);
  auto program = house::build_spot_script(*preset, chunk);
  if (!program) return std::unexpected(core::to_command_error(std::move(program.error())));

  auto packs = read_pack_pair(app, *disc, **pack);
  if (!packs) return std::unexpected(std::move(packs.error()));
  // The actors added so far are read back from the difference between the two packs. They go into
  // the rebuild together with the new one, or the earlier spots would be missing from the result.
  auto layers = ce::text::diff_pack_edits(packs->retail, packs->project);
  if (!layers) return std::unexpected(core::to_command_error(std::move(layers.error())));
  std::vector<core::npc::AddedActor> added = std::move(layers->added_actors);
  added.push_back(core::npc::AddedActor{.program = std::move(*program),
                                        .note = area,
                                        .source = 0,
                                        .chunk = chunk,
                                        .x = static_cast<std::int16_t>(x),
                                        .h = static_cast<std::int16_t>(stand->height),
                                        .z = static_cast<std::int16_t>(z),
                                        .dir = where.dir,
                                        .spot = true});
  auto rebuilt = ce::text::save_added_actors(packs->retail, packs->project, added);
  if (!rebuilt) return std::unexpected(core::to_command_error(std::move(rebuilt.error())));
  // Without a reference header there is no slot to give the spot's program.
  auto header = ce::door::pack_header(packs->retail, ce::door::Which::Retail);
  if (!header) return std::unexpected(core::to_command_error(std::move(header.error())));
  // Added actors follow the retail ones and the new one is last: with 4 retail actors and 1 added
  // before, the slot is 4 + 2 - 1 = 5. `added` holds at least the new actor, so the subtraction
  // can't wrap.
  const auto slot = static_cast<std::uint32_t>(header->actors.size() + added.size() - 1);

  const auto profile = core::engine::engine_profile();
  // The slot exists only in the rebuilt bytes, so this step has to follow save_added_actors.
  auto staged = ce::script_edit::stage_script_text(packs->retail, rebuilt->bytes, slot,
                                                   house::furniture_action_script(*preset, chunk),
                                                   state::list_new_areas(app), *profile);
  if (!staged) return std::unexpected(core::to_command_error(std::move(staged.error())));
  // A script with errors can still come back as a result, so success of the call isn't enough. The
  // first error refuses the spot; milder diagnostics are passed over.
  for (const auto& d : staged->check.diagnostics) {
    if (d.level == core::script::Severity::Error) return std::unexpected(spot_error("SPOT_INVALID", d.message));
  }
  core::Bytes bytes = staged->pack ? std::move(*staged->pack) : std::move(rebuilt->bytes);

  SpotAdded reply{std::nullopt, **pack, slot, std::string(house::spot_preset_label(*preset)), std::nullopt};
  // Looks at the request and not at the preset, because both ways of asking for a bed end as a
  // BedPreset and only a searched wake point is news to the caller.
  if (const auto* bed = std::get_if<ce::SpotKind>(&ask); bed && std::holds_alternative<ce::BedSpot>(bed->value)) {
    const auto& wake = std::get<house::BedPreset>(*preset).wake;
    reply.wake = std::array<std::int16_t, 2>{wake.x, wake.z};
  }
  // Taken before stage_pack changes the pack, and again right after it. The lock keeps other edits
  // out of that interval, so the two digests enclose this change alone.
  reply.undo.before = staged_pack_digest(app, packs->id);
  auto summary = stage_pack(app, edit, *packs, std::move(bytes));
  if (!summary) return std::unexpected(std::move(summary.error()));
  reply.project = std::move(*summary);
  reply.undo.after = staged_pack_digest(app, packs->id);
  return reply;
}

CommandResult<SpotAdded> edits_spot_add_run(state::AppState& app, world::WorldCache& cache, const SpotPlace& where,
                                            const ce::SpotKind& preset,
                                            const std::optional<std::vector<std::uint16_t>>& flags) {
  const state::EditLock edit = app.lock_edits();
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  if (auto open = state::require_open_project(app); !open) return std::unexpected(std::move(open.error()));
  std::unordered_set<std::uint16_t> set;
  // A missing list and an empty one both mean that no flag is set, and repeats collapse in the
  // set.
  if (flags) set.insert(flags->begin(), flags->end());
  return stage_spot_add(app, cache, edit, disc, where, SpotAsk{preset}, set, std::nullopt);
}

namespace {

CommandResult<SpotAdded> edits_spot_add(dispatch::CallContext&, state::AppState& app, world::WorldCache& cache,
                                        std::uint32_t chunk, std::uint32_t col, std::uint32_t row, std::uint16_t dir,
                                        ce::SpotKind preset, std::optional<std::vector<std::uint16_t>> flags) {
  return edits_spot_add_run(app, cache, {chunk, col, row, dir}, preset, flags);
}

}  // namespace

void register_spot_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  // The names follow the parameter order of edits_spot_add after its CallContext. chunk, col and
  // row share one type, so two of them swapped would still compile and put the spot on the wrong
  // cell.
  table.add_inline("edits_spot_add", &edits_spot_add, dispatch::state<state::AppState>("state"),
                   dispatch::state<world::WorldCache>("world"), arg<std::uint32_t>("chunk"), arg<std::uint32_t>("col"),
                   arg<std::uint32_t>("row"), arg<std::uint16_t>("dir"), arg<ce::SpotKind>("preset"),
                   arg<std::optional<std::vector<std::uint16_t>>>("flags"));
}

}  // namespace tw::editor::commands
