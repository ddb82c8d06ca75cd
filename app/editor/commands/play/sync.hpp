#pragma once
// Live sync: the project's image built in memory again and compared sector by
// sector with the patches the emulator host lays over the running disc; only
// the difference is sent, the files it touched are named with what the
// running game can't take without a restart, and the game may enter its
// chunk again to read changed areas at once.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "editor/commands/play/inproc.hpp"
#include "editor/commands/play/play_image.hpp"
#include "editor/commands/play/play_session.hpp"
#include "editor/dispatch/command_table.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::editor::commands {

struct SyncResult {
  std::vector<std::string> changed;
  std::uint64_t sectors = 0;
  std::optional<std::uint32_t> reloaded;
  std::vector<std::string> needs_reset;
  std::uint64_t ms = 0;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using S = SyncResult;
    return record<S>("SyncResult", field("changed", &S::changed), field("sectors", &S::sectors),
                     field("reloaded", &S::reloaded), field("needsReset", &S::needs_reset), field("ms", &S::ms));
  }
};

struct ReenterResult {
  std::uint32_t chunk = 0;
  std::uint64_t ms = 0;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ReenterResult>("ReenterResult", field("chunk", &ReenterResult::chunk),
                                 field("ms", &ReenterResult::ms));
  }
};

using SectorMap = std::map<std::uint32_t, core::cdrom::RawSector>;

// What a new sector map changes over the one laid now: the sectors to send
// (new or other bytes) and the LBAs to withdraw, each ascending.
struct SectorDifference {
  std::vector<protocol::SectorPatch> set;
  std::vector<std::uint32_t> clear;
  bool empty() const { return set.empty() && clear.empty(); }
};
SectorDifference sector_difference(const SectorMap& laid, const SectorMap& wanted);

// Makes `wanted` the session's patch set, sending the host only the
// difference under "patches lock"; the touched LBAs. INPROC_FAILED keeps the
// old set.
core::CommandResult<std::vector<std::uint32_t>> replace_sector_patches(const emu::HostClient& host,
                                                                       PlaySession& session, SectorMap wanted);

// The plan's files whose extents hold a touched LBA, the sentences of what
// needs a restart (the image growing first), and the chunks to read again.
struct SyncNames {
  std::vector<std::string> changed;
  std::vector<std::string> needs_reset;
  std::vector<std::uint32_t> reload;
};
SyncNames name_synced_files(const core::build::BuildPlan& plan, const std::vector<std::uint32_t>& touched,
                            std::uint32_t image_sectors, std::uint32_t running_sectors, bool exe_current);

core::CommandResult<SyncResult> sync_project(state::AppState& app, InProc& inproc, bool reload);

core::CommandResult<SyncResult> inproc_sync(dispatch::CallContext& ctx, state::AppState& app, InProc& inproc,
                                            bool reload);
core::CommandResult<ReenterResult> inproc_reenter(dispatch::CallContext& ctx, InProc& inproc);

void register_sync_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
