/*
 * Checks the path from a `--keys` text to the pad word: the text is parsed into a key map, an
 * `InputState` is built over it, and the bits that come back are compared with literal values. Key
 * texts, refusals and gamepad states run as tables of cases. The combined test drives a fake
 * gamepad source through its handle, so it needs no device.
 */
#include "app/config/input.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <set>

namespace tw::remaster {
namespace {

// `value()` throws on an unknown name, so a misspelt key fails the test instead of passing as some
// other key.
KeyCode key(std::string_view name) { return key_by_name(name).value(); }

TEST(RemasterKeys, NamesAreDistinctKeysWithoutF3) {
  std::set<std::string_view> names;
  std::set<KeyCode> codes;
  for (const KeyName& k : kKeyNames) {
    names.insert(k.name);
    codes.insert(k.code);
  }
  EXPECT_EQ(names.size(), 97u);
  EXPECT_EQ(codes.size(), 97u);
  EXPECT_FALSE(key_by_name("F3").has_value());
  EXPECT_EQ(key("KeyA"), SDL_SCANCODE_A);
  EXPECT_EQ(key("Quote"), SDL_SCANCODE_APOSTROPHE);
}

TEST(RemasterKeys, BindingTexts) {
  struct Case {
    std::string_view text;
    std::vector<std::pair<std::string_view, std::uint16_t>> bits;  // key name -> bits
  };
  // Moving a button frees its old key but leaves other buttons where they are. With cross=KeyZ,
  // KeyZ already drives 0x8000 and gains 0x4000, giving 0xC000, while KeyX drops to 0. A button
  // named twice ends on the later key.
  const std::vector<Case> cases = {
      {"", {{"KeyX", 0x4000}, {"Enter", 0x0008}, {"ArrowLeft", 0x0080}}},
      {" , ,\t", {{"KeyX", 0x4000}, {"Backspace", 0x0001}}},
      {" cross = KeyJ ,start=Space", {{"KeyJ", 0x4000}, {"Space", 0x0008}, {"KeyX", 0}, {"Enter", 0}, {"KeyZ", 0x8000}}},
      {"cross=KeyZ", {{"KeyZ", 0xC000}, {"KeyX", 0}}},
      {"cross=KeyA,cross=KeyB", {{"KeyB", 0x4000}, {"KeyA", 0}}},
      {"l2=KeyE", {{"KeyE", 0x0100}, {"Digit1", 0}, {"Digit2", 0x0200}}},
  };
  for (const Case& c : cases) {
    auto bindings = parse_key_bindings(c.text);
    ASSERT_TRUE(bindings.has_value()) << c.text << ": " << bindings.error();
    const InputState input(*bindings, nullptr);
    for (const auto& [name, bits] : c.bits) EXPECT_EQ(input.key_bits(key(name)), bits) << c.text << " " << name;
  }
  const InputState defaults(std::nullopt, nullptr);
  EXPECT_EQ(defaults.key_bits(key("KeyX")), 0x4000);
  EXPECT_EQ(defaults.key_bits(key("KeyA")), 0);
}

TEST(RemasterKeys, Refusals) {
  struct Case {
    std::string_view text;
    std::string_view message;
  };
  // KeyA=B is refused as one key name, so only the first '=' splits a piece. Names are
  // case-sensitive, and the messages quote the text with its spaces kept.
  for (const Case& c : std::initializer_list<Case>{
           {"Cross=KeyX", "--keys: no PS1 button Cross"},
           {" Cross =KeyX", "--keys: no PS1 button  Cross "},
           {"cross=keyx", "--keys: no key keyx"},
           {"cross=F3", "--keys: no key F3"},
           {"cross", "--keys: cross isn't button=Code"},
           {"start=Enter, cross ", "--keys:  cross  isn't button=Code"},
           {"cross=KeyA=B", "--keys: no key KeyA=B"},
       }) {
    auto got = parse_key_bindings(c.text);
    ASSERT_FALSE(got.has_value()) << c.text;
    EXPECT_EQ(got.error(), c.message);
  }
}

TEST(RemasterInput, HeldKeysAndGamepadsAddUp) {
  auto source = std::make_unique<emu::FakePadSource>();
  // Taken before the source is moved away: through this handle the test still changes the pads
  // once `InputState` owns the source.
  auto pads = source->handle();
  InputState input(std::nullopt, std::move(source));
  input.press(key("ArrowLeft"));
  input.press(key("ArrowRight"));
  input.press(key("KeyA"));  // unbound
  EXPECT_EQ(input.compute_pad_word(), 0x00A0);
  {
    const std::lock_guard lock(pads->mutex);
    emu::PadState pad;
    pad.buttons = 1u << 0;  // south
    pads->pads = {pad};
  }
  EXPECT_EQ(input.compute_pad_word(), 0x40A0);
  // Clears the keys only; the gamepad still holds its button, so 0x4000 stays.
  input.release_all();
  EXPECT_EQ(input.compute_pad_word(), 0x4000);
}

TEST(RemasterInput, GamepadControls) {
  struct Case {
    std::uint32_t buttons;
    float x, y;
    std::uint16_t word;
  };
  // The first row is left 0x0080 plus up 0x0010. A stick at exactly 0.5 gives nothing, at 0.51 it
  // counts.
  for (const Case& c : std::initializer_list<Case>{
           {0, -0.6f, 0.7f, 0x0090},
           {0, 0.5f, -0.5f, 0},
           {0, 0.51f, -0.51f, 0x0060},
           {1u << 1 | 1u << 2 | 1u << 3, 0, 0, 0xB000},
           {1u << 4 | 1u << 5 | 1u << 6 | 1u << 7, 0, 0, 0x0F00},
           {1u << 14 | 1u << 15, 0, 0, 0x0009},
           {1u << 10 | 1u << 11 | 1u << 12 | 1u << 13, 0, 0, 0x00F0},
           {1u << 8 | 1u << 9 | 1u << 16, 0, 0, 0},
       }) {
    emu::PadState pad;
    pad.buttons = c.buttons;
    pad.x = c.x;
    pad.y = c.y;
    EXPECT_EQ(gamepad_bits(pad), c.word) << c.buttons << " " << c.x << "," << c.y;
  }
}

}  // namespace
}  // namespace tw::remaster
