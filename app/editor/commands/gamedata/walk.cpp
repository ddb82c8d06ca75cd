/*
 * Reads and moves the spot where a new game begins: the boot record in the executable, the pack
 * its chunk loads and the scene standing at the spot. The reads start from the project's current
 * state and report a disc without a boot map as an empty answer, not an error. A move checks the
 * request, chooses a pack, builds the new executable and pack in memory and stages the two
 * together under the edit lock, so a refusal on the way leaves the project as it was. Wherever a
 * pack is chosen, the ovr/2 table outranks the executable's area pack table, and a move also takes
 * the old start card along to the new scene.
 */
#include "editor/commands/gamedata/walk.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "editor/commands/common/errors.hpp"
#include "editor/commands/scripts/pack_road.hpp"
#include "editor/project/project_store.hpp"
#include "editor/state/base_read.hpp"
#include "editor/state/new_areas.hpp"
#include "editor/state/project_gate.hpp"
#include "editor/world/serving.hpp"
#include "tw-core/container/pack_tables.hpp"
#include "tw-core/edit/boot/boot_tables.hpp"
#include "tw-core/edit/scene/project_scenes.hpp"
#include "tw-core/edit/start/start_program.hpp"
#include "tw-core/engine/engine_profile.hpp"
#include "tw-core/fs/file_table.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/world/map/serving_pack.hpp"
#include "tw-core/world/walk_map.hpp"
#include "tw-core/world/walk_reach.hpp"

namespace tw::editor::commands {
namespace {

using core::CommandError;
using core::CommandResult;
namespace boot = core::edit::boot;

// The flags a new game has set when it reaches the start: 0xFC, 0xFE and 0xFF.
bool new_game_flag(std::uint16_t flag) { return flag == 0xFC || flag == 0xFE || flag == 0xFF; }

// The pack the game's ovr/2 table gives the chunk at the start of a new game.
CommandResult<std::optional<std::uint32_t>> table_pack_for_new_game(const core::world::WorldSource& source,
                                                                    std::uint32_t chunk) {
  // Two kinds of "no" come out of here: an error when ovr/2 can't be read, and an empty optional
  // when the table names no pack for the chunk. Callers go on to other sources only for the
  // second.
  auto ovr2 = core::fs::read_game_file(source.files, "ovr/2");
  if (!ovr2) return std::unexpected(core::to_command_error(ovr2.error()));
  const auto pairs = core::container::read_chunk_pack_table(source.exe.layout.get(), *ovr2);
  // The choice depends on which flags are set, so the lookup is given those of a new game and not
  // of a later point in the story.
  const auto pack = core::world::chunk_pack_for_flags(pairs, chunk, new_game_flag);
  if (!pack) return std::optional<std::uint32_t>{};
  return std::optional<std::uint32_t>{*pack};
}

// The reply for a boot map whose record and start pack are known; the
// counts of the area pack table from `exe`.
BootInfo boot_map_info(const core::release::BootExe& exe, const core::gamedata::BootRecord& record,
                       std::optional<std::uint32_t> pack, bool table_pack, std::optional<std::uint32_t> starter) {
  // The values are matched to BootInfo's members by position. The last two are counted in the
  // `exe` passed in, so boot_set hands over its edited copy to have the reply count a pair it has
  // just added.
  return BootInfo{true,
                  record.chunk,
                  record.x,
                  record.z,
                  boot::facing_of_angle(record.angle),
                  pack,
                  table_pack,
                  starter,
                  static_cast<std::uint32_t>(core::container::nonzero_id_pairs(exe).size()),
                  core::container::exe_layout_count_field(exe)};
}

// The boot map's start pack: the ovr/2 table's at a new game, else the area
// pack table's; none when neither names the chunk.
struct StartPack {
  std::optional<std::uint32_t> pack;
  // True only when the pack came from ovr/2, which boot_set can't change; false as well when there
  // is no pack.
  bool table = false;
};

CommandResult<StartPack> start_pack_of(const core::world::WorldSource& source, std::uint16_t chunk) {
  auto table = table_pack_for_new_game(source, chunk);
  if (!table) return std::unexpected(std::move(table.error()));
  if (*table) return StartPack{*table, true};
  // Reached only when ovr/2 names nothing. Unlike boot_pack_of, this doesn't go on to search for
  // doors, so it reports only what the tables say.
  if (auto listed = boot::area_pack_of(source.exe, chunk)) return StartPack{std::uint32_t{*listed}, false};
  return StartPack{};
}

// The scene of the start pack standing at the boot spot.
CommandResult<std::optional<std::uint32_t>> starter_at(const PackPair& packs, const core::gamedata::BootRecord& at) {
  // The search goes by chunk, x and z; the record's height plays no part.
  auto found = core::edit::scene::find_project_scene_at(packs.retail, packs.project, at.chunk, at.x, at.z);
  if (!found) return std::unexpected(core::to_command_error(std::move(found.error())));
  if (!found->found) return std::optional<std::uint32_t>{};
  return std::optional<std::uint32_t>{found->slot};
}

}  // namespace

CommandResult<BootInfo> read_boot_info(state::AppState& app, const state::DiscHandle& disc) {
  const world::StateSource held = world::state_source(app, disc);
  const core::world::WorldSource source = held.source();
  const auto record = core::gamedata::read_boot_record(source.exe);
  // Both the record and the area pack table are needed. Without either one the caller gets a
  // default BootInfo, which is a normal answer.
  if (!record || !boot::exe_has_area_pack_table(source.exe)) return BootInfo{};
  auto start = start_pack_of(source, record->chunk);
  if (!start) return std::unexpected(std::move(start.error()));
  std::optional<std::uint32_t> starter;
  // With no pack there is nowhere to look for a starter scene, so `starter` stays empty and no
  // pack is read.
  if (start->pack) {
    auto packs = read_pack_pair(app, *disc, *start->pack);
    if (!packs) return std::unexpected(std::move(packs.error()));
    auto at = starter_at(*packs, *record);
    if (!at) return std::unexpected(std::move(at.error()));
    starter = *at;
  }
  return boot_map_info(source.exe, *record, start->pack, start->table, starter);
}

namespace {

// The card the current starter scene sets; none when it sets nothing or
// there is no starter scene.
CommandResult<std::optional<core::edit::start::StartCardContent>> carried_start_card(state::AppState& app,
                                                                                    const state::DiscHandle& disc) {
  using Card = std::optional<core::edit::start::StartCardContent>;
  // Looks up the start as the project has it now. In boot_set that is still the old spot, as
  // nothing has been staged yet.
  auto info = read_boot_info(app, disc);
  if (!info) return std::unexpected(std::move(info.error()));
  if (!info->pack || !info->starter) return Card{};
  auto packs = read_pack_pair(app, *disc, *info->pack);
  if (!packs) return std::unexpected(std::move(packs.error()));
  auto read = core::edit::start::read_start_card(packs->retail, packs->project, *info->starter);
  if (!read) return std::unexpected(core::to_command_error(std::move(read.error())));
  const core::edit::start::StartCardContent& card = read->card;
  // A card that sets nothing is reported as none, so boot_set doesn't write an empty card into the
  // new scene.
  if (!card.baby && !card.rubies && card.items.empty() && card.flags.empty()) return Card{};
  return Card{std::move(read->card)};
}

// Both refusals in boot_spot_height share this code; only the message tells them apart.
CommandError boot_spot_error(std::string message) { return CommandError{"BOOT_SPOT_BLOCKED", std::move(message)}; }

// The floor height at (x, z) of the chunk when the Knight can stand there
// with room to move.
CommandResult<std::int16_t> boot_spot_height(state::AppState& app, world::WorldCache& cache,
                                             const state::DiscHandle& disc, std::uint32_t chunk, std::int16_t x,
                                             std::int16_t z) {
  auto map = world::load_chunk_walk_map(cache, app, disc, chunk, {});
  if (!map) return std::unexpected(core::to_command_error(map.error()));
  const core::world::WalkProbe probe = core::world::probe_walk_cell(*map, x, z);
  // Only a Floor result carries a height. For the others, explain_box_reach puts the reason into
  // words.
  const auto* floor = std::get_if<core::world::probe::Floor>(&probe);
  if (floor == nullptr) {
    return std::unexpected(boot_spot_error(fmt::format("On chunk/{}: {} Pick a spot the Knight can stand on.", chunk,
                                                       core::world::explain_box_reach(probe, x, z))));
  }
  // A cell can have a floor and still be too tight to move in. Only success or failure is used
  // here: the snapped position is dropped and the record keeps the x and z that were asked for.
  if (!core::world::snap_to_standable(*map, x, z)) {
    return std::unexpected(boot_spot_error(fmt::format(
        "({}, {}) on chunk/{} has walls within 32 units on both sides: the Knight would have no room to move.", x, z,
        chunk)));
  }
  return floor->height;
}

CommandResult<BootInfo> boot_get_command(dispatch::CallContext&, state::AppState& app) { return boot_get(app); }
CommandResult<BootSetReply> boot_set_command(dispatch::CallContext&, state::AppState& app, world::WorldCache& cache,
                                             std::uint32_t chunk, std::int16_t x, std::int16_t z, std::uint8_t facing,
                                             std::optional<std::uint32_t> pack) {
  // Filled by position as chunk, x, z, facing, pack. x and z have the same type, so swapping them
  // would still compile.
  return boot_set(app, cache, {chunk, x, z, facing, pack});
}
CommandResult<BootPackOf> boot_pack_of_command(dispatch::CallContext&, state::AppState& app, std::uint32_t chunk) {
  return boot_pack_of(app, chunk);
}

}  // namespace

CommandResult<BootInfo> boot_get(state::AppState& app) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  return read_boot_info(app, disc);
}

CommandResult<BootPackOf> boot_pack_of(state::AppState& app, std::uint32_t chunk) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  const world::StateSource held = world::state_source(app, disc);
  const core::world::WorldSource source = held.source();
  auto table = table_pack_for_new_game(source, chunk);
  if (!table) return std::unexpected(std::move(table.error()));
  if (*table) return BootPackOf{*table, true};
  if (auto listed = boot::area_pack_of(source.exe, chunk)) return BootPackOf{std::uint32_t{*listed}, false};
  // The last resort when neither table names the chunk: a pack with a door to it. The packs are
  // indexed only if it comes to this.
  return BootPackOf{core::world::find_pack_with_door_to_chunk(core::world::index_packs(source), chunk), false};
}

CommandResult<BootSetReply> boot_set(state::AppState& app, world::WorldCache& cache, const BootSetRequest& req) {
  // Taken before the state is read and handed to stage_project_files at the end, so no other edit
  // under this lock can come between reading the executable and staging its new bytes.
  const state::EditLock edit = app.lock_edits();
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  if (auto open = state::require_open_project(app); !open) return std::unexpected(std::move(open.error()));
  const world::StateSource held = world::state_source(app, disc);
  const core::world::WorldSource source = held.source();
  if (!boot::exe_has_area_pack_table(source.exe)) {
    return std::unexpected(CommandError{
        "BOOT_NEEDS_BRIMVALE", "Moving the start needs a Brimvale base with a boot map (v1). Put the project on one first."});
  }
  const std::vector<std::uint32_t> new_areas = state::list_new_areas(app);
  // An id in the new-area range also has to be one of this project's areas. The binary search
  // needs new_areas in ascending order.
  if (!core::fs::is_chunk_id(req.chunk) ||
      (core::fs::is_new_area_chunk(req.chunk) && !std::ranges::binary_search(new_areas, req.chunk))) {
    return std::unexpected(CommandError{
        "BOOT_CHUNK", fmt::format("chunk/{} is neither a chunk of the game nor one of this project's new areas.", req.chunk)});
  }
  // Cut to 16 bits only after the check on the full id: 65548 would turn into 12 here and pass for
  // another chunk.
  const auto chunk = static_cast<std::uint16_t>(req.chunk);
  if (req.facing >= boot::kFacings) {
    return std::unexpected(
        CommandError{"BOOT_FACING", fmt::format("Facing {} is outside 0\u20137 (eighths of a turn).", req.facing)});
  }
  // The request has no height. The floor found here becomes the y of both the boot record and the
  // scene.
  auto y = boot_spot_height(app, cache, disc, chunk, req.x, req.z);
  if (!y) return std::unexpected(std::move(y.error()));

  auto table = table_pack_for_new_game(source, chunk);
  if (!table) return std::unexpected(std::move(table.error()));
  std::optional<std::uint32_t> pack = *table;
  // Naming the pack the table already gives is accepted. If the table says 5, a request for 5 or
  // for none goes on, and a request for 6 is refused.
  if (*table && req.pack && *req.pack != **table) {
    return std::unexpected(CommandError{
        "BOOT_TABLE_PACK", fmt::format("chunk/{} loads npc/{} (the OVR02 pack table); its pack can't be changed here.",
                                       chunk, **table)});
  }
  // From here the first source with an answer wins: the request, the area pack table, then a pack
  // with a door to the chunk. The request comes before the area table so that a caller can replace
  // the pack listed there.
  if (!pack) pack = req.pack;
  if (!pack) {
    if (auto listed = boot::area_pack_of(source.exe, chunk)) pack = *listed;
  }
  if (!pack) pack = core::world::find_pack_with_door_to_chunk(core::world::index_packs(source), chunk);
  if (!pack) {
    return std::unexpected(
        CommandError{"BOOT_PACK_NEEDED", fmt::format("chunk/{} has no NPC pack yet. Choose the pack it loads.", chunk)});
  }

  // Has to be read before staging: afterwards the boot record points to the new spot, and the card
  // would be looked for there.
  auto card = carried_start_card(app, disc);
  if (!card) return std::unexpected(std::move(card.error()));
  auto packs = read_pack_pair(app, *disc, *pack);
  if (!packs) return std::unexpected(std::move(packs.error()));

  const core::gamedata::BootRecord record{chunk, req.x, *y, req.z, boot::angle_of_facing(req.facing)};
  auto with_record = boot::write_boot_record(source.exe, record);
  if (!with_record) return std::unexpected(core::to_command_error(std::move(with_record.error())));
  // A copy that keeps the layout but takes the bytes with the new record, so the area pack is
  // added on top of the record and the source stays unchanged.
  core::release::BootExe exe = source.exe;
  exe.bytes = std::move(*with_record);
  // A chunk that ovr/2 already serves needs no entry in the area pack table.
  if (!*table) {
    auto named = boot::set_area_pack(exe, chunk, static_cast<std::uint16_t>(*pack));
    if (!named) return std::unexpected(core::to_command_error(std::move(named.error())));
    exe.bytes = std::move(*named);
  }

  const core::engine::EngineProfile& profile = *core::engine::engine_profile();
  auto placed = core::edit::scene::ensure_scene_at(packs->retail, packs->project, chunk, req.x, *y, req.z, req.facing,
                                                   new_areas, profile);
  if (!placed) return std::unexpected(core::to_command_error(std::move(placed.error())));
  core::Bytes pack_bytes = std::move(placed->pack);
  // The card is written into pack_bytes, which already hold the placed scene. Starting from
  // packs->project would lose that scene, and placed->slot would no longer point to it.
  if (*card) {
    auto written = core::edit::start::write_start_card(packs->retail, pack_bytes, placed->slot, **card,
                                                       profile.flag_count, new_areas, profile);
    if (!written) return std::unexpected(core::to_command_error(std::move(written.error())));
    pack_bytes = std::move(*written);
  }

  // Made before exe.bytes is moved into the file list, because the counts are read from it. The
  // project is filled in once staging has succeeded.
  BootSetReply reply{std::nullopt, boot_map_info(exe, record, pack, table->has_value(), placed->slot)};
  std::vector<project::FileBytes> files;
  files.push_back({"exe", std::move(exe.bytes)});
  files.push_back({packs->id, std::move(pack_bytes)});
  // The record names the spot and the pack holds its scene, so both files go in one call.
  auto staged = project::stage_project_files(app, edit, std::move(files), "editor");
  if (!staged) return std::unexpected(std::move(staged.error()));
  reply.project = std::move(*staged);
  return reply;
}

void register_walk_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  constexpr auto app = dispatch::state<state::AppState>("state");
  table.add_inline("boot_get", &boot_get_command, app);
  table.add_inline("boot_pack_of", &boot_pack_of_command, app, arg<std::uint32_t>("chunk"));
  constexpr auto cache = dispatch::state<world::WorldCache>("world");
  // After the call context, the entries must follow the order of boot_set_command's parameters,
  // with the two state objects first. The strings are the names callers use for the arguments.
  table.add_inline("boot_set", &boot_set_command, app, cache, arg<std::uint32_t>("chunk"), arg<std::int16_t>("x"),
                   arg<std::int16_t>("z"), arg<std::uint8_t>("facing"), arg<std::optional<std::uint32_t>>("pack"));
}

}  // namespace tw::editor::commands
