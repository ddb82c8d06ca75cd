#include "app/app.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace tw::remaster {

using SteadyClock = std::chrono::steady_clock;

std::string window_title(const std::optional<std::string>& title) {
  std::string text = "Tarnwick Remaster";
  if (title) text += " \u00b7 " + *title;
  return text;
}

std::optional<ViewSettings> own_key_change(ViewSettings v, int scancode) {
  switch (scancode) {
    case SDL_SCANCODE_A:
      v.aspect = static_cast<std::uint8_t>((v.aspect + 1) % kAspectPresets.size());
      return v;
    case SDL_SCANCODE_D:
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
  if (v.view_native) {
    const std::lock_guard lock(shared.picture_queue_lock);
    shared.picture_queue.clear();
  }
  const auto [ratio, distance] = effective_view(v, window_ratio);
  const std::lock_guard lock(shared.view_values_lock);
  shared.aspect_ratio = ratio;
  shared.distance = distance;
}

RemasterApp::RemasterApp(RemasterOptions options, std::string overlay_name, std::shared_ptr<SharedState> shared,
                         std::unique_ptr<InputState> input, SteadyClock::time_point start)
    : options_(std::move(options)),
      overlay_name_(std::move(overlay_name)),
      shared_(std::move(shared)),
      input_(std::move(input)),
      start_(start) {
  apply_view_settings(*shared_, options_.view, std::nullopt);
}

RemasterApp::~RemasterApp() {
  if (window_ != nullptr) SDL_DestroyWindow(window_);
}

void RemasterApp::update_view_settings(const ViewSettings& next) {
  if (next == options_.view) return;
  options_.view = next;
  apply_view_settings(*shared_, next, std::nullopt);
  if (!options_.settings_file) return;
  if (auto saved = save_view_settings(*options_.settings_file, next); !saved) {
    std::fprintf(stderr, "tw-remaster: %s: %s\n", options_.settings_file->string().c_str(), saved.error().c_str());
    std::fflush(stderr);
  }
}

void RemasterApp::hide_host_window() {
  if (hidden_) return;
  hidden_ = true;
  if (window_ != nullptr) SDL_HideWindow(window_);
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
    const std::lock_guard lock(shared_->picture_queue_lock);
    counters_.deepest_queue = std::max<std::uint64_t>(counters_.deepest_queue, shared_->picture_queue.size());
    if (!shared_->picture_queue.empty()) {
      picture = std::move(shared_->picture_queue.front());
      shared_->picture_queue.pop_front();
    }
  }
  // Until the presenter draws them, pictures are let go uncounted; the
  // native slot is emptied the same way.
  const std::lock_guard lock(shared_->native_frame_slot_lock);
  shared_->native_frame_slot.reset();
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
  in.counters = &counters_;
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
  exit_ = true;
}

void RemasterApp::create_window_once() {
  if (window_ != nullptr) return;
  window_ = SDL_CreateWindow(window_title(options_.title).c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                             static_cast<int>(options_.window_width), static_cast<int>(options_.window_height),
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window_ == nullptr) {
    std::fprintf(stderr, "tw-remaster: window: %s\n", SDL_GetError());
    std::fflush(stderr);
    std::_Exit(1);
  }
  int x = 0, y = 0, w = 0, h = 0, top = 0, left = 0, bottom = 0, right = 0;
  SDL_GetWindowPosition(window_, &x, &y);
  SDL_GetWindowSize(window_, &w, &h);
  if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
  std::fprintf(stderr, "window %d,%d,%d,%d (points)\n", x - left, y - top, w + left + right, h + top + bottom);
  std::fflush(stderr);
}

std::optional<std::string> RemasterApp::run() {
  create_window_once();
  while (!exit_) {
    SDL_Event e;
    // The redraw paces the loop until the presenter waits for the display.
    if (SDL_WaitEventTimeout(&e, 16) != 0) {
      do {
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
              case SDL_WINDOWEVENT_FOCUS_LOST:
                input_->release_all();
                break;
              case SDL_WINDOWEVENT_HIDDEN:
              case SDL_WINDOWEVENT_MINIMIZED:
                counters_.note_covered(SteadyClock::now());
                break;
              case SDL_WINDOWEVENT_SHOWN:
              case SDL_WINDOWEVENT_RESTORED:
              case SDL_WINDOWEVENT_EXPOSED:
                counters_.note_uncovered(SteadyClock::now());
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
    redraw();
    about_to_wait();
  }
  return std::nullopt;
}

}  // namespace tw::remaster
