/*
 * Runs the player's window: run() creates the window and presenter, then handles events, redraws
 * and calls about_to_wait() until the run ends. Settings travel outwards: a key or the toolbar
 * edits a copy of ViewSettings, update_view_settings() adopts it, and apply_view_settings() pushes
 * it into SharedState. Pictures travel the other way, out of SharedState and into the presenter
 * during redraw(). The code here takes no second SharedState lock while it holds one. The
 * presenter is absent until the window is made, so drawing code tests for it first.
 */
#include "app/app.hpp"

#include <SDL_vulkan.h>
#include <fmt/format.h>
#include <imgui.h>
#include <backends/imgui_impl_sdl.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "tw-core/edit/area/chunk_png.hpp"

namespace tw::remaster {

using SteadyClock = std::chrono::steady_clock;

std::string window_title(const std::optional<std::string>& title) {
  std::string text = "Tarnwick Remaster";
  if (title) text += " \u00b7 " + *title;
  return text;
}

int window_extent(double points) {
  constexpr double kLargest = 16384;
  // NaN is replaced first because std::clamp would pass it through and converting it to int is
  // undefined. Clamping before the cast keeps infinity in range, and the cast drops the fraction,
  // so 1023.9 becomes 1023.
  return static_cast<int>(std::clamp(std::isnan(points) ? 1.0 : points, 1.0, kLargest));
}

PresenterOptions window_presenter_options(SDL_Window* window) {
  PresenterOptions po;
  unsigned count = 0;
  SDL_Vulkan_GetInstanceExtensions(window, &count, nullptr);
  std::vector<const char*> names(count);
  SDL_Vulkan_GetInstanceExtensions(window, &count, names.data());
  for (const char* n : names) po.device.instance_extensions.emplace_back(n);
  // The surface needs a VkInstance, so the presenter gets a callback that makes it later. The
  // lambda keeps the raw window pointer, so the window must still exist when it is called.
  po.device.make_surface = [window](VkInstance instance) -> std::expected<VkSurfaceKHR, std::string> {
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    if (SDL_Vulkan_CreateSurface(window, instance, &surface) != SDL_TRUE) return std::unexpected(SDL_GetError());
    return surface;
  };
  int pw = 0, ph = 0;
  SDL_Vulkan_GetDrawableSize(window, &pw, &ph);
  po.width = static_cast<std::uint32_t>(std::max(pw, 1));
  po.height = static_cast<std::uint32_t>(std::max(ph, 1));
  return po;
}

std::optional<ViewSettings> own_key_change(ViewSettings v, int scancode) {
  switch (scancode) {
    case SDL_SCANCODE_A:
      v.aspect = static_cast<std::uint8_t>((v.aspect + 1) % kAspectPresets.size());
      return v;
    case SDL_SCANCODE_D:
      // floor() puts a fractional distance back on whole steps: 3.5 goes to 4, and 4 or more wraps
      // to 1.
      v.distance = v.distance >= 4.0 ? 1.0 : std::floor(v.distance) + 1.0;
      return v;
    case SDL_SCANCODE_L:
      v.look_lit = !v.look_lit;
      return v;
    case SDL_SCANCODE_F2:
      v.toolbar = !v.toolbar;
      return v;
    case SDL_SCANCODE_F3:
      v.stats = !v.stats;
      return v;
    default:
      return std::nullopt;
  }
}

std::pair<double, double> effective_view(const ViewSettings& view, std::optional<double> window_ratio) {
  const std::optional<double> preset = kAspectPresets[view.aspect % kAspectPresets.size()].ratio;
  double ratio = preset.value_or(window_ratio.value_or(4.0 / 3.0));
  // std::clamp does not repair NaN, so a non-finite ratio becomes 4/3 here, infinity included. A
  // finite 5.0 is left to the clamp, which lowers it to 32/9, about 3.56.
  if (!std::isfinite(ratio)) ratio = 4.0 / 3.0;
  return {std::clamp(ratio, 4.0 / 3.0, 32.0 / 9.0), std::clamp(view.distance, 1.0, 4.0)};
}

void apply_view_settings(SharedState& shared, const ViewSettings& v, std::optional<double> window_ratio) {
  shared.look_lit.store(v.look_lit ? 1 : 0);
  {
    const std::lock_guard lock(shared.light_switches_lock);
    shared.shadows = v.shadows;
    shared.lamps = v.lamps;
    shared.water = v.water;
  }
  shared.fps.store(v.fps);
  shared.original_beside.store(v.view_native ? 0 : 1);
  // With the original view off, pictures still waiting are dropped so that redraw() does not go on
  // to show them.
  if (v.view_native) {
    const std::lock_guard lock(shared.picture_queue_lock);
    shared.picture_queue.clear();
  }
  const auto [ratio, distance] = effective_view(v, window_ratio);
  const std::lock_guard lock(shared.view_values_lock);
  shared.aspect_ratio = ratio;
  shared.distance = distance;
}

// Makes no window, so the object can take keys and settings before run() is called. last_overlay_
// starts one second back so that the first redraw with a presenter passes the 500 ms test and
// uploads the overlay.
RemasterApp::RemasterApp(RemasterOptions options, std::string overlay_name, std::shared_ptr<SharedState> shared,
                         std::unique_ptr<InputState> input, SteadyClock::time_point start)
    : options_(std::move(options)),
      overlay_name_(std::move(overlay_name)),
      shared_(std::move(shared)),
      input_(std::move(input)),
      start_(start),
      last_overlay_(start - std::chrono::seconds(1)) {
  toolbar_context_ = ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  apply_view_settings(*shared_, options_.view, std::nullopt);
}

RemasterApp::~RemasterApp() {
  // The SDL backend keeps its data in the ImGui context, so it shuts down before the context goes.
  // The presenter draws to the window's surface, so it is released before the window is destroyed.
  if (toolbar_input_) ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext(toolbar_context_);
  presenter_.reset();
  if (window_ != nullptr) SDL_DestroyWindow(window_);
}

void RemasterApp::update_view_settings(const ViewSettings& next) {
  // run_toolbar() ends with this call each time it draws, so the comparison keeps an unchanged
  // record from being pushed and the file from being rewritten at every redraw.
  if (next == options_.view) return;
  options_.view = next;
  apply_view_settings(*shared_, next, window_ratio());
  if (!options_.settings_file) return;
  if (auto saved = save_view_settings(*options_.settings_file, next); !saved) {
    std::fprintf(stderr, "tw-remaster: %s: %s\n", options_.settings_file->string().c_str(), saved.error().c_str());
    std::fflush(stderr);
  }
}

void RemasterApp::hide_host_window() {
  // The flag makes repeated closes send one message. about_to_wait() clears it when the window is
  // asked back, so a later close is told again.
  if (hidden_) return;
  hidden_ = true;
  if (window_ != nullptr) SDL_HideWindow(window_);
  // A hidden window no longer gets key-up events, so held keys are let go here. The pad word is
  // zeroed at once instead of waiting for the next about_to_wait().
  input_->release_all();
  shared_->pad_word.store(0);
  const std::lock_guard lock(shared_->host_outbox_lock);
  if (shared_->host_outbox) {
    host::send_host_message(*shared_->host_outbox, protocol::HostMessage{protocol::message::WindowClosed{}});
  }
}

void RemasterApp::key(int scancode, bool pressed) {
  if (scancode <= 0 || scancode > 255) return;
  const auto code = static_cast<KeyCode>(scancode);
  if (!pressed) {
    input_->release(code);
    return;
  }
  // A key bound to the pad loses its window meaning: any bits at all skip this block.
  if (input_->key_bits(code) == 0) {
    if (scancode == SDL_SCANCODE_M) {
      if (!options_.host) host::set_audio_muted(shared_->sound, !host::audio_is_muted(shared_->sound));
    } else if (auto next = own_key_change(options_.view, scancode)) {
      update_view_settings(*next);
    }
  }
  input_->press(code);
}

void RemasterApp::about_to_wait() {
  shared_->pad_word.store(input_->compute_pad_word());
  // exchange() reads and clears the request in one step, so one that arrives just afterwards stays
  // set for the next pass.
  if (shared_->show_request.exchange(0) != 0) {
    hidden_ = false;
    if (window_ != nullptr) {
      SDL_ShowWindow(window_);
      SDL_RaiseWindow(window_);
    }
  }
  const double seconds = std::chrono::duration<double>(SteadyClock::now() - start_).count();
  const bool time_up = options_.quit_after && *options_.quit_after <= seconds;
  if (shared_->host_done.load() != 0 || (time_up && !options_.host)) {
    end_run();
    return;
  }
  // In host mode the time limit hides the window once. Without quit_after_done_, a window asked
  // back later would be hidden again on the same pass.
  if (time_up && options_.host && !quit_after_done_) {
    quit_after_done_ = true;
    hide_host_window();
  }
}

void RemasterApp::redraw() {
  const auto now = SteadyClock::now();
  if (last_redraw_) counters_.longest_redraw_gap = std::max(counters_.longest_redraw_gap, now - *last_redraw_);
  last_redraw_ = now;
  std::shared_ptr<const EmulatorPicture> picture;
  {
    // One picture is taken for each redraw, oldest first, and the depth is counted before it
    // leaves. The upload comes after the lock is released, so it doesn't hold up a thread that
    // wants the queue.
    const std::lock_guard lock(shared_->picture_queue_lock);
    counters_.deepest_queue = std::max<std::uint64_t>(counters_.deepest_queue, shared_->picture_queue.size());
    if (!shared_->picture_queue.empty()) {
      picture = std::move(shared_->picture_queue.front());
      shared_->picture_queue.pop_front();
    }
  }
  const double seconds = std::chrono::duration<double>(now - start_).count();
  if (picture && presenter_ && counters_.note_picture(picture->frame, seconds)) {
    presenter_->upload_slot(Slot::original, picture->rgba, picture->width, picture->height);
  }
  std::optional<NativePicture> native;
  {
    const std::lock_guard lock(shared_->native_frame_slot_lock);
    native = std::move(shared_->native_frame_slot);
    // Moving from an optional leaves it engaged, so without the reset the emptied picture would be
    // taken again at the next redraw.
    shared_->native_frame_slot.reset();
  }
  if (native && presenter_) {
    ++counters_.native_shown;
    presenter_->show_native_picture(*native);
  }
  if (presenter_ && now - last_overlay_ >= std::chrono::milliseconds(500)) {
    last_overlay_ = now;
    RunStats copy;
    {
      const std::lock_guard lock(shared_->stats_lock);
      copy = shared_->stats;
    }
    const RgbaImage overlay = text_image(overlay_lines(report_inputs(), copy));
    presenter_->upload_slot(Slot::overlay, overlay.pixels, overlay.width, overlay.height);
  }
  // The toolbar runs before the aspect is read below, so a setting changed in it already counts
  // for this frame.
  run_toolbar();
  if (presenter_) {
    presenter_->beside_hidden = options_.view.view_native;
    {
      const std::lock_guard lock(shared_->view_values_lock);
      presenter_->aspect = shared_->aspect_ratio;
    }
    int w = 0, h = 0;
    SDL_Vulkan_GetDrawableSize(window_, &w, &h);
    // A hidden or minimised window has nothing to draw into.
    drawing_paused_ = w <= 0 || h <= 0 || !presenter_->present_frame();
  }
}

void RemasterApp::run_toolbar() {
  if (!toolbar_input_ || !presenter_) return;
  ImGui::SetCurrentContext(toolbar_context_);
  ImGui_ImplSDL2_NewFrame();
  ImGuiIO& io = ImGui::GetIO();
  ImGui::NewFrame();
  ViewSettings copy = options_.view;
  const float points = toolbar_panel(toolbar_fonts_, dark_theme_, copy);
  ImGui::Render();
  const float per_point = io.DisplayFramebufferScale.x > 0 ? io.DisplayFramebufferScale.x : 1.0f;
  presenter_->update_toolbar_paint(ImGui::GetDrawData(), per_point);
  // Points become pixels here: 40 points at 2 pixels per point give 80. A change of half a pixel
  // or less is ignored; a larger one alters the window ratio, so the view values are pushed again.
  const double pixels = static_cast<double>(points) * per_point;
  if (std::abs(pixels - presenter_->toolbar_height) > 0.5) {
    presenter_->toolbar_height = pixels;
    apply_view_settings(*shared_, options_.view, window_ratio());
  }
  update_view_settings(copy);
}

ReportInputs RemasterApp::report_inputs() const {
  ReportInputs in;
  in.overlay_name = overlay_name_;
  in.host = options_.host;
  in.scale = options_.scale;
  in.view = options_.view;
  {
    const std::lock_guard lock(shared_->view_values_lock);
    in.aspect_ratio = shared_->aspect_ratio;
    in.distance = shared_->distance;
  }
  in.muted = host::audio_is_muted(shared_->sound);
  in.pad_word = shared_->pad_word.load();
  // This is a pointer into the app, so the inputs must not outlive it.
  in.counters = &counters_;
  if (presenter_) in.gpu_name = presenter_->adapter_description();
  return in;
}

std::string RemasterApp::report() const {
  RunStats copy;
  {
    const std::lock_guard lock(shared_->stats_lock);
    copy = shared_->stats;
  }
  const auto now = SteadyClock::now();
  return report_text(report_inputs(), copy, std::chrono::duration<double>(now - start_).count(),
                     counters_.covered(now));
}

void RemasterApp::end_run() {
  if (options_.report_file) {
    const std::string text = report();
    // errno is cleared so that an older error isn't given as the reason. flush() comes before the
    // test because a buffered write may fail only then.
    errno = 0;
    std::ofstream out(*options_.report_file, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) {
      // Said, not silent: a comparison run must not read an old report.
      std::fprintf(stderr, "tw-remaster: %s: %s\n", options_.report_file->string().c_str(),
                   errno != 0 ? std::strerror(errno) : "the report could not be written");
      std::fflush(stderr);
    }
  }
  write_screenshot();
  exit_ = true;
}

void RemasterApp::write_screenshot() {
  if (!options_.screenshot_file || !presenter_) return;
  const RgbaImage frame = presenter_->capture_frame();
  const auto png = core::edit::encode_png_rgba(frame.width, frame.height, frame.pixels);
  errno = 0;
  std::ofstream out(*options_.screenshot_file, std::ios::binary | std::ios::trunc);
  if (png) out.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  out.flush();
  if (!png || !out) {
    std::fprintf(stderr, "tw-remaster: %s: %s\n", options_.screenshot_file->string().c_str(),
                 !png ? "the picture could not be encoded"
                      : (errno != 0 ? std::strerror(errno) : "the screenshot could not be written"));
    std::fflush(stderr);
  }
}

std::optional<double> RemasterApp::window_ratio() const {
  if (!presenter_ || window_ == nullptr) return std::nullopt;
  int w = 0, h = 0;
  SDL_Vulkan_GetDrawableSize(window_, &w, &h);
  if (w <= 0 || h <= 0) return std::nullopt;
  return window_aspect(w, h, presenter_->toolbar_height, options_.view.view_native);
}

void RemasterApp::resize_surface() {
  if (!presenter_ || window_ == nullptr) return;
  int w = 0, h = 0;
  SDL_Vulkan_GetDrawableSize(window_, &w, &h);
  presenter_->resize_surface(static_cast<std::uint32_t>(std::max(w, 0)), static_cast<std::uint32_t>(std::max(h, 0)));
  drawing_paused_ = w <= 0 || h <= 0;
  apply_view_settings(*shared_, options_.view, window_ratio());
}

std::optional<std::string> RemasterApp::create_window_once() {
  if (window_ != nullptr) return std::nullopt;
  auto make_window = [&](std::uint32_t flags) {
    return SDL_CreateWindow(window_title(options_.title).c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                            window_extent(options_.window_width), window_extent(options_.window_height),
                            SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | flags);
  };
  window_ = make_window(SDL_WINDOW_VULKAN);
  // A window that cannot draw with the GPU is the presenter's failure, said as such.
  std::optional<std::string> no_surface;
  // If no Vulkan window can be made, a plain one is tried, and run() still ends with the surface
  // error. That error is saved first because the second try can overwrite SDL_GetError().
  if (window_ == nullptr) {
    no_surface = fmt::format("surface: {}", SDL_GetError());
    window_ = make_window(0);
  }
  if (window_ == nullptr) {
    std::fprintf(stderr, "tw-remaster: window: %s\n", SDL_GetError());
    std::fflush(stderr);
    std::_Exit(1);
  }
  int x = 0, y = 0, w = 0, h = 0, top = 0, left = 0, bottom = 0, right = 0;
  SDL_GetWindowPosition(window_, &x, &y);
  SDL_GetWindowSize(window_, &w, &h);
  // Where the platform gives no border sizes they count as 0. Otherwise the line shows the outer
  // frame: x 100 with left 8 prints 92, and width 800 with 8 on each side prints 816.
  if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
  std::fprintf(stderr, "window %d,%d,%d,%d (points)\n", x - left, y - top, w + left + right, h + top + bottom);
  std::fflush(stderr);
  if (no_surface) return no_surface;

  auto made = Presenter::create(window_presenter_options(window_));
  if (!made) return made.error();
  presenter_ = std::move(*made);
  // The order matters: the fonts need the toolbar's context to be current, and the atlas is taken
  // after they are set up.
  ImGui::SetCurrentContext(toolbar_context_);
  toolbar_fonts_ = setup_toolbar_fonts();
  presenter_->take_toolbar_atlas();
  toolbar_input_ = ImGui_ImplSDL2_InitForVulkan(window_);
  shared_->gpu_handles.store(std::make_shared<const PresenterGpu>(presenter_->device()));
  resize_surface();
  return std::nullopt;
}

std::optional<std::string> RemasterApp::run() {
  if (auto error = create_window_once()) return error;
  while (!exit_) {
    SDL_Event e;
    // Redraws come at most every 16 ms besides events; with nothing to draw
    // into, only an event (or the end of the run) brings the next one.
    const bool woken = SDL_WaitEventTimeout(&e, 16) != 0;
    if (woken) {
      // The event that ended the wait is handled first, then the rest of the queue without
      // waiting, so a burst of events costs one redraw.
      do {
        if (toolbar_input_) ImGui_ImplSDL2_ProcessEvent(&e);
        switch (e.type) {
          case SDL_QUIT:
            if (options_.host) {
              hide_host_window();
            } else {
              exit_ = true;
            }
            break;
          case SDL_KEYDOWN:
          case SDL_KEYUP:
            // Auto-repeat is dropped; otherwise holding D would keep cycling the distance.
            if (e.key.repeat == 0) key(e.key.keysym.scancode, e.type == SDL_KEYDOWN);
            break;
          case SDL_WINDOWEVENT:
            switch (e.window.event) {
              case SDL_WINDOWEVENT_CLOSE:
                if (options_.host) {
                  hide_host_window();
                } else {
                  exit_ = true;
                }
                break;
              case SDL_WINDOWEVENT_SIZE_CHANGED:
                resize_surface();
                break;
              case SDL_WINDOWEVENT_FOCUS_LOST:
                input_->release_all();
                break;
              case SDL_WINDOWEVENT_HIDDEN:
              case SDL_WINDOWEVENT_MINIMIZED:
                counters_.note_covered(SteadyClock::now());
                drawing_paused_ = true;
                break;
              case SDL_WINDOWEVENT_SHOWN:
              case SDL_WINDOWEVENT_RESTORED:
              case SDL_WINDOWEVENT_EXPOSED:
                counters_.note_uncovered(SteadyClock::now());
                drawing_paused_ = false;
                break;
              default:
                break;
            }
            break;
          default:
            break;
        }
      } while (!exit_ && SDL_PollEvent(&e) != 0);
    }
    if (exit_) break;
    if (woken || !drawing_paused_) redraw();
    // This runs even while drawing is paused, so the pad word, a show request and the end of the
    // run are still handled on timeouts.
    about_to_wait();
  }
  return std::nullopt;
}

}  // namespace tw::remaster
