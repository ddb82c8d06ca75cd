// The SDL2 pad source: game controllers SDL knows a layout for (its mapping
// database) are "known"; other joysticks are read with their first buttons
// and axes in standard order, a guessed layout.

#include <SDL.h>

#include <map>

#include "gamepad.hpp"

namespace tw::emu {

namespace {

// SDL axes run from -32768 to 32767, so a full push to the negative side comes out very slightly
// below -1.
constexpr float kAxisScale = 32767.0f;
constexpr float kTriggerOn = 0.5f;

struct StandardButtonOf {
  SDL_GameControllerButton button;
  std::uint8_t standard;
};
// Standard buttons 6 and 7 are absent because SDL reports triggers as axes; read adds them.
constexpr StandardButtonOf kControllerButtons[] = {
    {SDL_CONTROLLER_BUTTON_A, 0},          {SDL_CONTROLLER_BUTTON_B, 1},
    {SDL_CONTROLLER_BUTTON_X, 2},          {SDL_CONTROLLER_BUTTON_Y, 3},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 4}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 5},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, 8},  {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 9},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, 10},   {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 11},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 12}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 13},
    {SDL_CONTROLLER_BUTTON_START, 14},     {SDL_CONTROLLER_BUTTON_BACK, 15},
    {SDL_CONTROLLER_BUTTON_GUIDE, 16},
};

// SDL returns 0 when it doesn't know the vendor or product id.
std::optional<std::uint16_t> known_id(std::uint16_t id) {
  if (id == 0) return std::nullopt;
  return id;
}

// Owns one handle. If controller is set, joystick belongs to it and must not be closed by itself;
// if controller is null, joystick is the owned handle.
struct Opened {
  SDL_GameController* controller = nullptr;
  SDL_Joystick* joystick = nullptr;
};

// Keeps devices open from poll to poll under their instance ids, because a device's index can
// change when another pad comes or goes.
class SdlPadSource final : public PadSource {
 public:
  explicit SdlPadSource(bool own_event_queue) : own_event_queue_(own_event_queue) {
    // Without this hint SDL ignores joystick input while the program has no focused window.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ok_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  }
  ~SdlPadSource() override {
    // Devices are closed before the subsystem that they belong to is shut down.
    for (auto& [id, o] : opened_) close(o);
    if (ok_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }
  SdlPadSource(const SdlPadSource&) = delete;
  SdlPadSource& operator=(const SdlPadSource&) = delete;

  std::vector<PadState> poll() override {
    std::vector<PadState> pads;
    if (!ok_) return pads;
    if (own_event_queue_) {
      SDL_PumpEvents();
      // Throws away every queued event, window events included, so it is only for a thread that
      // doesn't use the queue otherwise. Nothing is lost for the pads, whose state is read
      // directly below.
      SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    SDL_GameControllerUpdate();
    // Handles move from opened_ to this map as their devices are seen, so whatever is left in
    // opened_ after the loop belongs to devices that are gone. A handle not erased there would be
    // closed while still in use.
    std::map<SDL_JoystickID, Opened> still;
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
      const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
      if (id < 0) continue;
      Opened o;
      if (auto found = opened_.find(id); found != opened_.end()) {
        o = found->second;
        opened_.erase(found);
      } else if (SDL_IsGameController(i)) {
        o.controller = SDL_GameControllerOpen(i);
        o.joystick = o.controller ? SDL_GameControllerGetJoystick(o.controller) : nullptr;
      } else {
        o.joystick = SDL_JoystickOpen(i);
      }
      // A device that fails to open isn't remembered, so the next poll tries it again.
      if (!o.joystick) continue;
      pads.push_back(read(id, o));
      still[id] = o;
    }
    for (auto& [id, o] : opened_) close(o);
    opened_ = std::move(still);
    return pads;
  }

 private:
  static void close(Opened& o) {
    if (o.controller) {
      SDL_GameControllerClose(o.controller);
    } else if (o.joystick) {
      SDL_JoystickClose(o.joystick);
    }
  }

  static PadState read(SDL_JoystickID id, const Opened& o) {
    PadState pad;
    pad.info.key = "sdl:" + std::to_string(id);
    const char* system = SDL_JoystickName(o.joystick);
    const char* layout = o.controller ? SDL_GameControllerName(o.controller) : nullptr;
    // Both SDL names can be null, and a std::string must not be built from a null pointer.
    pad.info.name = layout ? layout : (system ? system : "");
    if (system && pad.info.name != system) pad.info.system_name = system;
    pad.info.vendor = known_id(SDL_JoystickGetVendor(o.joystick));
    pad.info.product = known_id(SDL_JoystickGetProduct(o.joystick));
    pad.info.via = "HID";
    pad.info.known_layout = o.controller != nullptr;
    if (o.controller) {
      for (const auto& b : kControllerButtons) {
        if (SDL_GameControllerGetButton(o.controller, b.button)) pad.buttons |= 1u << b.standard;
      }
      const auto axis = [&](SDL_GameControllerAxis a) {
        return static_cast<float>(SDL_GameControllerGetAxis(o.controller, a)) / kAxisScale;
      };
      // A trigger counts as pressed just past half travel: 16384 / 32767 is above 0.5, 16383 /
      // 32767 is not.
      if (axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT) > kTriggerOn) pad.buttons |= 1u << 6;
      if (axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > kTriggerOn) pad.buttons |= 1u << 7;
      pad.x = axis(SDL_CONTROLLER_AXIS_LEFTX);
      // SDL's vertical axis grows downward, while PadState has up as positive.
      pad.y = -axis(SDL_CONTROLLER_AXIS_LEFTY);
    } else {
      // Joystick button b is taken as standard button b. Buttons from the 18th on are dropped, as
      // they have no standard index.
      const int buttons = std::min<int>(SDL_JoystickNumButtons(o.joystick), static_cast<int>(kStandardButtonCount));
      for (int b = 0; b < buttons; ++b) {
        if (SDL_JoystickGetButton(o.joystick, b)) pad.buttons |= 1u << b;
      }
      // With fewer than two axes the stick stays centred at 0, 0.
      if (SDL_JoystickNumAxes(o.joystick) >= 2) {
        pad.x = static_cast<float>(SDL_JoystickGetAxis(o.joystick, 0)) / kAxisScale;
        pad.y = -static_cast<float>(SDL_JoystickGetAxis(o.joystick, 1)) / kAxisScale;
      }
    }
    return pad;
  }

  bool own_event_queue_;
  bool ok_ = false;
  std::map<SDL_JoystickID, Opened> opened_;
};

}  // namespace

std::unique_ptr<PadSource> sdl_pad_source(bool own_event_queue) {
  return std::make_unique<SdlPadSource>(own_event_queue);
}

}  // namespace tw::emu
