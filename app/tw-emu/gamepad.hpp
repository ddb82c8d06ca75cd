#pragma once
// Gamepads for in-editor play. One background thread "tw-gamepads" reads
// every connected pad from a `PadSource`, turns its buttons and left stick
// into 17 standard buttons, merges all pads, and maps the result through a
// `PadMapping` onto the 16-bit PlayStation pad word. The same thread keeps the
// list of connected pads, a log of the last 64 connects and disconnects, and
// hands the next pressed button to a waiting capture.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tw::emu {

inline constexpr std::size_t kStandardButtonCount = 17;
inline constexpr std::array<std::string_view, kStandardButtonCount> kStandardButtonNames = {
    "south",     "east",      "west",     "north",    "leftShoulder", "rightShoulder",
    "leftTrigger", "rightTrigger", "leftStick", "rightStick", "dpadUp",  "dpadDown",
    "dpadLeft",  "dpadRight", "start",    "select",   "home"};
enum StandardButton : std::uint8_t { kDpadUp = 10, kDpadDown = 11, kDpadLeft = 12, kDpadRight = 13 };

// The PlayStation pad's buttons, in the order every list of them keeps. The
// Play page holds the same table; both are tested against
// app/ui/testdata/pad_buttons.json.
struct PlayButton {
  std::string_view name;
  std::uint16_t bit;
  std::uint8_t standard;  // the default standard button
  std::string_view key;   // the default key code (a keyboard event's `code`)
};
inline constexpr std::size_t kPlayButtonCount = 14;
inline constexpr std::array<PlayButton, kPlayButtonCount> kPlayButtons = {{
    {"up", 0x0010, 10, "ArrowUp"},
    {"down", 0x0040, 11, "ArrowDown"},
    {"left", 0x0080, 12, "ArrowLeft"},
    {"right", 0x0020, 13, "ArrowRight"},
    {"cross", 0x4000, 0, "KeyX"},
    {"circle", 0x2000, 1, "KeyC"},
    {"square", 0x8000, 2, "KeyZ"},
    {"triangle", 0x1000, 3, "KeyS"},
    {"l1", 0x0400, 4, "KeyQ"},
    {"r1", 0x0800, 5, "KeyW"},
    {"l2", 0x0100, 6, "Digit1"},
    {"r2", 0x0200, 7, "Digit2"},
    {"start", 0x0008, 14, "Enter"},
    {"select", 0x0001, 15, "Backspace"},
}};

// One standard-button index per PlayStation button, in `kPlayButtons` order.
using PadMapping = std::array<std::uint8_t, kPlayButtonCount>;

PadMapping default_pad_mapping();
// One of the 17 standard names, exact and case-sensitive.
std::optional<std::uint8_t> parse_button_name(std::string_view name);
// The defaults, with each entry naming a PlayStation button and a standard
// button replacing that button's default; other entries change nothing.
PadMapping pad_mapping_from_settings(const std::map<std::string, std::string>& gamepad);
// (PlayStation name, standard name), in table order.
std::vector<std::pair<std::string_view, std::string_view>> mapping_pairs(const PadMapping& mapping);
// The pad word of a set of standard buttons (bit i for index i).
std::uint16_t pad_word_of(std::uint32_t standard_set, const PadMapping& mapping);

struct PadInfo {
  std::string key;  // "sdl:" and the library's id, while the pad stays connected
  std::string name;
  std::optional<std::string> system_name;  // only when it differs from `name`
  std::optional<std::uint16_t> vendor;
  std::optional<std::uint16_t> product;
  std::string via;  // "XInput" or "HID"
  bool known_layout = false;
  bool operator==(const PadInfo&) const = default;
};

struct PadState {
  PadInfo info;
  float x = 0;  // left stick, −1..1
  float y = 0;  // positive up
  std::uint32_t buttons = 0;  // standard buttons, before the stick rule
};

struct PadEvent {
  PadInfo pad;
  std::uint64_t ms = 0;  // since the gamepad thread started
  bool connected = false;
};

// The platform's gamepad input: every connected pad, in the library's order.
class PadSource {
 public:
  virtual ~PadSource() = default;
  virtual std::vector<PadState> poll() = 0;
};

// SDL2's game controllers; a library that can't start gives no pads. With
// `own_event_queue` each poll pumps and empties SDL's event queue; a thread
// with a window pumps its own queue and passes false.
std::unique_ptr<PadSource> sdl_pad_source(bool own_event_queue = true);

// Pads set by a test.
class FakePadSource final : public PadSource {
 public:
  struct Shared {
    std::mutex mutex;
    std::vector<PadState> pads;
  };
  FakePadSource() : shared_(std::make_shared<Shared>()) {}
  std::shared_ptr<Shared> handle() const { return shared_; }
  std::vector<PadState> poll() override {
    const std::lock_guard lock(shared_->mutex);
    return shared_->pads;
  }

 private:
  std::shared_ptr<Shared> shared_;
};

inline constexpr std::size_t kPadLogSize = 64;
inline constexpr std::chrono::milliseconds kGuessedLayoutDelay{40};
inline constexpr std::chrono::milliseconds kCaptureLimit{15'000};

class Gamepads {
 public:
  using Clock = std::chrono::steady_clock;

  // The state without a thread: `poll_once` drives it (tests do).
  Gamepads(PadMapping mapping, std::unique_ptr<PadSource> source);
  // The state with its detached thread "tw-gamepads"; lives for the process.
  static std::shared_ptr<Gamepads> start(PadMapping mapping, std::unique_ptr<PadSource> source);

  // One pass of the thread: read the pads, store the word, log connects and
  // disconnects, and serve a waiting capture.
  void poll_once(Clock::time_point now);

  std::uint16_t current_pad_word();
  void keep_pads_active();
  bool polling_fast(Clock::time_point now);
  std::vector<PadInfo> connected_pads();
  std::vector<PadEvent> pad_events();
  PadMapping current_mapping();
  void set_mapping(const PadMapping& mapping);
  // The next newly pressed standard button, or none after `timeout` (at most
  // 15 s) or when a newer capture starts.
  std::optional<std::uint8_t> wait_for_press(std::chrono::milliseconds timeout);
  std::string gamepad_report();
  // Whether a capture waits for a press; how many captures have started.
  bool capture_waiting();
  std::uint64_t captures_started();

  // The change counter: raised after every pass and every capture start.
  void note_change();
  // Whether `pred` held, checked now and after each change until `limit`.
  template <class Pred>
  bool wait_until(Pred pred, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
      std::uint64_t seen = 0;
      {
        const std::lock_guard lock(change_mutex_);
        seen = changes_;
      }
      if (pred()) return true;
      std::unique_lock lock(change_mutex_);
      if (!change_cv_.wait_until(lock, deadline, [&] { return changes_ != seen; })) return pred();
    }
  }

 private:
  struct Capture;
  void deliver(std::optional<std::pair<std::uint8_t, bool>> candidate, Clock::time_point now);

  std::unique_ptr<PadSource> source_;
  Clock::time_point started_;
  std::mutex pads_mutex_;
  std::vector<PadInfo> pads_;
  std::mutex mapping_mutex_;
  PadMapping mapping_;
  std::mutex log_mutex_;
  std::deque<PadEvent> log_;
  std::mutex capture_mutex_;
  std::shared_ptr<Capture> capture_;
  std::uint64_t captures_started_ = 0;
  std::optional<std::pair<std::uint8_t, Clock::time_point>> pending_;
  std::mutex active_mutex_;
  Clock::time_point active_until_;
  std::atomic<std::uint16_t> word_{0};
  std::mutex change_mutex_;
  std::condition_variable change_cv_;
  std::uint64_t changes_ = 0;
  // The thread's own memories of the previous poll, by key.
  std::unordered_map<std::string, std::uint32_t> stick_bits_;
  std::unordered_map<std::string, std::uint32_t> previous_buttons_;
};

// "(" ids ", " via ")" parts of a pad as the log and the report write them.
std::string usb_ids_text(const PadInfo& pad);
std::string pad_line(const PadInfo& pad);

}  // namespace tw::emu
