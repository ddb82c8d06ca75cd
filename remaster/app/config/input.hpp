#pragma once
// The player's controls: keyboard keys (by physical key) and gamepads onto
// the 16-bit PlayStation pad word, and the `--keys` text that moves buttons
// to other keys. Keys are kept as the window library's scancodes, which all
// fit in one byte for the 97 names a binding may use.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "tw-emu/gamepad.hpp"

namespace tw::remaster {

using KeyCode = std::uint8_t;

struct KeyName {
  std::string_view name;
  KeyCode code;
};
// The physical-key names a binding may use (F3 is the window's own key).
extern const std::array<KeyName, 97> kKeyNames;
std::optional<KeyCode> key_by_name(std::string_view name);

// Key code -> the OR of the pad bits it drives.
using KeyBindings = std::map<KeyCode, std::uint16_t>;

// The default keys with every button=Code pair of the text applied; the
// first refusal's message otherwise.
std::expected<KeyBindings, std::string> parse_key_bindings(std::string_view text);

// The pad bits of one gamepad's standard buttons and left stick (y grows
// upwards; the stick counts beyond ±0.5, strictly).
std::uint16_t gamepad_bits(const emu::PadState& pad);

class InputState {
 public:
  // `pads` may be none (host mode, or no gamepad library).
  InputState(std::optional<KeyBindings> bindings, std::unique_ptr<emu::PadSource> pads);

  // The bits bound to a key; 0 when unbound (the window's own keys then act).
  std::uint16_t key_bits(KeyCode key) const;
  void press(KeyCode key) { held_.insert(key); }
  void release(KeyCode key) { held_.erase(key); }
  void release_all() { held_.clear(); }
  // Held keys and every connected gamepad, added up.
  std::uint16_t compute_pad_word();

 private:
  std::optional<KeyBindings> bindings_;
  std::unique_ptr<emu::PadSource> pads_;
  std::set<KeyCode> held_;
};

}  // namespace tw::remaster
