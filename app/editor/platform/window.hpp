#pragma once
// The editor's desktop window: a frameless top-level window showing the
// pages in a web view, its window operations and the native file dialogs.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw::editor::platform {

enum class Theme : std::uint8_t { Light, Dark, FollowSystem };

struct Colour {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
};

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot: "bin", "cue"
};

struct OpenDialogOptions {
  std::string title;
  bool multiple = false;
  bool directory = false;
  std::vector<FileFilter> filters;
  std::string default_path;
};

struct SaveDialogOptions {
  std::string title;
  std::string default_path;
  std::vector<FileFilter> filters;
};

// A window as the rest of the program sees it. Every operation may be called
// from any thread: it is carried onto the window's own thread and the caller
// waits for its answer there, so no toolkit call ever runs elsewhere. Once
// the window is gone, operations do nothing and dialogs answer "cancelled".
class Window {
 public:
  virtual ~Window() = default;

  virtual std::string label() const = 0;
  virtual void minimize() = 0;
  virtual void toggle_maximize() = 0;
  virtual void close() = 0;
  virtual bool is_maximized() = 0;
  virtual void set_title(const std::string& title) = 0;
  // Brings the window to the front and gives it the keyboard.
  virtual void focus() = 0;
  // Moves the window with the pointer, following the mouse button the user
  // is holding down in the page's drag region.
  virtual void start_drag() = 0;

  // The theme of the native parts of every window (and what the pages see
  // as the preferred colour scheme).
  virtual void set_theme(Theme theme) = 0;
  // Whether the window shows a dark theme now; nullopt when unknown.
  virtual std::optional<bool> is_dark() = 0;
  // The window's own background, behind the web view; false when refused.
  virtual bool set_background(Colour colour) = 0;
  // The web view's background, shown before and around the page.
  virtual void set_webview_background(Colour colour) = 0;

  // Each answers nullopt when the user cancels. Paths are UTF-8.
  virtual std::optional<std::vector<std::string>> open_dialog(const OpenDialogOptions& options) = 0;
  virtual std::optional<std::string> save_dialog(const SaveDialogOptions& options) = 0;
  virtual std::optional<std::string> folder_dialog(const std::string& title) = 0;
};

struct WindowConfig {
  std::string label = "main";
  std::string title = "Tarnwick";
  std::string url;
  int width = 1440;
  int height = 900;
  int min_width = 1100;
  int min_height = 700;
  bool decorated = false;
  // Closing this window ends run_window (the main window); false for the
  // windows opened beside it.
  bool ends_run = true;
  // Called on the window's thread when the web view starts loading a page
  // (first load, reload, navigation) and when the window has been destroyed.
  std::function<void(std::string_view label)> on_page_load_started;
  std::function<void(std::string_view label)> on_destroyed;
  // Called on the window's thread when the window manager asks the window
  // to close (the title bar's close, a key the desktop binds to it). Answer
  // true to keep it open for now: whoever handles the request closes it
  // later with close(). Without a handler, or answering false, it closes at
  // once. close() itself is never asked.
  std::function<bool(std::string_view label)> on_close_requested;
};

// Starts the windowing toolkit on the calling thread, which becomes the
// window thread (run_window must run there too). Fails with the toolkit's
// reason (no display, for instance).
bool start_windowing(std::string& error);

// Opens the window and runs the event loop on the window thread until the
// window has been closed. `on_open` runs on the window thread with the new
// window, before the loop turns; the handle stays safe to use (and inert)
// after this returns. From the moment `on_open` is called, open_window
// makes its window: at once from `on_open` itself, and from another thread
// as soon as the loop turns.
void run_window(const WindowConfig& config, const std::function<void(std::shared_ptr<Window>)>& on_open);

// Opens another window beside the one run_window shows, from any thread
// while run_window runs (from its `on_open` on); null when it doesn't. Its
// `ends_run` is ignored: closing it never ends the run.
std::shared_ptr<Window> open_window(const WindowConfig& config);

}  // namespace tw::editor::platform
