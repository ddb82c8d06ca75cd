#pragma once
// Where a new game begins: the boot record and the area pack table of a
// Brimvale base's executable as the project has it, and which NPC pack a
// chunk loads.

#include <cstdint>
#include <optional>

#include "editor/dispatch/command_table.hpp"
#include "editor/state/app_state.hpp"
#include "editor/world/world_cache.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::editor::commands {

struct BootInfo {
  bool supported = false;
  std::uint16_t chunk = 326;
  std::int16_t x = 508;
  std::int16_t z = 76;
  std::uint8_t facing = 5;
  std::optional<std::uint32_t> pack = 7;
  bool table_pack = true;  // the game's own ovr/2 table names the pack
  std::optional<std::uint32_t> starter;
  std::uint32_t areas_named = 0;
  std::uint32_t area_capacity = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using B = BootInfo;
    return record<B>("BootInfo", field("supported", &B::supported), field("chunk", &B::chunk), field("x", &B::x),
                     field("z", &B::z), field("facing", &B::facing), field("pack", &B::pack),
                     field("tablePack", &B::table_pack), field("starter", &B::starter),
                     field("areasNamed", &B::areas_named), field("areaCapacity", &B::area_capacity));
  }
  friend bool operator==(const BootInfo&, const BootInfo&) = default;
};

struct BootPackOf {
  std::optional<std::uint32_t> pack;
  bool table = false;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<BootPackOf>("BootPackOf", field("pack", &BootPackOf::pack), field("table", &BootPackOf::table));
  }
  friend bool operator==(const BootPackOf&, const BootPackOf&) = default;
};

struct BootSetRequest {
  std::uint32_t chunk = 0;
  std::int16_t x = 0;
  std::int16_t z = 0;
  std::uint8_t facing = 0;
  std::optional<std::uint32_t> pack;  // none: the pack the chunk already loads
};

struct BootSetReply {
  std::optional<core::project::ProjectSummary> project;  // none in a sandbox
  BootInfo info;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<BootSetReply>("BootSetReply", field("project", &BootSetReply::project),
                                field("info", &BootSetReply::info));
  }
  friend bool operator==(const BootSetReply&, const BootSetReply&) = default;
};

// Where a new game begins as the project has it, with the disc open
// (`disc` not null); the retail opening without a boot map.
core::CommandResult<BootInfo> read_boot_info(state::AppState& app, const state::DiscHandle& disc);

// Where a new game begins as the project has it; the retail opening without
// a boot map.
core::CommandResult<BootInfo> boot_get(state::AppState& app);
// The ovr/2 table at a new game first, then the area pack table, then the
// first pack with a door into the chunk.
core::CommandResult<BootPackOf> boot_pack_of(state::AppState& app, std::uint32_t chunk);

// Moves where a new game begins: the boot record and the chunk's entry in
// the area pack table, a starter scene standing at the spot in the start pack
// and the current start card carried over to it; the executable and the pack
// staged together. Nothing is staged on a refusal.
core::CommandResult<BootSetReply> boot_set(state::AppState& app, world::WorldCache& cache, const BootSetRequest& req);

void register_walk_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
