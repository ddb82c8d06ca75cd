#pragma once
// The shell's own facilities the pages call as "shell:…": the window's
// operations and the native file dialogs. They never reach the dispatcher.

#include <memory>

#include "editor/shell/ipc.hpp"

namespace tw::editor::platform {
class Window;
}

namespace tw::editor::shell {

// `window` is null when the editor runs without one (headless): window
// operations then do nothing and dialogs are refused with
// "dialogs are not available", so the pages ask for a typed path instead.
CommandHandler make_facility_handler(std::shared_ptr<platform::Window> window);

}  // namespace tw::editor::shell
