#include "app/main.hpp"

#include <SDL.h>
#include <fmt/format.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/disc_check.hpp"
#include "app/emu.hpp"
#include "app/input.hpp"
#include "app/options.hpp"
#include "app/shared_state.hpp"
#include "host/serve.hpp"

namespace tw::remaster {

namespace {

int refuse(std::string_view message) {
  std::fprintf(stderr, "tw-remaster: %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  return 2;
}

std::string window_title(const RemasterOptions& o) {
  std::string title = "Tarnwick Remaster";
  if (o.title) title += "\u00b7" + *o.title;
  return title;
}

// The window's loop: until the window closes, the time limit passes or the
// host link ends. Gives the loop's error text, if any.
std::optional<std::string> run_window(const RemasterOptions& o, SharedState& shared, InputState& input) {
  SDL_Window* window = SDL_CreateWindow(window_title(o).c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                        static_cast<int>(o.window_width), static_cast<int>(o.window_height),
                                        SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window == nullptr) {
    std::fprintf(stderr, "tw-remaster: window: %s\n", SDL_GetError());
    std::fflush(stderr);
    std::_Exit(1);
  }
  const auto start = Clock::now();
  bool running = true;
  while (running) {
    SDL_Event e;
    while (running && SDL_WaitEventTimeout(&e, 16) != 0) {
      switch (e.type) {
        case SDL_QUIT:
          running = false;
          break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
          const int code = e.key.keysym.scancode;
          if (code > 0 && code < 256 && input.key_bits(static_cast<KeyCode>(code)) != 0) {
            if (e.type == SDL_KEYDOWN) {
              input.press(static_cast<KeyCode>(code));
            } else {
              input.release(static_cast<KeyCode>(code));
            }
          }
          break;
        }
        case SDL_WINDOWEVENT:
          if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST || e.window.event == SDL_WINDOWEVENT_HIDDEN) {
            input.release_all();
          }
          break;
        default:
          break;
      }
      if (SDL_PollEvent(nullptr) == 0) break;
    }
    shared.pad_word.store(input.compute_pad_word());
    if (shared.show_request.exchange(0) != 0) {
      SDL_ShowWindow(window);
      SDL_RaiseWindow(window);
    }
    if (shared.host_done.exchange(0) != 0) running = false;
    if (o.quit_after && std::chrono::duration<double>(Clock::now() - start).count() >= *o.quit_after) running = false;
  }
  SDL_DestroyWindow(window);
  return std::nullopt;
}

void apply_view_settings(SharedState& shared, const ViewSettings& v) {
  {
    const std::lock_guard lock(shared.view_values_lock);
    shared.aspect_ratio = kAspectPresets[v.aspect].ratio.value_or(shared.aspect_ratio);
    shared.distance = v.distance;
  }
  shared.fps.store(v.fps);
  shared.original_beside.store(v.view_native ? 0 : 1);
  shared.look_lit.store(v.look_lit ? 1 : 0);
  const std::lock_guard lock(shared.light_switches_lock);
  shared.shadows = v.shadows;
  shared.lamps = v.lamps;
  shared.water = v.water;
}

}  // namespace

int remaster_main(int argc, char** argv) {
  const std::vector<std::string> all(argv, argv + argc);
  if (any_argument_is(all, {"--version", "-V"})) {
    std::printf("%s\n", version_line().c_str());
    std::fflush(stdout);
    return 0;
  }
  const bool host = any_argument_is(all, {"--host"});
  const int protocol_fd = host ? host::claim_protocol_stdout() : -1;
  const std::vector<std::string> args(all.begin() + (all.empty() ? 0 : 1), all.end());

  auto settings_path = find_settings_path(args);
  if (!settings_path) return refuse(settings_path.error());
  RemasterOptions base = default_options(host, load_view_settings(*settings_path, host));
  base.settings_file = *settings_path;
  auto parsed = parse_options(args, std::move(base));
  if (!parsed) return refuse(parsed.error());
  RemasterOptions& o = *parsed;
  if (!host && o.disc_image.empty()) return refuse(kUsage);
  std::optional<KeyBindings> bindings;
  if (o.keys) {
    auto keys = parse_key_bindings(*o.keys);
    if (!keys) return refuse(keys.error());
    bindings = std::move(*keys);
  }

  std::shared_ptr<SharedState> shared = new_shared_state(o.mute);
  std::string overlay_name;
  std::thread emulator;
  if (!host) {
    auto accepted = open_and_check_disc(o.disc_image, configured_usa_exe_sha1());
    if (!accepted) return refuse(accepted.error());
    overlay_name = *accepted;
    emulator = start_disc_emulator(o.disc_image, o.new_game, shared, o.scale);
  } else {
    overlay_name = o.title.value_or("Guardian's Crusade");
    emulator = start_host_emulator(protocol_fd, shared, o.scale);
  }

  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "tw-remaster: event loop: %s\n", SDL_GetError());
    std::fflush(stderr);
    std::_Exit(1);
  }
  InputState input(std::move(bindings), host ? nullptr : emu::sdl_pad_source(false));
  apply_view_settings(*shared, o.view);
  const std::optional<std::string> loop_error = run_window(o, *shared, input);

  shared->stop.store(1);
  if (host) {
    emulator.detach();
  } else if (emulator.joinable()) {
    emulator.join();
  }
  if (loop_error) {
    std::fprintf(stderr, "tw-remaster: %s\n", loop_error->c_str());
    std::fflush(stderr);
    return 1;
  }
  return 0;
}

}  // namespace tw::remaster
