/*
 * Turns the state of the connected pads into one 16-bit pad word and hands single presses to a
 * waiting capture. A detached thread repeats one pass: read the source, merge sticks and buttons,
 * store the word, log connects and disconnects, then offer the lowest new press to the capture.
 * Other threads read the word or wait for a press, and doing either keeps the thread on its fast
 * poll. State shared with them has its own mutexes or is atomic, but the memory of the previous
 * pass has no lock, so passes must not overlap.
 */
#include "gamepad.hpp"

#include <pthread.h>

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <fmt/format.h>

namespace tw::emu {

namespace {

using std::chrono::milliseconds;

constexpr std::uint32_t kStickBits =
    (1u << kDpadUp) | (1u << kDpadDown) | (1u << kDpadLeft) | (1u << kDpadRight);
// A direction turns on above 0.5 and stays on until the stick is at 0.35 or below, so a stick held
// near the threshold doesn't flicker. At 0.4 a direction keeps whatever state it had.
constexpr float kStickOn = 0.5f;
constexpr float kStickHold = 0.35f;
// How long polling stays fast after the last request for input. It must stay above
// kCaptureWaitStep, the longest gap between two renewals by a waiting capture, or captures would
// fall back to the slow poll.
constexpr milliseconds kActiveFor{2000};
constexpr milliseconds kFastPoll{4};
constexpr milliseconds kSlowPoll{250};
constexpr milliseconds kCaptureWaitStep{500};

// The left stick as D-pad bits, with hysteresis against the previous bits.
std::uint32_t stick_to_dpad(float x, float y, std::uint32_t before) {
  const auto on = [&](StandardButton b, float v) {
    const bool was = (before & (1u << b)) != 0;
    return v > kStickOn || (was && v > kStickHold) ? 1u << b : 0u;
  };
  // Each axis is tested once per sign, and since both thresholds are above zero, opposite
  // directions can't be on together. A diagonal sets two bits.
  return on(kDpadUp, y) | on(kDpadDown, -y) | on(kDpadLeft, -x) | on(kDpadRight, x);
}

}  // namespace

PadMapping default_pad_mapping() {
  PadMapping m{};
  for (std::size_t i = 0; i < kPlayButtonCount; ++i) m[i] = kPlayButtons[i].standard;
  return m;
}

std::optional<std::uint8_t> parse_button_name(std::string_view name) {
  for (std::size_t i = 0; i < kStandardButtonCount; ++i) {
    if (kStandardButtonNames[i] == name) return static_cast<std::uint8_t>(i);
  }
  return std::nullopt;
}

PadMapping pad_mapping_from_settings(const std::map<std::string, std::string>& gamepad) {
  PadMapping m = default_pad_mapping();
  for (std::size_t i = 0; i < kPlayButtonCount; ++i) {
    const auto found = gamepad.find(std::string(kPlayButtons[i].name));
    if (found == gamepad.end()) continue;
    if (auto standard = parse_button_name(found->second)) m[i] = *standard;
  }
  return m;
}

std::vector<std::pair<std::string_view, std::string_view>> mapping_pairs(const PadMapping& mapping) {
  std::vector<std::pair<std::string_view, std::string_view>> pairs;
  for (std::size_t i = 0; i < kPlayButtonCount; ++i) {
    // Mapping entries must be below kStandardButtonCount; at() throws std::out_of_range for a
    // larger one.
    pairs.emplace_back(kPlayButtons[i].name, kStandardButtonNames.at(mapping[i]));
  }
  return pairs;
}

std::uint16_t pad_word_of(std::uint32_t standard_set, const PadMapping& mapping) {
  std::uint16_t word = 0;
  for (std::size_t i = 0; i < kPlayButtonCount; ++i) {
    // Going by PlayStation button lets one standard button drive several, and a standard button
    // that no entry names has no effect. With the default mapping the set 0x401 (south and dpadUp)
    // gives 0x4000 | 0x0010 = 0x4010.
    if ((standard_set >> mapping[i]) & 1u) word |= kPlayButtons[i].bit;
  }
  return word;
}

std::string usb_ids_text(const PadInfo& pad) {
  if (!pad.vendor || !pad.product) return "no USB ids";
  return fmt::format("{:04x}:{:04x}", *pad.vendor, *pad.product);
}

std::string pad_line(const PadInfo& pad) {
  std::string line = pad.name;
  if (pad.system_name) line += " (system: " + *pad.system_name + ")";
  line += " · " + usb_ids_text(pad) + " · " + pad.via + " · " + (pad.known_layout ? "known" : "guessed") + " layout";
  return line;
}

// One waiting capture: the thread puts a button in, or a newer capture closes it.
struct Gamepads::Capture {
  std::mutex mutex;
  std::condition_variable changed;
  // Stays empty when a newer capture closes this one, which is how the waiter tells that from a
  // press.
  std::optional<std::uint8_t> button;
  bool closed = false;

  // Both fields change under one lock, so a waiter that sees closed also sees the final button.
  void finish(std::optional<std::uint8_t> b) {
    {
      const std::lock_guard lock(mutex);
      button = b;
      closed = true;
    }
    changed.notify_all();
  }
};

// The fast-poll window starts out already over, so polling is slow until somebody asks for input.
// started_ is declared before active_until_, which is set from it.
Gamepads::Gamepads(PadMapping mapping, std::unique_ptr<PadSource> source)
    : source_(std::move(source)), started_(Clock::now()), mapping_(mapping), active_until_(started_) {}

std::shared_ptr<Gamepads> Gamepads::start(PadMapping mapping, std::unique_ptr<PadSource> source) {
  auto pads = std::make_shared<Gamepads>(mapping, std::move(source));
  try {
    // The thread holds its own shared_ptr and its loop has no exit, so the object stays alive even
    // after the callers let go of theirs.
    std::thread thread([pads] {
      for (;;) {
        const auto now = Clock::now();
        pads->poll_once(now);
        std::this_thread::sleep_for(pads->polling_fast(now) ? kFastPoll : kSlowPoll);
      }
    });
    pthread_setname_np(thread.native_handle(), "tw-gamepads");
    thread.detach();
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "spawn the gamepad thread: %s\n", e.what());
    std::abort();
  }
  return pads;
}

void Gamepads::poll_once(Clock::time_point now) {
  std::vector<PadState> states = source_->poll();

  // Sticks and buttons, merged over all pads.
  std::uint32_t merged = 0;
  // Built anew on each pass, so a pad that has left loses its stick memory.
  std::unordered_map<std::string, std::uint32_t> sticks;
  for (const auto& pad : states) {
    const auto before = stick_bits_.find(pad.info.key);
    const std::uint32_t bits = stick_to_dpad(pad.x, pad.y, before == stick_bits_.end() ? 0 : before->second);
    sticks[pad.info.key] = bits;
    merged |= pad.buttons | bits;
  }
  stick_bits_ = std::move(sticks);
  {
    PadMapping mapping;
    {
      const std::lock_guard lock(mapping_mutex_);
      mapping = mapping_;
    }
    word_.store(pad_word_of(merged, mapping));
  }

  // Connects and disconnects.
  std::vector<PadInfo> infos;
  infos.reserve(states.size());
  for (const auto& pad : states) infos.push_back(pad.info);
  {
    const std::lock_guard lock(pads_mutex_);
    // The comparison covers order and every field. A reordered list or a changed name gets here
    // too; it logs nothing, as the keys still match, but pads_ is refreshed.
    if (infos != pads_) {
      const auto ms = static_cast<std::uint64_t>(std::chrono::duration_cast<milliseconds>(now - started_).count());
      const auto has = [](const std::vector<PadInfo>& list, const std::string& key) {
        for (const auto& p : list) {
          if (p.key == key) return true;
        }
        return false;
      };
      // Taken while pads_mutex_ is held, so code that needs both must lock them in this order.
      const std::lock_guard log_lock(log_mutex_);
      const auto note = [&](const PadInfo& pad, bool connected) {
        std::fprintf(stderr, "[tw-gamepads] %s %s (%s, %s)\n", connected ? "connected" : "disconnected",
                     pad.name.c_str(), usb_ids_text(pad).c_str(), pad.via.c_str());
        if (log_.size() >= kPadLogSize) log_.pop_front();
        log_.push_back(PadEvent{pad, ms, connected});
      };
      for (const auto& old : pads_) {
        if (!has(infos, old.key)) note(old, false);
      }
      for (const auto& pad : infos) {
        if (!has(pads_, pad.key)) note(pad, true);
      }
      // Must follow both loops, which compare against the old list.
      pads_ = infos;
    }
  }

  // The capture candidate: the first pad's lowest new press, unless a later
  // known-layout pad has one and the first's layout is guessed.
  std::optional<std::pair<std::uint8_t, bool>> candidate;
  std::unordered_map<std::string, std::uint32_t> buttons;
  for (const auto& pad : states) {
    buttons[pad.info.key] = pad.buttons;
    const auto before = previous_buttons_.find(pad.info.key);
    // A pad seen for the first time has nothing to compare with, so buttons already held when it
    // connects are not presses.
    if (before == previous_buttons_.end()) continue;
    // Stick directions are left out, so pushing the stick can't answer a capture. If buttons go
    // from 0b001 to 0b111, the new ones are 0b110 and the index is 1.
    const std::uint32_t pressed = pad.buttons & ~before->second;
    if (pressed == 0) continue;
    const auto index = static_cast<std::uint8_t>(std::countr_zero(pressed));
    if (!candidate || (!candidate->second && pad.info.known_layout)) candidate = {index, pad.info.known_layout};
  }
  // Updated on every pass, with or without a capture, so a button held since before the capture
  // began doesn't answer it.
  previous_buttons_ = std::move(buttons);
  deliver(candidate, now);
  note_change();
}

void Gamepads::note_change() {
  {
    // wait_until reads the counter before it tests its predicate, so a change between the test and
    // the wait is not missed.
    const std::lock_guard lock(change_mutex_);
    ++changes_;
  }
  change_cv_.notify_all();
}


// A known-layout press is sent at once. A guessed one waits in pending_: if it comes at 0 ms and a
// known one at 10 ms, the known index is sent; otherwise the guessed one goes out on the first
// pass at 40 ms or later, even if released by then. Further guessed presses don't restart the
// delay.
void Gamepads::deliver(std::optional<std::pair<std::uint8_t, bool>> candidate, Clock::time_point now) {
  const std::lock_guard lock(capture_mutex_);
  if (!capture_) {
    pending_.reset();
    return;
  }
  std::optional<std::uint8_t> send;
  if (candidate && candidate->second) {
    send = candidate->first;
  } else {
    if (candidate && !pending_) pending_ = {candidate->first, now};
    if (pending_ && now - pending_->second >= kGuessedLayoutDelay) send = pending_->first;
  }
  if (!send) return;
  pending_.reset();
  capture_->finish(send);
  capture_.reset();
}

// Returns the word of the last finished pass, so the first read after a pause can be about 250 ms
// old.
std::uint16_t Gamepads::current_pad_word() {
  keep_pads_active();
  return word_.load();
}

void Gamepads::keep_pads_active() {
  const std::lock_guard lock(active_mutex_);
  active_until_ = Clock::now() + kActiveFor;
}

bool Gamepads::polling_fast(Clock::time_point now) {
  const std::lock_guard lock(active_mutex_);
  return now < active_until_;
}

std::vector<PadInfo> Gamepads::connected_pads() {
  const std::lock_guard lock(pads_mutex_);
  return pads_;
}

std::vector<PadEvent> Gamepads::pad_events() {
  const std::lock_guard lock(log_mutex_);
  return {log_.begin(), log_.end()};
}

PadMapping Gamepads::current_mapping() {
  const std::lock_guard lock(mapping_mutex_);
  return mapping_;
}

void Gamepads::set_mapping(const PadMapping& mapping) {
  const std::lock_guard lock(mapping_mutex_);
  mapping_ = mapping;
}

std::optional<std::uint8_t> Gamepads::wait_for_press(std::chrono::milliseconds timeout) {
  timeout = std::min(timeout, std::chrono::duration_cast<milliseconds>(kCaptureLimit));
  auto mine = std::make_shared<Capture>();
  {
    const std::lock_guard lock(capture_mutex_);
    // Ends the older wait now, with no button, instead of leaving it to run to its timeout.
    if (capture_) capture_->finish(std::nullopt);
    capture_ = mine;
    ++captures_started_;
  }
  note_change();
  const auto deadline = Clock::now() + timeout;
  std::optional<std::uint8_t> got;
  for (;;) {
    keep_pads_active();
    std::unique_lock lock(mine->mutex);
    const auto left = deadline - Clock::now();
    const auto step = std::min<Clock::duration>(left, kCaptureWaitStep);
    if (mine->changed.wait_for(lock, step, [&] { return mine->closed; })) {
      got = mine->button;
      break;
    }
    if (Clock::now() >= deadline) break;
  }
  // Leaving the loop has released the capture's own mutex. Holding it here would reverse the lock
  // order of deliver and could deadlock. The comparison keeps a newer capture in place.
  const std::lock_guard lock(capture_mutex_);
  if (capture_ == mine) capture_.reset();
  return got;
}

bool Gamepads::capture_waiting() {
  const std::lock_guard lock(capture_mutex_);
  return capture_ != nullptr;
}

std::uint64_t Gamepads::captures_started() {
  const std::lock_guard lock(capture_mutex_);
  return captures_started_;
}

std::string Gamepads::gamepad_report() {
  // The two lists are copied under separate locks, so a pad that connects in between can be in the
  // log but not in the list.
  const auto pads = connected_pads();
  const auto events = pad_events();
  std::string text = fmt::format("Gamepads connected: {}\n", pads.size());
  for (const auto& pad : pads) text += "  " + pad_line(pad) + "\n";
  text += fmt::format("Connects and disconnects (last {}):\n", events.size());
  if (events.empty()) text += "  none since Tarnwick started\n";
  for (const auto& e : events) {
    text += fmt::format("  {:>8.1f} s  {:<12}  {}\n", static_cast<double>(e.ms) / 1000.0,
                        e.connected ? "connected" : "disconnected", pad_line(e.pad));
  }
  return text;
}

}  // namespace tw::emu
