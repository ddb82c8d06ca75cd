#pragma once
// The places and files of a Play session: the emulator host program, the
// play folder with the memory card, the village snapshot file, and the card
// writes of a running game.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "editor/commands/play/play_views.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/layout/registry.hpp"
#include "tw-core/bytes/bytes.hpp"
#include "tw-core/cdrom/sector.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/house/design.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-emu/gamepad.hpp"
#include "tw-emu/host_client.hpp"

namespace tw::editor::commands {

// TW_EMU_HOST when set (unchecked); else tw-emu-host beside the editor; else,
// in a developer build, the one in the build tree. INPROC_NO_HOST otherwise.
core::CommandResult<std::filesystem::path> emu_host_program_path();
// TW_REMASTER, else tw-remaster found the same way; REMASTER_NO_PROGRAM.
core::CommandResult<std::filesystem::path> remaster_program_path();
// Why the game can't move into the remaster window: the executable's refusal
// (core::layout::retail_exe_refusal), then a missing player; none when it can.
std::optional<std::string> remaster_availability(const std::optional<std::string>& exe_refusal);

// A helper program: the environment's value when set (unchecked), else `name`
// in the editor's folder, else the build tree's program; else `missing`.
struct HelperProgram {
  std::string_view name;
  const char* env_value = nullptr;
  std::optional<std::filesystem::path> editor_dir;
  std::optional<std::filesystem::path> tree_program;
};
core::CommandResult<std::filesystem::path> find_helper_program(const HelperProgram& where,
                                                               const core::CommandError& missing);

// The project folder's "emu", or the application data's emu/inproc/no-project
// without a project; its "states" folder is made. APP_DATA_DIR, IO.
core::CommandResult<std::filesystem::path> play_folder(state::AppState& app);

// ASCII letters, digits and '-' kept; every other character (not byte) '_'.
std::string sanitise_name_part(std::string_view text);
// "{stem}-{sectors}-{identity}-village.twemu" of a disc image of `bytes` bytes.
std::string village_state_name(const std::filesystem::path& image, std::uint64_t bytes, std::string_view identity);
// The application data's emu/inproc (made) joined with the name. APP_DATA_DIR, IO.
core::CommandResult<std::filesystem::path> village_state_path(const core::fs::OpenDisc& disc,
                                                              std::string_view identity);

// The running game's memory card file and the outcome of its last save. One
// lock per game keeps two writers apart from the first byte to the rename.
class CardFile {
 public:
  explicit CardFile(std::filesystem::path path) : path_(std::move(path)) {}
  const std::filesystem::path& path() const { return path_; }
  // Writes `card` (nothing when empty) through a temporary file and a rename.
  void save(core::ByteSpan card);
  // UTC time of the last good save; before this game's first, that of the
  // card file an earlier game (or the user) left there, none when there is none.
  std::optional<std::string> saved();
  std::optional<std::string> error();  // "could not write {path}: {reason}" of the last failed one

 private:
  std::filesystem::path path_;
  std::mutex write_mutex_;
  std::mutex mutex_;
  std::optional<std::string> saved_;
  std::optional<std::string> error_;
};

// The host's audio output as the status shows it.
struct PlayAudio {
  std::string device;
  std::uint32_t rate = 0;
  std::uint16_t channels = 0;
  double queued_ms = 0;
  std::uint64_t underruns = 0;
  std::uint64_t overruns = 0;
  double adjust_ppm = 0;
  std::uint64_t fed = 0;
  std::uint64_t played = 0;
  bool operator==(const PlayAudio&) const = default;

  static PlayAudio of(const protocol::AudioStats& a) {
    return {a.device, a.rate, a.channels, a.queuedMs, a.underruns, a.overruns, a.adjustPpm, a.fed, a.played};
  }
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<PlayAudio>("PlayAudio", field("device", &PlayAudio::device), field("rate", &PlayAudio::rate),
                             field("channels", &PlayAudio::channels), field("queuedMs", &PlayAudio::queued_ms),
                             field("underruns", &PlayAudio::underruns), field("overruns", &PlayAudio::overruns),
                             field("adjustPpm", &PlayAudio::adjust_ppm), field("fed", &PlayAudio::fed),
                             field("played", &PlayAudio::played));
  }
};

// The statistics of one session: the host's figures copied from its reports,
// the frame delivery's own, and the host program met at the start.
struct PlayStats {
  std::uint64_t frames = 0;
  std::uint64_t sent = 0;
  std::uint64_t dropped = 0;
  double fps = 0;
  double sent_fps = 0;
  double emu_ms = 0;
  double copy_ms = 0;
  double send_ms = 0;
  double emu_ms_max = 0;
  double field_hz = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::optional<PlayAudio> audio;
  std::optional<std::string> audio_error;
  double pipe_ms = 0;
  std::string host;
  std::uint32_t host_pid = 0;
  DeliveryWindow window;  // the frame delivery's own, never shown
  bool operator==(const PlayStats&) const = default;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<PlayStats>(
        "PlayStats", field("frames", &PlayStats::frames), field("sent", &PlayStats::sent),
        field("dropped", &PlayStats::dropped), field("fps", &PlayStats::fps), field("sentFps", &PlayStats::sent_fps),
        field("emuMs", &PlayStats::emu_ms), field("copyMs", &PlayStats::copy_ms), field("sendMs", &PlayStats::send_ms),
        field("emuMsMax", &PlayStats::emu_ms_max), field("fieldHz", &PlayStats::field_hz),
        field("width", &PlayStats::width), field("height", &PlayStats::height), field("audio", &PlayStats::audio),
        field("audioError", &PlayStats::audio_error), field("pipeMs", &PlayStats::pipe_ms),
        field("host", &PlayStats::host), field("hostPid", &PlayStats::host_pid));
  }
};

// The house walk's report, as answered, sent and shown in the status.
struct WalkInfo {
  std::string name;
  std::vector<std::uint32_t> areas;  // the outside first, then one per storey
  std::uint32_t pack = 0;
  std::uint32_t doors = 0;
  std::uint32_t spots = 0;
  std::vector<std::string> problems;
  std::vector<std::string> notes;
  bool operator==(const WalkInfo&) const = default;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<WalkInfo>("WalkInfo", field("name", &WalkInfo::name), field("areas", &WalkInfo::areas),
                            field("pack", &WalkInfo::pack), field("doors", &WalkInfo::doors),
                            field("spots", &WalkInfo::spots), field("problems", &WalkInfo::problems),
                            field("notes", &WalkInfo::notes));
  }
};

// A house walk under way.
struct WalkState {
  core::house::HouseDesign design;
  WalkInfo info;
  core::Bytes exe;       // the EXE the game held before the first walk of a row went into it
  core::Bytes walk_exe;  // the EXE this walk put into the game's memory
  // Where the Knight stood when the first walk of a row of walks began.
  std::uint32_t origin_chunk = 0;
  std::int16_t origin_x = 0;
  std::int16_t origin_h = 0;
  std::int16_t origin_z = 0;
  std::uint32_t pack = 0;  // the NPC pack of the scratch areas
};

// The machine state saved just before a story page last ran from a fresh
// start, with the page it belongs to; no state: empty.
struct RunPoint {
  std::optional<core::Bytes> state;
  std::uint64_t frame = 0;
  std::optional<std::uint32_t> slot;
  std::uint32_t pack = 0;
  std::uint32_t chunk = 0;
};

// One started game, shared by the commands, the host reader and the session's
// threads. What is set at start never changes.
struct PlaySession {
  explicit PlaySession(std::filesystem::path card_file) : card(std::move(card_file)) {}

  std::filesystem::path state_file;  // the village snapshot of this disc and build
  std::string state_identity;
  CardFile card;                     // card1.mcd in the play folder
  std::filesystem::path states_dir;  // the save-state slots
  std::filesystem::path disc_path;   // the image the host booted
  std::optional<std::uint32_t> build;
  std::uint32_t sectors = 0;          // the disc's sector count sent at boot
  std::uint32_t village_chunk = 78;   // the chunk the boot run waits for
  // Why the boot EXE isn't the retail one the remaster draws, none when it is.
  std::optional<std::string> exe_refusal = std::string(core::layout::kRemasterNeedsVerifiedDisc);
  std::string retail_exe_sha1;  // the verified disc's EXE digest the remaster is given (empty: none)
  std::shared_ptr<emu::Gamepads> gamepads;  // the editor's gamepads; none reads 0
  std::shared_ptr<PlayViews> views;          // the editor's views; none takes no picture

  std::mutex error_mutex;  // "error lock"
  std::optional<std::string> error;
  std::mutex patches_mutex;  // "patches lock"
  std::map<std::uint32_t, core::cdrom::RawSector> patches;
  std::mutex stats_mutex;  // "stats lock"
  PlayStats stats;
  std::mutex host_stats_mutex;  // "host stats lock"
  std::optional<protocol::RunnerStatus> host_stats;  // the host's last report
  std::mutex walk_mutex;  // "walk lock"
  std::optional<WalkState> walk;
  std::mutex run_point_mutex;  // "run point lock"
  RunPoint run_point;

  // When the host last reported its statistics (steady clock, since its
  // epoch), and whether a status read of the game's memory is under way.
  std::atomic<std::int64_t> last_report_ns{0};
  std::atomic<bool> status_reading{false};

  std::atomic<std::uint32_t> picture_every{0};
  std::atomic<std::uint16_t> pad_keys{0};
  std::atomic<bool> paused{false};
  std::atomic<bool> stop{false};
  std::atomic<bool> booting{false};
  std::atomic<bool> remastered{false};
};

// Copies a statistics report of the host into the session: its figures into
// `stats` (the picture size only when the report has one), the whole report
// into `host_stats`; the two locks one after the other.
void record_host_report(PlaySession& session, const protocol::RunnerStatus& report);

// The "tw-emu-pad" thread of a running game: every 4 ms it sends the
// gamepad word OR the keyboard word (`pad_keys`) as `SetPad` when it differs
// from the word it sent last, the first pass at once. It ends on the
// session's `stop`, on its own flag, or on the first failed send.
class PadThread {
 public:
  PadThread(const PadThread&) = delete;
  PadThread& operator=(const PadThread&) = delete;
  ~PadThread();
  // Raises its own flag and waits for the thread to end.
  void stop();
  // Whether the loop still runs.
  bool running() const { return !flags_->ended.load(); }
  // Whether the loop ended within `limit`.
  bool wait_ended(std::chrono::milliseconds limit);

 private:
  friend core::CommandResult<std::shared_ptr<PadThread>> start_pad_thread(const emu::HostClient&,
                                                                          std::shared_ptr<PlaySession>);
  struct Flags {
    std::atomic<bool> stop{false};
    std::atomic<bool> ended{false};
    std::mutex ended_mutex;
    std::condition_variable ended_cv;
  };
  PadThread() = default;
  std::shared_ptr<Flags> flags_ = std::make_shared<Flags>();
  std::thread thread_;
};
inline constexpr std::chrono::milliseconds kPadPass{4};
// INPROC_THREAD with the spawn error's text.
core::CommandResult<std::shared_ptr<PadThread>> start_pad_thread(const emu::HostClient& host,
                                                                 std::shared_ptr<PlaySession> session);

// The session a host's events go to, filled once the session exists and
// emptied when the game moves to another host, so the old host's late
// events (a card image among them) are dropped.
struct SessionSlot {
  std::mutex mutex;
  std::shared_ptr<PlaySession> session;

  std::shared_ptr<PlaySession> get() {
    const std::lock_guard lock(mutex);
    return session;
  }
  void set(std::shared_ptr<PlaySession> s) {
    const std::lock_guard lock(mutex);
    session = std::move(s);
  }
};

// The running game as the commands reach it.
struct RunningSession {
  emu::HostClient host;
  std::shared_ptr<PlaySession> session;
  std::shared_ptr<PadThread> pad_thread;  // none while none runs
  std::shared_ptr<SessionSlot> events;    // the host's event handler's slot
};

// Pokes every (address, bytes) into the game's memory in one batch.
// INPROC_FAILED with the client's text.
struct MemoryWrite {
  std::uint32_t address = 0;
  core::Bytes bytes;
};
core::CommandResult<void> write_game_memory(const emu::HostClient& host, const std::vector<MemoryWrite>& writes);

}  // namespace tw::editor::commands
