#pragma once
// The window side of the player: `RemasterApp` runs on the main thread,
// creates the window, handles its own keys (A, D, L, M, F2, F3) and the
// pad's, pushes view settings to the other threads and the settings file,
// counts the pictures it is handed, hides the window in host mode instead
// of closing it, and ends the run with the report.

#include <SDL.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "app/config/input.hpp"
#include "app/config/options.hpp"
#include "app/presenter.hpp"
#include "app/report.hpp"
#include "app/shared_state.hpp"
#include "app/toolbar.hpp"

struct ImGuiContext;

namespace tw::remaster {

// "Tarnwick Remaster", then " · " and the title when one was given.
std::string window_title(const std::optional<std::string>& title);

// A window extent in whole points for the window library: `--size` takes any
// number from its minimum up, "inf" included, so the largest is capped.
int window_extent(double points);

// The presenter's options for drawing into an SDL window made for Vulkan,
// at its current drawable size.
PresenterOptions window_presenter_options(SDL_Window* window);

// The view settings after one of the window's own keys (by scancode), or
// none when the key is not one of them. M is handled by the caller.
std::optional<ViewSettings> own_key_change(ViewSettings view, int scancode);

// The aspect ratio and distance in effect: the preset's ratio (4/3 for
// Window while no window shape is known), clamped to 4/3 .. 32/9 and 1 .. 4.
std::pair<double, double> effective_view(const ViewSettings& view, std::optional<double> window_ratio);

// Pushes the view settings to the other threads.
void apply_view_settings(SharedState& shared, const ViewSettings& view, std::optional<double> window_ratio);

class RemasterApp {
 public:
  RemasterApp(RemasterOptions options, std::string overlay_name, std::shared_ptr<SharedState> shared,
              std::unique_ptr<InputState> input, std::chrono::steady_clock::time_point start);
  ~RemasterApp();
  RemasterApp(const RemasterApp&) = delete;
  RemasterApp& operator=(const RemasterApp&) = delete;

  // Runs the loop until the run ends; the loop's error text, if any.
  std::optional<std::string> run();

  // Adopts a changed record: applies it and writes the settings file.
  void update_view_settings(const ViewSettings& next);
  // Host mode's answer to closing: hide, release the keys, tell the editor once.
  void hide_host_window();
  // A key pressed or released (not repeated).
  void key(int scancode, bool pressed);
  // The checks after each pass of events: pad word, raise, end of run.
  void about_to_wait();
  // One redraw's bookkeeping: pictures taken from the shared state.
  void redraw();

  const ViewSettings& view() const { return options_.view; }
  const WindowCounters& counters() const { return counters_; }
  bool hidden() const { return hidden_; }
  bool exit_requested() const { return exit_; }
  // The window's presenter, once the window exists.
  Presenter* presenter() const { return presenter_.get(); }
  std::string report() const;

 private:
  // The window and presenter, the first time; the presenter's error text.
  std::optional<std::string> create_window_once();
  void end_run();
  void write_screenshot();
  void resize_surface();
  // One toolbar run on a copy of the settings, adopted when it changed.
  void run_toolbar();
  // The window's shape for the "Window" aspect preset, once it can be drawn.
  std::optional<double> window_ratio() const;
  ReportInputs report_inputs() const;

  RemasterOptions options_;
  std::string overlay_name_;
  std::shared_ptr<SharedState> shared_;
  std::unique_ptr<InputState> input_;
  std::chrono::steady_clock::time_point start_;
  std::optional<std::chrono::steady_clock::time_point> last_redraw_;
  SDL_Window* window_ = nullptr;
  std::unique_ptr<Presenter> presenter_;
  std::chrono::steady_clock::time_point last_overlay_;
  // Set while nothing can be drawn (0 x 0 surface, no surface image): the
  // loop then waits for the next window event instead of redrawing at once.
  bool drawing_paused_ = false;
  // The toolbar's GUI context (from the start), its fonts and window input
  // (with the window); the theme is dark: the windowing library reports none.
  ImGuiContext* toolbar_context_ = nullptr;
  ToolbarFonts toolbar_fonts_;
  bool toolbar_input_ = false;
  bool dark_theme_ = true;
  WindowCounters counters_;
  bool hidden_ = false;
  bool quit_after_done_ = false;
  bool exit_ = false;
};

}  // namespace tw::remaster
