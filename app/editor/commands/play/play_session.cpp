/*
 * Finds the helper programs and the folders of a Play session, names the snapshot file, writes the
 * memory card, and links a running session with its host. Failures of lookups and folders come
 * back as command errors, while a failed card save is kept in the CardFile for the status to read.
 * Host reports are copied into the session under its locks, and a thread of its own sends the pad
 * word, sharing with its PadThread just a block of flags.
 */
#include "editor/commands/play/play_session.hpp"

#include <pthread.h>
#include <chrono>

#include <cstdlib>
#include <system_error>

#include "editor/platform/program_file.hpp"
#include "editor/project/project_store.hpp"
#include "tw-core/disc/image.hpp"
#include "tw-core/fs/open_disc.hpp"

namespace tw::editor::commands {

namespace fs = std::filesystem;

namespace {

// The size of a raw CD sector, used to turn an image's length into sectors.
constexpr std::uint64_t kRawSectorBytes = 2352;

bool file_exists(const fs::path& path) {
  // The error_code form doesn't throw; a path that can't be examined counts as absent.
  std::error_code ec;
  return fs::exists(path, ec) && !ec;
}

core::CommandResult<fs::path> made_folder(const fs::path& folder) {
  std::error_code ec;
  // A folder that already exists is no error, so repeated calls succeed.
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(core::CommandError{"IO", folder.string() + ": " + ec.message()});
  return folder;
}

}  // namespace

core::CommandResult<fs::path> find_helper_program(const HelperProgram& where, const core::CommandError& missing) {
  // Only null means unset: a variable set to an empty text is returned as an empty path. The two
  // places below must hold an existing file to be taken.
  if (where.env_value != nullptr) return fs::path(where.env_value);
  if (where.editor_dir && file_exists(*where.editor_dir / where.name)) return *where.editor_dir / where.name;
  if (where.tree_program && file_exists(*where.tree_program)) return *where.tree_program;
  return std::unexpected(missing);
}

namespace {

std::optional<fs::path> editor_folder() {
  // Without a known executable path the lookup skips the editor's folder and goes on to the build
  // tree.
  auto exe = platform::running_executable();
  if (!exe) return std::nullopt;
  return exe->parent_path();
}

}  // namespace

core::CommandResult<fs::path> emu_host_program_path() {
  std::optional<fs::path> tree;
#ifdef TW_TREE_EMU_HOST
  tree = fs::path(TW_TREE_EMU_HOST);
#endif
  return find_helper_program(
      {"tw-emu-host", std::getenv("TW_EMU_HOST"), editor_folder(), tree},
      {"INPROC_NO_HOST",
       "Tarnwick's emulator program (tw-emu-host) isn't next to the app. Reinstall Tarnwick, or build it with make."});
}

core::CommandResult<fs::path> remaster_program_path() {
  std::optional<fs::path> tree;
#ifdef TW_TREE_REMASTER
  tree = fs::path(TW_TREE_REMASTER);
#endif
  return find_helper_program(
      {"tw-remaster", std::getenv("TW_REMASTER"), editor_folder(), tree},
      {"REMASTER_NO_PROGRAM", "Tarnwick Remaster (tw-remaster) isn't installed with this build of Tarnwick."});
}

std::optional<std::string> remaster_availability(const std::optional<std::string>& exe_refusal) {
  if (exe_refusal) return exe_refusal;
  if (auto program = remaster_program_path(); !program) return program.error().message;
  return std::nullopt;
}

core::CommandResult<fs::path> play_folder(state::AppState& app) {
  std::optional<fs::path> project;
  {
    // The folder is copied out so that the project lock is free again before the disk is touched.
    auto slot = app.project().lock();
    if (*slot) project = (*slot)->folder;
  }
  fs::path folder;
  if (project) {
    folder = *project / "emu";
  } else {
    auto data = project::app_data_dir();
    if (!data) return std::unexpected(std::move(data.error()));
    folder = *data / "emu" / "inproc" / "no-project";
  }
  // Making "states" also makes its parents, so the returned folder exists for the card file.
  if (auto states = made_folder(folder / "states"); !states) return std::unexpected(std::move(states.error()));
  return folder;
}

std::string sanitise_name_part(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const bool keep = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                      byte == '-';
    out += keep ? static_cast<char>(byte) : '_';
    // One mark per character: skip the continuation bytes of a UTF-8 sequence.
    ++i;
    // A byte from 0xC0 up leads a longer sequence. "é" is C3 A9: C3 gives one '_' and A9 is
    // skipped, so "é1.b" becomes "_1_b".
    if (byte >= 0xC0) {
      while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    }
  }
  return out;
}

// "My Disc.bin" of 705600 bytes gives "My_Disc-300-", then the identity and the ending. A partial
// last sector is dropped by the division.
std::string village_state_name(const fs::path& image, std::uint64_t bytes, std::string_view identity) {
  const std::string stem = image.has_stem() ? image.stem().string() : std::string("disc");
  return sanitise_name_part(stem) + "-" + std::to_string(bytes / kRawSectorBytes) + "-" +
         sanitise_name_part(identity) + "-village.twemu";
}

core::CommandResult<fs::path> village_state_path(const core::fs::OpenDisc& disc, std::string_view identity) {
  auto data = project::app_data_dir();
  if (!data) return std::unexpected(std::move(data.error()));
  auto folder = made_folder(*data / "emu" / "inproc");
  if (!folder) return folder;
  return *folder / village_state_name(disc.image.path(), disc.image.size(), identity);
}

void CardFile::save(core::ByteSpan card) {
  // An empty card leaves the file, the save time and the last error as they were.
  if (card.empty()) return;
  // Held through the whole write, while mutex_ is taken only afterwards, so saved() and error()
  // never wait for the disk because of a save.
  const std::lock_guard writing(write_mutex_);
  auto written = core::disc::write_file_atomic(path_, card);
  const std::lock_guard lock(mutex_);
  if (!written) {
    // The time of the last good save stays, so both it and the error can be shown; the next good
    // save clears the error.
    error_ = written.error().message();  // names the card's path
    return;
  }
  saved_ = core::disc::now_utc_iso8601();
  error_.reset();
}

std::optional<std::string> CardFile::saved() {
  {
    // Released before the file is examined below.
    const std::lock_guard lock(mutex_);
    if (saved_) return saved_;
  }
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path_, ec)) return std::nullopt;
  const auto written = std::filesystem::last_write_time(path_, ec);
  if (ec) return std::nullopt;
  // The file clock's epoch is not fixed by the standard, so the time is converted to the system
  // clock before its seconds are formatted as UTC.
  const auto since = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::file_clock::to_sys(written).time_since_epoch());
  return core::disc::format_utc_iso8601(since.count());
}

core::CommandResult<void> write_game_memory(const emu::HostClient& host, const std::vector<MemoryWrite>& writes) {
  std::vector<protocol::BatchItem> items;
  items.reserve(writes.size());
  // The bytes are copied, so the caller keeps its list. An empty list still sends an empty batch.
  for (const auto& w : writes) items.push_back({protocol::batch::Poke{w.address, w.bytes}});
  auto done = host.run_batch(std::move(items));
  if (!done) return std::unexpected(core::CommandError{"INPROC_FAILED", std::move(done.error())});
  return {};
}

std::optional<std::string> CardFile::error() {
  const std::lock_guard lock(mutex_);
  return error_;
}

void record_host_report(PlaySession& session, const protocol::RunnerStatus& report) {
  {
    const std::lock_guard lock(session.stats_mutex);
    // Fields are set one by one because the rest of the statistics, such as the sent and dropped
    // counts, don't come from this report.
    PlayStats& stats = session.stats;
    stats.frames = report.frame;
    stats.fps = report.fps;
    stats.emu_ms = report.mean_frame_ms;
    stats.emu_ms_max = report.max_frame_ms;
    stats.copy_ms = report.mean_copy_ms;
    stats.field_hz = report.field_hz;
    stats.audio = report.audio ? std::optional(PlayAudio::of(*report.audio)) : std::nullopt;
    stats.audio_error = report.audio_error;
    // A report without a picture size keeps the last known one.
    if (report.width != 0) {
      stats.width = report.width;
      stats.height = report.height;
    }
  }
  session.last_report_ns = std::chrono::steady_clock::now().time_since_epoch().count();
  // The scope above has ended, so the two statistics locks are never held together and no lock
  // order arises between them.
  const std::lock_guard lock(session.host_stats_mutex);
  session.host_stats = report;
}

namespace {

void pad_loop(const emu::HostClient& host, const PlaySession& session, const std::atomic<bool>& stop) {
  // No word of the 14 pad buttons is 0xFFFF (bits 1 and 2 are never used),
  // so the first pass always sends.
  std::uint16_t last = 0xFFFF;
  while (!session.stop.load() && !stop.load()) {
    const std::uint16_t pads = session.gamepads ? session.gamepads->current_pad_word() : 0;
    // Either source can hold a button: pads 0x0010 and keys 0x0040 send 0x0050, and a button held
    // on both is let go only when both release it.
    const auto word = static_cast<std::uint16_t>(pads | session.pad_keys.load());
    if (word != last) {
      if (!host.send_request(protocol::request::SetPad{word})) return;
      last = word;
    }
    // This pause also bounds how long a raised stop flag goes unnoticed between sends.
    std::this_thread::sleep_for(kPadPass);
  }
}

}  // namespace

// Destroying a std::thread that is still joinable ends the program, so the join has to happen
// first.
PadThread::~PadThread() { stop(); }

void PadThread::stop() {
  flags_->stop.store(true);
  // A thread can't join itself, so a call from the loop's own thread only raises the flag. After a
  // join the thread is no longer joinable, which makes a second stop() harmless.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool PadThread::wait_ended(std::chrono::milliseconds limit) {
  std::unique_lock lock(flags_->ended_mutex);
  // The condition is tested before waiting, so a loop that ended earlier is reported at once.
  return flags_->ended_cv.wait_for(lock, limit, [&] { return flags_->ended.load(); });
}

core::CommandResult<std::shared_ptr<PadThread>> start_pad_thread(const emu::HostClient& host,
                                                                 std::shared_ptr<PlaySession> session) {
  // The constructor is private and open to this friend function, which std::make_shared is not.
  std::shared_ptr<PadThread> pad(new PadThread());
  try {
    // The thread holds its own client, session and flags and never points at the PadThread, so
    // those stay alive for as long as the loop uses them.
    pad->thread_ = std::thread([host, session = std::move(session), flags = pad->flags_] {
      pad_loop(host, *session, flags->stop);
      {
        // Set under the mutex so that a waiter between its test and its sleep can't miss the
        // notification.
        const std::lock_guard lock(flags->ended_mutex);
        flags->ended.store(true);
      }
      flags->ended_cv.notify_all();
    });
  } catch (const std::system_error& e) {
    return std::unexpected(core::CommandError{"INPROC_THREAD", e.what()});
  }
  // Linux allows 15 characters in a thread name; this one has 10.
  pthread_setname_np(pad->thread_.native_handle(), "tw-emu-pad");
  return pad;
}

}  // namespace tw::editor::commands
