#pragma once
// In-editor play: the managed state `InProc` and the gamepad commands
// inproc_pads and inproc_gamepad_report (inline) and inproc_gamepad_capture
// (asynchronous, waiting on the worker pool).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "editor/commands/play/play_session.hpp"
#include "editor/dispatch/command_table.hpp"
#include "editor/dispatch/glue.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-emu/gamepad.hpp"

namespace tw::editor::commands {

// The Play sound settings.
struct PlaySound {
  float volume = 0.8f;  // 0 to 1
  bool muted = false;
  bool operator==(const PlaySound&) const = default;
};

// The state behind the Play commands, one per editor.
class InProc : public std::enable_shared_from_this<InProc> {
 public:
  using PadSourceFactory = std::function<std::unique_ptr<emu::PadSource>()>;
  explicit InProc(PadSourceFactory pad_source = [] { return emu::sdl_pad_source(); })
      : pad_source_(std::move(pad_source)) {}

  // The gamepads, started on first use with the mapping of the settings.
  emu::Gamepads& gamepads();
  // The gamepads, started on first use, as the session shares them.
  std::shared_ptr<emu::Gamepads> shared_gamepads() {
    (void)gamepads();
    return gamepads_;
  }
  // The gamepads when they have been started; none before.
  std::shared_ptr<emu::Gamepads> started_gamepads();
  // Loaded once from the settings (volume clamped to 0..1), then kept here.
  PlaySound sound_state();
  void set_sound_state(PlaySound sound);
  // "audio lock": held by a volume change from reading the sound state to
  // the game's answer, so overlapping changes land one after the other.
  std::unique_lock<std::mutex> lock_audio_changes() { return std::unique_lock(audio_change_mutex_); }

  // The running game, or INPROC_NOT_RUNNING "Start the game on the Play
  // screen first."; the lock is held only for the copy.
  core::CommandResult<RunningSession> running_session();
  // The start and stop put the game in and take it out.
  void set_running(RunningSession running);
  std::optional<RunningSession> take_running();
  // Runs `change` on the running game (none when none runs) under "inproc
  // lock", which a change of host holds from its first check to its store.
  template <class F>
  auto change_running(F change) {
    const std::lock_guard lock(running_mutex_);
    return change(running_);
  }
  // Takes the game out unless its host still runs (a newer game's).
  std::optional<RunningSession> take_running_if_dead();
  // "start lock": held by a start from its first check to its end.
  std::unique_lock<std::mutex> lock_starts() { return std::unique_lock(start_mutex_); }
  // The open Play views, shared with the running session.
  const std::shared_ptr<PlayViews>& views() const { return views_; }
  // Tells the running game's host whether pictures are wanted (a view is
  // open), when that changed; a failed send is ignored.
  void update_picture_interval();
  // Removes the views on `owner`'s connection, then updates the interval.
  void remove_play_view(const shell::CallLink* owner);

  // Why the emulator program last stopped on its own; cleared by a start.
  std::optional<std::string> stopped();
  void set_stopped(std::optional<std::string> why);

 private:
  void load_sound();
  PadSourceFactory pad_source_;
  std::once_flag gamepads_once_;
  std::atomic<bool> gamepads_started_{false};
  std::shared_ptr<emu::Gamepads> gamepads_;
  std::mutex start_mutex_;    // "start lock"
  std::mutex running_mutex_;  // "inproc lock"
  std::optional<RunningSession> running_;
  std::mutex stopped_mutex_;  // "stopped lock"
  std::optional<std::string> stopped_;
  std::shared_ptr<PlayViews> views_ = std::make_shared<PlayViews>();
  std::once_flag sound_once_;
  std::mutex sound_mutex_;
  PlaySound sound_;
  std::mutex audio_change_mutex_;  // "audio lock"
};

struct PadInfoRecord {
  std::string key;
  std::string name;
  std::optional<std::string> system_name;
  std::optional<std::uint16_t> vendor;
  std::optional<std::uint16_t> product;
  std::string via;
  bool known_layout = false;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<PadInfoRecord>(
        "PadInfo", field("key", &PadInfoRecord::key), field("name", &PadInfoRecord::name),
        field("systemName", &PadInfoRecord::system_name, omit_none), field("vendor", &PadInfoRecord::vendor),
        field("product", &PadInfoRecord::product), field("via", &PadInfoRecord::via),
        field("knownLayout", &PadInfoRecord::known_layout));
  }
};

struct PadsReply {
  std::vector<PadInfoRecord> pads;
  std::uint16_t held = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<PadsReply>("Pads", field("pads", &PadsReply::pads), field("held", &PadsReply::held));
  }
};

PadInfoRecord pad_info_record(const emu::PadInfo& pad);

PadsReply inproc_pads(dispatch::CallContext& ctx, InProc& inproc);
std::string inproc_gamepad_report(dispatch::CallContext& ctx, InProc& inproc);
// The standard name of the first button pressed within min(timeoutMs, 15 s),
// or none.
std::optional<std::string> inproc_gamepad_capture(dispatch::CallContext& ctx, InProc& inproc,
                                                  std::uint64_t timeout_ms);

// Keeps `buttons` as the keyboard word and sends it with the gamepad word at
// once (no reply awaited). INPROC_NOT_RUNNING, INPROC_FAILED.
core::CommandResult<void> inproc_pad(dispatch::CallContext& ctx, InProc& inproc, std::uint16_t buttons);

// The pad word of a scripted press: each name one of the 14 buttons, ASCII
// case ignored; INPROC_BUTTON naming the first that is none. Empty: 0.
core::CommandResult<std::uint16_t> press_word(const std::vector<std::string>& buttons);
// The frames a press holds: 0 is 1, at most 600.
std::uint32_t press_frames(std::uint32_t frames);

// The host's picture now (30 s); INPROC_FAILED with the client's text.
core::CommandResult<protocol::reply::Picture> current_picture(const emu::HostClient& host);
// The picture as a 640 x 480 PNG; INPROC_NO_PICTURE "The game isn't showing a
// picture yet." before the game has drawn. Waits on the host, so on the pool.
core::CommandResult<dispatch::BinaryReply> inproc_screenshot(dispatch::CallContext& ctx, InProc& inproc);

// Opens a view on `on_frame` taking frames whose number is a multiple of
// `every` (none and 0: 1); its id. The view ends with its page's connection.
std::uint32_t inproc_view_open(dispatch::CallContext& ctx, InProc& inproc, shell::Channel on_frame,
                               std::optional<std::uint64_t> every);
void inproc_view_close(dispatch::CallContext& ctx, InProc& inproc, std::uint32_t view);
void inproc_ack(dispatch::CallContext& ctx, InProc& inproc, std::uint32_t view, std::uint64_t seq);

void register_inproc_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
