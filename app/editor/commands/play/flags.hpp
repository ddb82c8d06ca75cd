#pragma once
// The story state of the running game: the event script that runs with the
// event-flag words, the set flags with the chunk and the chapter, and
// changing one flag. Every flag change compares the word it read before it
// writes, so a word the game changes meanwhile is read again, not lost.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "editor/commands/play/inproc.hpp"
#include "editor/commands/play/warp.hpp"
#include "editor/dispatch/command_table.hpp"
#include "editor/dispatch/glue.hpp"
#include "editor/redux/live.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/savestate/field_state.hpp"

namespace tw::editor::commands {

struct ScriptReport {
  bool running = false;
  std::uint32_t pack = 0;
  std::optional<std::uint32_t> entry;
  std::optional<std::uint32_t> at;
  std::uint32_t chunk = 0;
  std::vector<std::uint32_t> flags;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using S = ScriptReport;
    return record<S>("ScriptReport", field("running", &S::running), field("pack", &S::pack),
                     field("entry", &S::entry), field("at", &S::at), field("chunk", &S::chunk),
                     field("flags", &S::flags));
  }
};

// How long a flag change retries a word the game keeps changing.
inline constexpr std::chrono::milliseconds kFlagWordLimit{1'000};

// The address of flag n's word, none past the game's flag words.
std::optional<std::uint32_t> flag_word_address(const core::savestate::GameAddresses& addresses, std::uint16_t flag);

// The flags report of the words read (32 flags a word, ascending).
redux::LiveFlags flags_report(std::span<const std::uint32_t> words, std::uint32_t count,
                              std::optional<std::uint32_t> chunk);

// Writes `make(old)` over the `length` bytes at `address` in one batch that
// compares them with the bytes `old` read just before, reading again while
// the game changes them, for up to 1 s: false when it changed them at every
// try. INPROC_FAILED.
core::CommandResult<bool> poke_unless_changed(
    const emu::HostClient& host, std::uint32_t address, std::uint32_t length,
    const std::function<protocol::Bytes(std::span<const std::uint8_t> old)>& make,
    const PollClock& clock = PollClock::steady());

// Sets, then clears, the flags, one guarded batch per word; a flag past the
// game's flag words is skipped. INPROC_FAILED; INPROC_FLAGS_BUSY when the
// game changed a word at every try for 1 s.
core::CommandResult<void> apply_flag_changes(const emu::HostClient& host, std::span<const std::uint16_t> set,
                                             std::span<const std::uint16_t> clear,
                                             const PollClock& clock = PollClock::steady());

dispatch::JsonText inproc_script(dispatch::CallContext& ctx, InProc& inproc);
core::CommandResult<redux::LiveFlags> inproc_flags(dispatch::CallContext& ctx, InProc& inproc);
core::CommandResult<dispatch::JsonText> inproc_flag_set(dispatch::CallContext& ctx, state::AppState& app,
                                                        InProc& inproc, std::uint16_t flag, bool on);

void register_flag_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
