#pragma once
// The shell's own facilities the pages call as "shell:…": the window's
// operations and the native file dialogs. They never reach the dispatcher.

#include <chrono>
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

// The event a window's page hears when the window manager asks the window
// to close; its payload is the window's label. A page that listens says so
// with "shell:window_answers_close"; it finishes its saves
// and answers "shell:window_close", or "shell:window_keep_open" while it
// asks the user what to do with edits it could not save.
inline constexpr std::string_view kWindowCloseRequestedEvent = "tw://window-close-requested";

// How long a page has to answer a close request before its window closes
// all the same: above the pages' own 10-second wait for their saves.
inline constexpr std::chrono::milliseconds kCloseAnswerLimit{15000};

// The window manager's close requests, each held for the page's answer.
class CloseRequests {
 public:
  // Runs the function once, after the wait, on some thread.
  using After = std::function<void(std::chrono::milliseconds, std::function<void()>)>;

  // Without `after`, a thread of its own waits out each limit.
  explicit CloseRequests(EventSink events, After after = {}, std::chrono::milliseconds limit = kCloseAnswerLimit);

  // The window a label names, for the requests to close once unanswered.
  void attach(const std::string& label, std::weak_ptr<platform::Window> window);
  // Whether the page the window shows answers close requests: it says so
  // once it listens, and a page that starts loading has not yet.
  void page_answers(std::string_view label, bool answers);
  // The window manager asks the window to close (WindowConfig's
  // on_close_requested): tells its page and answers true, the window staying
  // open until the page answers or the limit passes. A window it doesn't
  // know, or whose page doesn't answer close requests, closes at once (false).
  bool ask(std::string_view label);
  // The page answered (it closes its window, or keeps it open while it asks
  // the user): the limit no longer closes it.
  void answered(std::string_view label);
  // The window is gone.
  void detach(std::string_view label);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// The windows beside the main one, for "shell:window_open" and its kin.
struct FacilityWindows {
  std::shared_ptr<platform::Window> main;  // null headless
  // Opens a window of the pages; null when it can't (no window system).
  std::function<std::shared_ptr<platform::Window>(const platform::WindowConfig&)> open;
  // The page address of a window with this label.
  std::function<std::string(std::string_view label)> page_address;
  EventSink events;
  // The window manager's close requests of every window; null headless.
  std::shared_ptr<CloseRequests> closes;
};

// The facilities over the main window and the windows the pages open:
// `shell:window_open` {label, route, title, width, height, minWidth,
// minHeight} (an open window of that label is brought forward instead),
// `shell:window_focus`, `shell:window_exists`, `shell:window_close_label`
// {label}, `shell:window_answers_close`, `shell:window_keep_open` (after a
// close request); the window
// operations act on the calling window. Without an
// opener, opening is refused with "windows are not available".
CommandHandler make_facility_handler(FacilityWindows windows);

}  // namespace tw::editor::shell
