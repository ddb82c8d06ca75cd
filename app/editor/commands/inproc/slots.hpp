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

#include "editor/commands/inproc.hpp"
#include "editor/commands/play_session.hpp"
#include "editor/commands/play_status.hpp"
#include "editor/dispatch/command_table.hpp"
#include "tw-core/cdrom/sector.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::editor::commands {

inline constexpr std::uint8_t kSlotCount = 8;

struct StateSlot {
  std::uint8_t slot = 0;
  std::optional<std::string> saved_at;
  std::uint64_t frame = 0;
  std::optional<std::uint32_t> chunk;
  std::string tag;
  bool compatible = false;  // recomputed on every read
  std::optional<std::string> thumb;  // a PNG data URL, filled in on every read
  // The digest of the sectors laid over the disc at the save (readers of
  // older slots find none).
  std::optional<std::string> patches;
  friend bool operator==(const StateSlot&, const StateSlot&) = default;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using S = StateSlot;
    return record<S>("StateSlot", field("slot", &S::slot), field("savedAt", &S::saved_at),
                     field("frame", &S::frame), field("chunk", &S::chunk), field("tag", &S::tag),
                     field("compatible", &S::compatible, defaulted), field("thumb", &S::thumb),
                     field("patches", &S::patches, omit_none));
  }
};

struct SlotPaths {
  std::filesystem::path state;   // slot-N.twemu
  std::filesystem::path record;  // slot-N.json
  std::filesystem::path thumb;   // slot-N.png
};
SlotPaths slot_paths(const std::filesystem::path& states_dir, std::uint8_t slot);

// The record a slot's JSON text holds; none for anything but one object
// with `slot`, `frame` and `tag` of the right types (unknown keys skipped).
std::optional<StateSlot> parse_slot_record(std::string_view text);
// The record as the JSON file holds it: one key per line, no final newline.
std::string slot_record_text(const StateSlot& slot);
// Slot n as listed: its record (an empty one when unreadable) with `slot`
// n, `compatible` and `thumb` worked out. Never fails.
StateSlot read_slot(const std::filesystem::path& states_dir, std::uint8_t slot, std::string_view identity);
std::vector<StateSlot> list_slots(const std::filesystem::path& states_dir, std::string_view identity);

// The digest of the sectors laid over the disc (lower-case hex); none when
// there are none.
std::optional<std::string> patches_digest(const std::map<std::uint32_t, core::cdrom::RawSector>& patches);
std::optional<std::string> session_patches_digest(PlaySession& session);

// Checks the container against the session's identity, loads it and clears
// the session's error; the container's or the host's text.
std::expected<void, std::string> load_state_container(const emu::HostClient& host, PlaySession& session,
                                                      core::ByteSpan container);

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
