#pragma once
// The eight save-state slots of the Play screen and the village snapshot:
// each slot is a state container, a JSON record and a thumbnail in the
// session's states folder, every file written whole through a temporary
// file of its own. A slot keeps the digest of the sectors laid over the disc
// when it was saved, so that a load into a game running other sectors makes
// the game read its chunk again.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/commands/play/inproc.hpp"
#include "editor/commands/play/slot_files.hpp"
#include "editor/commands/play/play_session.hpp"
#include "editor/commands/play/play_status.hpp"
#include "editor/dispatch/command_table.hpp"
#include "tw-core/cdrom/sector.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::editor::commands {

// The digest of the sectors laid over the disc (lower-case hex); none when
// there are none.
std::optional<std::string> patches_digest(const std::map<std::uint32_t, core::cdrom::RawSector>& patches);
std::optional<std::string> session_patches_digest(PlaySession& session);

// Why a state file didn't load: the file can't be read (missing, say), or
// the container's or the host's text.
struct StateFileFailure {
  bool unreadable = false;
  std::string text;
};
// The state file's header checked against `identity` and its machine state
// read straight into the request, with no copy of the whole file.
std::expected<protocol::request::LoadState, StateFileFailure> read_state_file(const std::filesystem::path& file,
                                                                              std::string_view identity);
// The file read so and loaded, clearing the session's error.
std::expected<void, StateFileFailure> load_state_file(const emu::HostClient& host, PlaySession& session,
                                                      const std::filesystem::path& file);

// INPROC_BOOTING "Wait for Boot to village to finish." while a boot run goes on.
core::CommandResult<void> refuse_while_booting(const PlaySession& session);

core::CommandResult<std::vector<StateSlot>> inproc_states(dispatch::CallContext& ctx, state::AppState& app,
                                                          InProc& inproc);
core::CommandResult<std::vector<StateSlot>> inproc_state_save(dispatch::CallContext& ctx, InProc& inproc,
                                                              std::uint8_t slot);
core::CommandResult<PlayStatus> inproc_state_load(dispatch::CallContext& ctx, InProc& inproc, std::uint8_t slot);
core::CommandResult<PlayStatus> inproc_load_state(dispatch::CallContext& ctx, InProc& inproc);

void register_slot_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
