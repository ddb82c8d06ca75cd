// The SDL2 pad source with SDL's virtual joysticks standing in for pads.

#include <SDL.h>
#include <gtest/gtest.h>

#include "gamepad.hpp"

namespace tw::emu {
namespace {

TEST(GamepadSdl, ReadsAVirtualController) {
  auto source = sdl_pad_source();  // starts SDL's controller support
  // Also makes sure that no real pad is connected, since the size checks below expect just the
  // virtual one.
  EXPECT_TRUE(source->poll().empty());
  const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                              SDL_CONTROLLER_BUTTON_MAX, 0);
  ASSERT_GE(index, 0) << SDL_GetError();
  auto pads = source->poll();
  ASSERT_EQ(pads.size(), 1u);
  EXPECT_TRUE(pads[0].info.key.starts_with("sdl:"));
  EXPECT_EQ(pads[0].info.via, "HID");
  EXPECT_EQ(pads[0].info.name, "Virtual Controller");
  EXPECT_TRUE(pads[0].info.known_layout);
  EXPECT_EQ(pads[0].buttons, 0u);

  // SDL finds a joystick by instance id only while it is open, so this relies on the poll above
  // having opened it.
  SDL_Joystick* joystick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
  ASSERT_NE(joystick, nullptr);
  struct Case {
    const char* what;
    int button;   // -1: none
    int axis;     // -1: none
    Sint16 value;
    std::uint32_t buttons;
    float y;
  };
  // Raw 10000 is (10000 + 32768) / 65535, about 0.65 of the trigger's travel, and -10000 is about
  // 0.35.
  const Case cases[] = {
      {"south", SDL_CONTROLLER_BUTTON_A, -1, 0, 1u << 0, 0},
      {"guide", SDL_CONTROLLER_BUTTON_GUIDE, -1, 0, 1u << 16, 0},
      // A virtual trigger's raw −32768..32767 is the controller's 0..1.
      {"left trigger past half", -1, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 10000, 1u << 6, 0},
      {"left trigger below half", -1, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -10000, 0, 0},
      {"stick up", -1, SDL_CONTROLLER_AXIS_LEFTY, -32767, 0, 1.0f},
  };
  for (const auto& c : cases) {
    // The virtual joystick keeps its state, so each case first releases all buttons and centres
    // all axes. That leaves the triggers at about half travel, which must not count as pressed:
    // the south case expects bit 0 alone.
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) SDL_JoystickSetVirtualButton(joystick, b, 0);
    for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a) SDL_JoystickSetVirtualAxis(joystick, a, 0);
    if (c.button >= 0) SDL_JoystickSetVirtualButton(joystick, c.button, 1);
    if (c.axis >= 0) SDL_JoystickSetVirtualAxis(joystick, c.axis, c.value);
    pads = source->poll();
    ASSERT_EQ(pads.size(), 1u) << c.what;
    EXPECT_EQ(pads[0].buttons, c.buttons) << c.what;
    EXPECT_FLOAT_EQ(pads[0].y, c.y) << c.what;
  }

  ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0) << SDL_GetError();
  // A detached pad must be gone on the very next poll.
  EXPECT_TRUE(source->poll().empty());
}

}  // namespace
}  // namespace tw::emu
