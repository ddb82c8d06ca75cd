#pragma once
// The shell's own facilities the pages call as "shell:…": the window's
// operations and the native file dialogs. They never reach the dispatcher.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "editor/shell/ipc.hpp"

namespace tw::editor::platform {
class Window;
struct WindowConfig;
}

namespace tw::editor::shell {

// `window` is null when the editor runs without one (headless): window
// operations then do nothing and dialogs are refused with
// "dialogs are not available", so the pages ask for a typed path instead.
CommandHandler make_facility_handler(std::shared_ptr<platform::Window> window);

// The event every window hears when a window other than the main one is
// gone; its payload is the window's label.
inline constexpr std::string_view kWindowDestroyedEvent = "tw://window-destroyed";

// The windows beside the main one, for "shell:window_open" and its kin.
struct FacilityWindows {
  std::shared_ptr<platform::Window> main;  // null headless
  // Opens a window of the pages; null when it can't (no window system).
  std::function<std::shared_ptr<platform::Window>(const platform::WindowConfig&)> open;
  // The page address of a window with this label.
  std::function<std::string(std::string_view label)> page_address;
  EventSink events;
};

// The facilities over the main window and the windows the pages open:
// `shell:window_open` {label, route, title, width, height, minWidth,
// minHeight} (an open window of that label is brought forward instead),
// `shell:window_focus`, `shell:window_exists`, `shell:window_close_label`
// {label}; the window operations act on the calling window. Without an
// opener, opening is refused with "windows are not available".
CommandHandler make_facility_handler(FacilityWindows windows);

}  // namespace tw::editor::shell
