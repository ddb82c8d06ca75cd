#pragma once
// The Play status: one record with everything the Play page shows of the
// running game, taken without stopping it. The game's memory is read once,
// by one status at a time and for at most 2 s, so a stuck emulator holds no
// caller; a game that runs unpaused and sends no statistics for 5 s is named
// as stopped answering.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor/commands/play/inproc.hpp"
#include "editor/commands/play/play_session.hpp"
#include "editor/dispatch/glue.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::editor::commands {

inline constexpr std::chrono::milliseconds kStatusReadLimit{2'000};
inline constexpr std::chrono::milliseconds kSilenceLimit{5'000};
inline constexpr const char* kStoppedAnswering = "The emulator program stopped answering.";

struct PlayStatus {
  bool running = false;
  bool paused = false;
  PlayStats stats;
  std::optional<std::string> field_text;  // "field"
  std::optional<std::uint32_t> chunk;
  std::optional<std::array<std::int16_t, 3>> knight;
  std::uint32_t sectors = 0;
  std::uint64_t patched = 0;
  std::uint64_t reads = 0;
  std::uint64_t patched_reads = 0;
  bool booting = false;
  std::optional<std::string> state_file;
  bool state_saved = false;
  std::optional<std::string> error;
  float volume = 0;
  bool muted = false;
  std::optional<std::string> card_file;
  std::optional<std::string> card_saved;
  std::optional<std::string> card_error;
  std::uint32_t views = 0;
  std::vector<std::string> gamepads;
  std::optional<std::uint32_t> build;
  std::optional<std::string> stopped;
  std::optional<WalkInfo> walk;
  bool remastered = false;
  std::optional<std::string> remaster_blocked;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using S = PlayStatus;
    return record<S>("PlayStatus", field("running", &S::running), field("paused", &S::paused),
                     field("stats", &S::stats), field("field", &S::field_text), field("chunk", &S::chunk),
                     field("knight", &S::knight), field("sectors", &S::sectors), field("patched", &S::patched),
                     field("reads", &S::reads), field("patchedReads", &S::patched_reads),
                     field("booting", &S::booting), field("stateFile", &S::state_file),
                     field("stateSaved", &S::state_saved), field("error", &S::error), field("volume", &S::volume),
                     field("muted", &S::muted), field("cardFile", &S::card_file),
                     field("cardSaved", &S::card_saved), field("cardError", &S::card_error),
                     field("views", &S::views), field("gamepads", &S::gamepads), field("build", &S::build),
                     field("stopped", &S::stopped), field("walk", &S::walk), field("remastered", &S::remastered),
                     field("remasterBlocked", &S::remaster_blocked));
  }
};

// What the status reads of the game: the field-state text, and the chunk and
// the Knight's place when the game stands on a field map.
struct GameLook {
  std::string field;
  std::optional<std::uint32_t> chunk;
  std::optional<std::array<std::int16_t, 3>> knight;
  std::uint64_t frame = 0;
};
// From the batch's three reads (scratchpad, slot table, Knight record).
GameLook game_look(const protocol::reply::Batch& batch);

// Sets the session's error when it runs unpaused and the host's last report
// (or the start) is older than 5 s at `now`; whether it did.
bool note_silent_host(PlaySession& session, std::chrono::steady_clock::time_point now);

// `read_limit` bounds the memory read (2 s outside tests).
PlayStatus session_status(InProc& inproc, std::chrono::milliseconds read_limit = kStatusReadLimit);
PlayStatus inproc_status(dispatch::CallContext& ctx, InProc& inproc);

}  // namespace tw::editor::commands
