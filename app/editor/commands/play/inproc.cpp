/*
 * Holds the state the play commands share about the game running in its host process and serves
 * the small commands around it: gamepad input, screenshots and live picture views. The running
 * session, the sound and the stop reason sit behind separate mutexes, and readers get copies, so
 * no lock is held while the host is called. A command first asks for the running session, which
 * fails with INPROC_NOT_RUNNING when there is none, then talks to the host through its copy.
 * Gamepads and sound settings load on first use. The registration at the end also pulls in the
 * commands of the other play modules.
 */
#include "editor/commands/play/inproc.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "editor/commands/play/play_picture.hpp"
#include "editor/commands/play/play_input.hpp"
#include "editor/commands/play/play_start.hpp"
#include "editor/commands/play/play_status.hpp"
#include "editor/commands/play/boot.hpp"
#include "editor/commands/play/flags.hpp"
#include "editor/commands/play/remaster.hpp"
#include "editor/commands/play/run_page.hpp"
#include "editor/commands/play/slots.hpp"
#include "editor/commands/play/sync.hpp"
#include "editor/commands/play/warp.hpp"
#include "editor/commands/play/house_walk.hpp"
#include "editor/dispatch/glue.hpp"
#include "editor/settings/settings.hpp"
#include "editor/shell/app_info.hpp"
#include "tw-core/text/ascii.hpp"

namespace tw::editor::commands {

namespace {

#if defined(__x86_64__)
constexpr std::string_view kArch = "x86_64";
#elif defined(__aarch64__)
constexpr std::string_view kArch = "aarch64";
#else
// A build for any other processor still compiles, and its gamepad report shows this word.
constexpr std::string_view kArch = "unknown";
#endif

}  // namespace

// The first call loads the settings and starts the gamepads; call_once makes callers that arrive
// meanwhile wait for it, so the pointer is set by the time it is dereferenced.
emu::Gamepads& InProc::gamepads() {
  std::call_once(gamepads_once_, [this] {
    const settings::Settings loaded = settings::load_settings();
    gamepads_ = emu::Gamepads::start(emu::pad_mapping_from_settings(loaded.inproc.gamepad), pad_source_());
    // Set only after gamepads_ is assigned, because started_gamepads() reads the pointer without
    // call_once once it sees this flag.
    gamepads_started_.store(true);
  });
  return *gamepads_;
}

// Unlike gamepads(), this never starts anything: it gives null until a first gamepads() call has
// finished.
std::shared_ptr<emu::Gamepads> InProc::started_gamepads() {
  if (!gamepads_started_.load()) return nullptr;
  return gamepads_;
}

// Takes sound_mutex_ itself, so callers must run it before they lock.
void InProc::load_sound() {
  std::call_once(sound_once_, [this] {
    const settings::Settings loaded = settings::load_settings();
    // std::clamp passes NaN through, so a volume that isn't finite is caught first and becomes
    // 0.8; a stored 1.7 becomes 1.0.
    const float volume = std::isfinite(loaded.inproc.volume) ? std::clamp(loaded.inproc.volume, 0.0f, 1.0f) : 0.8f;
    const std::lock_guard lock(sound_mutex_);
    sound_ = PlaySound{volume, loaded.inproc.muted};
  });
}

PlaySound InProc::sound_state() {
  load_sound();
  const std::lock_guard lock(sound_mutex_);
  return sound_;
}

void InProc::set_sound_state(PlaySound sound) {
  // The saved settings must be loaded before the new value is stored; otherwise the first later
  // sound_state() would load them over it.
  load_sound();
  const std::lock_guard lock(sound_mutex_);
  sound_ = sound;
}

core::CommandResult<RunningSession> InProc::running_session() {
  const std::lock_guard lock(running_mutex_);
  if (!running_) {
    return std::unexpected(core::CommandError{"INPROC_NOT_RUNNING", "Start the game on the Play screen first."});
  }
  return *running_;
}

void InProc::set_running(RunningSession running) {
  const std::lock_guard lock(running_mutex_);
  running_ = std::move(running);
}

std::optional<RunningSession> InProc::take_running() {
  const std::lock_guard lock(running_mutex_);
  // std::exchange empties the slot under the lock, so of two callers only one gets the session.
  // Moving out of the optional alone would leave it engaged with a moved-from session.
  return std::exchange(running_, std::nullopt);
}

// To be called after each change to the set of views: the wanted interval is 1 with a view open
// and 0 with none. Without a running game it does nothing.
void InProc::update_picture_interval() {
  const std::uint32_t wanted = views_->count() > 0 ? 1 : 0;
  auto running = running_session();
  if (!running) return;
  // The host is told only when the value changes: a first view sends 1, a second finds 1 already
  // stored and sends nothing, and closing the last sends 0.
  if (running->session->picture_every.exchange(wanted) != wanted) {
    (void)running->host.send_request(protocol::request::SetPictureInterval{wanted});
  }
}

void InProc::remove_play_view(const shell::CallLink* owner) {
  views_->remove_owner(owner);
  update_picture_interval();
}

// The check and the removal share one lock, so a live session stored in between can't be taken by
// mistake. An empty result means either that the game still runs or that there was none.
std::optional<RunningSession> InProc::take_running_if_dead() {
  const std::lock_guard lock(running_mutex_);
  if (running_ && running_->host.is_running()) return std::nullopt;
  return std::exchange(running_, std::nullopt);
}

std::optional<std::string> InProc::stopped() {
  const std::lock_guard lock(stopped_mutex_);
  return stopped_;
}

void InProc::set_stopped(std::optional<std::string> why) {
  const std::lock_guard lock(stopped_mutex_);
  stopped_ = std::move(why);
}

PadInfoRecord pad_info_record(const emu::PadInfo& pad) {
  // Filled by position, so the order here must follow the fields of PadInfoRecord.
  return PadInfoRecord{pad.key, pad.name, pad.system_name, pad.vendor, pad.product, pad.via, pad.known_layout};
}

PadsReply inproc_pads(dispatch::CallContext&, InProc& inproc) {
  emu::Gamepads& pads = inproc.gamepads();
  PadsReply reply;
  for (const auto& pad : pads.connected_pads()) reply.pads.push_back(pad_info_record(pad));
  reply.held = pads.current_pad_word();
  return reply;
}

std::string inproc_gamepad_report(dispatch::CallContext&, InProc& inproc) {
  return std::string(kProductName) + " " + std::string(kVersion) + " on linux " + std::string(kArch) + "\n" +
         inproc.gamepads().gamepad_report();
}

std::optional<std::string> inproc_gamepad_capture(dispatch::CallContext&, InProc& inproc, std::uint64_t timeout_ms) {
  // The cap is applied while the number is still unsigned: a huge timeout turned into signed
  // milliseconds first could come out negative and win the minimum.
  const auto limit = std::chrono::milliseconds(
      std::min<std::uint64_t>(timeout_ms, static_cast<std::uint64_t>(emu::kCaptureLimit.count())));
  const auto pressed = inproc.gamepads().wait_for_press(limit);
  if (!pressed) return std::nullopt;
  return std::string(emu::kStandardButtonNames.at(*pressed));
}

core::CommandResult<void> inproc_pad(dispatch::CallContext&, InProc& inproc, std::uint16_t buttons) {
  auto running = inproc.running_session();
  if (!running) return std::unexpected(std::move(running.error()));
  // The keys are kept apart from the gamepad's buttons and the two are joined only for sending:
  // keys 0x0010 with a pad holding 0x0040 send 0x0050. Releasing a key thus doesn't release the
  // same button held on the pad.
  running->session->pad_keys = buttons;
  const auto word = static_cast<std::uint16_t>(buttons | inproc.gamepads().current_pad_word());
  auto sent = running->host.send_request(protocol::request::SetPad{word});
  if (!sent) return std::unexpected(core::CommandError{"INPROC_FAILED", std::move(sent.error())});
  return {};
}

// ORs the bits of the named buttons, ignoring ASCII case. A repeated name changes nothing, an
// empty list gives 0, and one unknown name refuses the whole list.
core::CommandResult<std::uint16_t> press_word(const std::vector<std::string>& buttons) {
  std::uint16_t word = 0;
  for (const auto& name : buttons) {
    const auto* found = std::ranges::find_if(
        emu::kPlayButtons, [&](const emu::PlayButton& b) { return core::text::equal_ignoring_ascii_case(b.name, name); });
    if (found == emu::kPlayButtons.end()) {
      std::string quoted;
      for (const char c : name) {
        // Quotes and backslashes are escaped because the name stands between quotes in the
        // message.
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
      }
      std::string names;
      for (const auto& b : emu::kPlayButtons) names += (names.empty() ? "" : ", ") + std::string(b.name);
      return std::unexpected(core::CommandError{"INPROC_BUTTON", "No PS1 button \"" + quoted + "\": use " + names + "."});
    }
    word |= found->bit;
  }
  return word;
}

// Keeps a press between 1 and 600 frames: 0 becomes 1 and 1000 becomes 600.
std::uint32_t press_frames(std::uint32_t frames) { return std::clamp<std::uint32_t>(frames, 1, 600); }

core::CommandResult<protocol::reply::Picture> current_picture(const emu::HostClient& host) {
  auto got = host.call(protocol::request::GetPicture{}, emu::kCallLimit);
  if (!got) return std::unexpected(core::CommandError{"INPROC_FAILED", std::move(got.error())});
  // The host may answer with another kind of reply; get_if then gives null and the call fails with
  // INPROC_FAILED.
  auto* picture = std::get_if<protocol::reply::Picture>(&got->value);
  if (picture == nullptr) return std::unexpected(core::CommandError{"INPROC_FAILED", emu::unexpected_answer(*got)});
  return std::move(*picture);
}

core::CommandResult<dispatch::BinaryReply> inproc_screenshot(dispatch::CallContext&, InProc& inproc) {
  auto running = inproc.running_session();
  if (!running) return std::unexpected(std::move(running.error()));
  auto picture = current_picture(running->host);
  if (!picture) return std::unexpected(std::move(picture.error()));
  auto png = picture_png(*picture, 640, 480);
  if (!png) return std::unexpected(core::CommandError{"INPROC_NO_PICTURE", "The game isn't showing a picture yet."});
  return dispatch::BinaryReply{std::move(*png)};
}

std::uint32_t inproc_view_open(dispatch::CallContext&, InProc& inproc, shell::Channel on_frame,
                               std::optional<std::uint64_t> every) {
  // Fetched before on_frame is moved into the views, since the channel can't be relied on
  // afterwards.
  const std::shared_ptr<shell::CallLink> link = on_frame.link();
  const std::uint32_t id = inproc.views()->open(std::move(on_frame), every.value_or(1));
  if (link && !inproc.views()->watch(link->connection())) {
    // The weak pointer keeps a connection's close handler from prolonging the life of InProc; if
    // that is gone by then, nothing is left to remove.
    link->when_closed([weak = inproc.weak_from_this(), owner = link->connection()] {
      if (auto alive = weak.lock()) alive->remove_play_view(owner);
    });
  }
  // Runs after the view is added, so the count already includes it and a first view turns the
  // pictures on.
  inproc.update_picture_interval();
  return id;
}

void inproc_view_close(dispatch::CallContext&, InProc& inproc, std::uint32_t view) {
  inproc.views()->close(view);
  inproc.update_picture_interval();
}

void inproc_ack(dispatch::CallContext&, InProc& inproc, std::uint32_t view, std::uint64_t seq) {
  inproc.views()->ack(view, seq);
}

void register_inproc_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  constexpr auto inproc = dispatch::state<InProc>("inproc");
  table.add_inline("inproc_pads", &inproc_pads, inproc);
  table.add_inline("inproc_gamepad_report", &inproc_gamepad_report, inproc);
  table.add_inline("inproc_pad", &inproc_pad, inproc, arg<std::uint16_t>("buttons"));
  // The capture waits for a press and the screenshot for the host's answer, so both are registered
  // async.
  table.add_async("inproc_gamepad_capture", &inproc_gamepad_capture, inproc, arg<std::uint64_t>("timeoutMs"));
  table.add_async("inproc_screenshot", &inproc_screenshot, inproc);
  table.add_async("inproc_status", &inproc_status, inproc);
  register_play_start_commands(table);
  register_play_input_commands(table);
  register_warp_commands(table);
  register_slot_commands(table);
  register_boot_commands(table);
  register_sync_commands(table);
  register_flag_commands(table);
  register_run_page_commands(table);
  register_house_walk_commands(table);
  register_remaster_commands(table);
  table.add_inline("inproc_view_open", &inproc_view_open, inproc, dispatch::channel("onFrame"),
                   arg<std::optional<std::uint64_t>>("every"));
  table.add_inline("inproc_view_close", &inproc_view_close, inproc, arg<std::uint32_t>("view"));
  table.add_inline("inproc_ack", &inproc_ack, inproc, arg<std::uint32_t>("view"), arg<std::uint64_t>("seq"));
}

}  // namespace tw::editor::commands
