#pragma once
// Boot to village: the running game reset and its opening played on a fixed
// pad schedule, ten frames a batch as fast as the host runs, until the Knight
// stands settled in the village; then the village snapshot is written and the
// game runs on. Also the wait for the game to stand idle on a field map.

#include <cstdint>
#include <memory>

#include "editor/commands/play/inproc.hpp"
#include "editor/commands/play/warp.hpp"
#include "editor/commands/play/play_session.hpp"
#include "editor/commands/play/play_status.hpp"
#include "editor/dispatch/command_table.hpp"

namespace tw::editor::commands {

inline constexpr std::uint32_t kBootBatch = 10;
inline constexpr std::uint64_t kBootFrameLimit = 12'000;

// The pad word of frame i after the reset: Start and Cross in turn, 8 frames
// every 120 from frame 600, only Cross from frame 2300.
std::uint16_t boot_pad_word(std::uint64_t frame);

// Where a boot run stands between its batches.
struct BootProgress {
  std::uint64_t batch_start = 0;
  bool seen_village = false;
  std::uint32_t steady_frames = 0;
};
// What a check of the game found.
struct BootLook {
  bool at_village = false;
  bool idle = false;
  bool script_runs = false;
};
enum class BootStep { Next, Snapshot, TooLong };
// One check after the batch at `batch_start`: moves the progress on (to the
// next batch unless the run ends).
BootStep boot_check(BootProgress& progress, const BootLook& look, std::uint32_t village);

// Starts a boot run on "tw-emu-boot" unless one runs. INPROC_THREAD.
core::CommandResult<void> boot_to_village(const RunningSession& running);
// The run itself: its outcome is the session's error and the snapshot file.
void run_boot_to_village(emu::HostClient host, std::shared_ptr<PlaySession> session);

// Until the game stands idle on a field map: INPROC_BOOT with the session's
// error, INPROC_NOT_ON_FIELD "The game didn't reach a field map in {t} s.".
core::CommandResult<void> wait_for_field_map(InProc& inproc, std::uint64_t seconds,
                                             const PollClock& clock = PollClock::steady());

core::CommandResult<PlayStatus> inproc_boot_village(dispatch::CallContext& ctx, InProc& inproc);

void register_boot_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
