#pragma once
// The Play game's controls: scripted presses, the key and gamepad bindings
// kept in the settings, the sound level, pause and reset. Commands that wait
// on the host run on the worker pool.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "editor/commands/play/inproc.hpp"
#include "editor/commands/play/play_status.hpp"
#include "editor/dispatch/glue.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::editor::commands {

inline constexpr const char* kInputEvent = "inproc://input";
inline constexpr std::size_t kKeyCodeLimit = 32;

// The bindings as the pages read them: every button's key and gamepad
// button, the connected pads and the gamepad word now.
struct InputInfo {
  std::vector<std::pair<std::string, std::string>> keys;     // written as an object, in table order
  std::vector<std::pair<std::string, std::string>> gamepad;  // written as an object, in table order
  std::vector<PadInfoRecord> pads;
  std::uint16_t held = 0;
};
std::string input_info_json(const InputInfo& info);

// The stored key overrides kept: a button's name, a key code of 1 to 32 ASCII
// letters and digits, and not the button's default.
std::map<std::string, std::string> kept_key_overrides(const std::map<std::string, std::string>& keys);
// The stored gamepad overrides kept: a button's name, one of the 17 standard
// names, and not the button's default.
std::map<std::string, std::string> kept_gamepad_overrides(const std::map<std::string, std::string>& gamepad);

// The seconds a press of `frames` (already held to 1..600) may wait.
std::chrono::seconds press_limit(std::uint32_t frames);

core::CommandResult<PlayStatus> inproc_press(dispatch::CallContext& ctx, InProc& inproc,
                                             std::vector<std::string> buttons, std::uint32_t frames);
dispatch::JsonText inproc_input(dispatch::CallContext& ctx, InProc& inproc);
core::CommandResult<dispatch::JsonText> inproc_input_set(dispatch::CallContext& ctx, InProc& inproc,
                                                         std::optional<std::map<std::string, std::string>> keys,
                                                         std::optional<std::map<std::string, std::string>> gamepad);
core::CommandResult<PlayStatus> inproc_audio(dispatch::CallContext& ctx, InProc& inproc, std::optional<float> volume,
                                             std::optional<bool> muted);
core::CommandResult<PlayStatus> inproc_pause(dispatch::CallContext& ctx, InProc& inproc, bool paused);
core::CommandResult<PlayStatus> inproc_reset(dispatch::CallContext& ctx, InProc& inproc);

void register_play_input_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
