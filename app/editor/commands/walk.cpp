/*
 * Works out where a new game starts and which pack serves a chunk at that moment. Both commands
 * take the current disc, ask the game's ovr/2 table first and fall back to the area list in the
 * executable; their answers also say whether the table decided. boot_get adds the start position
 * and looks for the scene placed there, while boot_pack_of takes any chunk and has one more
 * fallback.
 */
#include "editor/commands/walk.hpp"

#include <utility>

#include "editor/commands/errors.hpp"
#include "editor/commands/pack_road.hpp"
#include "editor/state/base_read.hpp"
#include "editor/world/serving.hpp"
#include "tw-core/container/pack_tables.hpp"
#include "tw-core/edit/boot/boot_tables.hpp"
#include "tw-core/edit/scene/project_scenes.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/world/map/serving_pack.hpp"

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
  auto ovr2 = core::fs::read_game_file(source.files, "ovr/2");
  // A file that can't be read is an error, while a table without a match for the chunk is a
  // success without a value. Callers go on to their fallback only in the second case.
  if (!ovr2) return std::unexpected(core::to_command_error(ovr2.error()));
  const auto pairs = core::container::read_chunk_pack_table(source.exe.layout.get(), *ovr2);
  const auto pack = core::world::chunk_pack_for_flags(pairs, chunk, new_game_flag);
  if (!pack) return std::optional<std::uint32_t>{};
  return std::optional<std::uint32_t>{*pack};
}

CommandResult<BootInfo> read_boot_info(state::AppState& app, const state::DiscHandle& disc) {
  const world::StateSource held = world::state_source(app, disc);
  const core::world::WorldSource source = held.source();
  const auto record = core::gamedata::read_boot_record(source.exe);
  // An executable without a boot record or an area pack table is not an error: the caller gets a
  // default BootInfo.
  if (!record || !boot::exe_has_area_pack_table(source.exe)) return BootInfo{};
  BootInfo info{true, record->chunk, record->x, record->z, boot::facing_of_angle(record->angle), std::nullopt,
                false, std::nullopt, 0, 0};
  auto table = table_pack_for_new_game(source, record->chunk);
  if (!table) return std::unexpected(std::move(table.error()));
  // The table wins over the executable's list, and table_pack tells the two apart. If neither
  // names a pack, `pack` stays empty and the scene search below is skipped.
  if (*table) {
    info.pack = *table;
    info.table_pack = true;
  } else if (auto listed = boot::area_pack_of(source.exe, record->chunk)) {
    info.pack = *listed;
  }
  if (info.pack) {
    // The same file is read by two routes, through the base and with the project's overlay first,
    // because the search takes both versions.
    auto reference = state::read_file_via_base(app, *disc, npc_pack_id(*info.pack));
    if (!reference) return std::unexpected(std::move(reference.error()));
    auto project = app.read_file_overlay_first(*disc, npc_pack_id(*info.pack));
    if (!project) return std::unexpected(std::move(project.error()));
    auto at = core::edit::scene::find_project_scene_at(*reference, *project, record->chunk, record->x, record->z);
    if (!at) return std::unexpected(core::to_command_error(std::move(at.error())));
    // Finding no scene at the start position is not a failure; `starter` just stays empty.
    if (at->found) info.starter = at->slot;
  }
  info.areas_named = static_cast<std::uint32_t>(core::container::nonzero_id_pairs(source.exe).size());
  info.area_capacity = core::container::exe_layout_count_field(source.exe);
  return info;
}

// Adapters for the command table: they drop the call context, so boot_get and boot_pack_of can be
// called with the app state alone.
CommandResult<BootInfo> boot_get_command(dispatch::CallContext&, state::AppState& app) { return boot_get(app); }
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
  // Last resort: a pack with a door to the chunk. The packs are indexed here, after both lookups
  // have missed, so the usual answers don't pay for it.
  return BootPackOf{core::world::find_pack_with_door_to_chunk(core::world::index_packs(source), chunk), false};
}

void register_walk_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  constexpr auto app = dispatch::state<state::AppState>("state");
  table.add_inline("boot_get", &boot_get_command, app);
  table.add_inline("boot_pack_of", &boot_pack_of_command, app, arg<std::uint32_t>("chunk"));
}

}  // namespace tw::editor::commands
