/*
 * Turns keys and gamepads into one 16-bit pad word. Binding text is parsed into a key for each
 * button and then inverted into a table from key to button bits, which InputState looks up for the
 * keys held. The word is the OR of those bits and the bits of each polled gamepad, so any source
 * can press a button. Key names are resolved through kKeyNames, for the default keys as well as
 * the user's text.
 */
#include "app/config/input.hpp"

#include <SDL.h>
#include <fmt/format.h>

#include <algorithm>
#include <ranges>

#include "tw-core/disc/utf8.hpp"

namespace tw::remaster {

// F3 has no row, so it can't be bound by name and stays the window's stats key. The array size
// must equal the number of rows: one too small doesn't compile, one too large leaves blank rows at
// the end.
const std::array<KeyName, 97> kKeyNames = {{
    {"KeyA", SDL_SCANCODE_A}, {"KeyB", SDL_SCANCODE_B}, {"KeyC", SDL_SCANCODE_C}, {"KeyD", SDL_SCANCODE_D},
    {"KeyE", SDL_SCANCODE_E}, {"KeyF", SDL_SCANCODE_F}, {"KeyG", SDL_SCANCODE_G}, {"KeyH", SDL_SCANCODE_H},
    {"KeyI", SDL_SCANCODE_I}, {"KeyJ", SDL_SCANCODE_J}, {"KeyK", SDL_SCANCODE_K}, {"KeyL", SDL_SCANCODE_L},
    {"KeyM", SDL_SCANCODE_M}, {"KeyN", SDL_SCANCODE_N}, {"KeyO", SDL_SCANCODE_O}, {"KeyP", SDL_SCANCODE_P},
    {"KeyQ", SDL_SCANCODE_Q}, {"KeyR", SDL_SCANCODE_R}, {"KeyS", SDL_SCANCODE_S}, {"KeyT", SDL_SCANCODE_T},
    {"KeyU", SDL_SCANCODE_U}, {"KeyV", SDL_SCANCODE_V}, {"KeyW", SDL_SCANCODE_W}, {"KeyX", SDL_SCANCODE_X},
    {"KeyY", SDL_SCANCODE_Y}, {"KeyZ", SDL_SCANCODE_Z},
    {"Digit0", SDL_SCANCODE_0}, {"Digit1", SDL_SCANCODE_1}, {"Digit2", SDL_SCANCODE_2}, {"Digit3", SDL_SCANCODE_3},
    {"Digit4", SDL_SCANCODE_4}, {"Digit5", SDL_SCANCODE_5}, {"Digit6", SDL_SCANCODE_6}, {"Digit7", SDL_SCANCODE_7},
    {"Digit8", SDL_SCANCODE_8}, {"Digit9", SDL_SCANCODE_9},
    {"Numpad0", SDL_SCANCODE_KP_0}, {"Numpad1", SDL_SCANCODE_KP_1}, {"Numpad2", SDL_SCANCODE_KP_2},
    {"Numpad3", SDL_SCANCODE_KP_3}, {"Numpad4", SDL_SCANCODE_KP_4}, {"Numpad5", SDL_SCANCODE_KP_5},
    {"Numpad6", SDL_SCANCODE_KP_6}, {"Numpad7", SDL_SCANCODE_KP_7}, {"Numpad8", SDL_SCANCODE_KP_8},
    {"Numpad9", SDL_SCANCODE_KP_9}, {"NumpadAdd", SDL_SCANCODE_KP_PLUS}, {"NumpadSubtract", SDL_SCANCODE_KP_MINUS},
    {"NumpadMultiply", SDL_SCANCODE_KP_MULTIPLY}, {"NumpadDivide", SDL_SCANCODE_KP_DIVIDE},
    {"NumpadDecimal", SDL_SCANCODE_KP_PERIOD}, {"NumpadEnter", SDL_SCANCODE_KP_ENTER},
    {"F1", SDL_SCANCODE_F1}, {"F2", SDL_SCANCODE_F2}, {"F4", SDL_SCANCODE_F4}, {"F5", SDL_SCANCODE_F5},
    {"F6", SDL_SCANCODE_F6}, {"F7", SDL_SCANCODE_F7}, {"F8", SDL_SCANCODE_F8}, {"F9", SDL_SCANCODE_F9},
    {"F10", SDL_SCANCODE_F10}, {"F11", SDL_SCANCODE_F11}, {"F12", SDL_SCANCODE_F12},
    {"ArrowUp", SDL_SCANCODE_UP}, {"ArrowDown", SDL_SCANCODE_DOWN}, {"ArrowLeft", SDL_SCANCODE_LEFT},
    {"ArrowRight", SDL_SCANCODE_RIGHT},
    {"Enter", SDL_SCANCODE_RETURN}, {"Space", SDL_SCANCODE_SPACE}, {"Tab", SDL_SCANCODE_TAB},
    {"Backspace", SDL_SCANCODE_BACKSPACE}, {"Escape", SDL_SCANCODE_ESCAPE}, {"Insert", SDL_SCANCODE_INSERT},
    {"Delete", SDL_SCANCODE_DELETE}, {"Home", SDL_SCANCODE_HOME}, {"End", SDL_SCANCODE_END},
    {"PageUp", SDL_SCANCODE_PAGEUP}, {"PageDown", SDL_SCANCODE_PAGEDOWN},
    {"ShiftLeft", SDL_SCANCODE_LSHIFT}, {"ShiftRight", SDL_SCANCODE_RSHIFT}, {"ControlLeft", SDL_SCANCODE_LCTRL},
    {"ControlRight", SDL_SCANCODE_RCTRL}, {"AltLeft", SDL_SCANCODE_LALT}, {"AltRight", SDL_SCANCODE_RALT},
    {"MetaLeft", SDL_SCANCODE_LGUI}, {"MetaRight", SDL_SCANCODE_RGUI},
    {"Comma", SDL_SCANCODE_COMMA}, {"Period", SDL_SCANCODE_PERIOD}, {"Slash", SDL_SCANCODE_SLASH},
    {"Semicolon", SDL_SCANCODE_SEMICOLON}, {"Quote", SDL_SCANCODE_APOSTROPHE}, {"Minus", SDL_SCANCODE_MINUS},
    {"Equal", SDL_SCANCODE_EQUALS}, {"BracketLeft", SDL_SCANCODE_LEFTBRACKET},
    {"BracketRight", SDL_SCANCODE_RIGHTBRACKET}, {"Backslash", SDL_SCANCODE_BACKSLASH},
    {"Backquote", SDL_SCANCODE_GRAVE},
}};

std::optional<KeyCode> key_by_name(std::string_view name) {
  // The match is exact, case included, so keya is not found.
  const auto at = std::ranges::find(kKeyNames, name, &KeyName::name);
  if (at == kKeyNames.end()) return std::nullopt;
  return at->code;
}

namespace {

// Each button's key, in the buttons' table order.
using ButtonKeys = std::array<KeyCode, emu::kPlayButtonCount>;

ButtonKeys default_button_keys() {
  ButtonKeys keys{};
  // Each key named in emu::kPlayButtons must have a row in kKeyNames, because the lookup's result
  // is used without a test.
  for (std::size_t i = 0; i < emu::kPlayButtonCount; ++i) keys[i] = *key_by_name(emu::kPlayButtons[i].key);
  return keys;
}

KeyBindings bindings_of(const ButtonKeys& keys) {
  KeyBindings out;
  // OR lets one key serve several buttons: two buttons on the same key give it both bits.
  for (std::size_t i = 0; i < emu::kPlayButtonCount; ++i) out[keys[i]] |= emu::kPlayButtons[i].bit;
  return out;
}

const KeyBindings& default_bindings() {
  // Built on first use and kept, so the reference handed out stays valid.
  static const KeyBindings table = bindings_of(default_button_keys());
  return table;
}

}  // namespace

std::expected<KeyBindings, std::string> parse_key_bindings(std::string_view text) {
  // Starting from the defaults means the text changes just the buttons it names. If a button is
  // named twice, the later key wins.
  ButtonKeys keys = default_button_keys();
  for (auto part : std::views::split(text, ',')) {
    const std::string_view piece(part.begin(), part.end());
    // Blank pieces are skipped, so a trailing comma is accepted.
    if (core::disc::trim_unicode_space(piece).empty()) continue;
    const auto eq = piece.find('=');
    if (eq == std::string_view::npos) return std::unexpected(fmt::format("--keys: {} isn't button=Code", piece));
    const std::string_view button_part = piece.substr(0, eq);
    const std::string_view key_part = piece.substr(eq + 1);
    const auto button = std::ranges::find(emu::kPlayButtons, core::disc::trim_unicode_space(button_part),
                                          &emu::PlayButton::name);
    if (button == emu::kPlayButtons.end()) return std::unexpected(fmt::format("--keys: no PS1 button {}", button_part));
    const auto key = key_by_name(core::disc::trim_unicode_space(key_part));
    if (!key) return std::unexpected(fmt::format("--keys: no key {}", key_part));
    // The button's place in kPlayButtons is also its place in keys. For cross=KeyA, the slot of
    // cross gets the scancode of A, and bindings_of() turns that into an entry from A to the bit
    // of cross.
    keys[static_cast<std::size_t>(button - emu::kPlayButtons.begin())] = *key;
  }
  return bindings_of(keys);
}

std::uint16_t gamepad_bits(const emu::PadState& pad) {
  std::uint16_t word = emu::pad_word_of(pad.buttons, emu::default_pad_mapping());
  // A stick past half way adds bits to those of the buttons: x 0.6 adds 0x0020, exactly 0.5 adds
  // nothing, and a diagonal adds two bits.
  if (pad.x < -0.5f) word |= 0x0080;
  if (pad.x > 0.5f) word |= 0x0020;
  if (pad.y > 0.5f) word |= 0x0010;
  if (pad.y < -0.5f) word |= 0x0040;
  // The analog pad's stick buttons are never sent.
  return static_cast<std::uint16_t>(word & ~0x0006);
}

InputState::InputState(std::optional<KeyBindings> bindings, std::unique_ptr<emu::PadSource> pads)
    : bindings_(std::move(bindings)), pads_(std::move(pads)) {}

std::uint16_t InputState::key_bits(KeyCode key) const {
  // Bindings that were given replace the default table as a whole; parse_key_bindings() has
  // already kept the default keys of buttons not named.
  const KeyBindings& table = bindings_ ? *bindings_ : default_bindings();
  const auto at = table.find(key);
  return at == table.end() ? 0 : at->second;
}

std::uint16_t InputState::compute_pad_word() {
  std::uint16_t word = 0;
  for (KeyCode k : held_) word |= key_bits(k);
  if (pads_) {
    for (const emu::PadState& pad : pads_->poll()) word |= gamepad_bits(pad);
  }
  return word;
}

}  // namespace tw::remaster
