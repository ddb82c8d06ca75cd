#include "app/main.hpp"

#include <SDL.h>
#include <fmt/format.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "app/disc_check.hpp"
#include "app/emu.hpp"
#include "app/config/input.hpp"
#include "app/config/options.hpp"
#include "app/shared_state.hpp"
#include "host/serve.hpp"

namespace tw::remaster {

namespace {

int refuse(std::string_view message) {
  std::fprintf(stderr, "tw-remaster: %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  return 2;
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

  if (o.retail_exe) set_seen_usa_exe_sha1(*o.retail_exe);
  std::string overlay_name;
  if (!host) {
    auto accepted = open_and_check_disc(o.disc_image, configured_usa_exe_sha1());
    if (!accepted) return refuse(accepted.error());
    overlay_name = *accepted;
  } else {
    overlay_name = o.title.value_or("Guardian's Crusade");
  }

  // SDL is set up on this thread before any other starts: setting up and
  // ending its parts is safe from one thread only. This thread's own hold on
  // the sound part outlives the emulator thread's, which starts and ends it
  // with its sound (the event queue with it when it was the last): so that
  // thread only counts, while the window's events go on.
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "tw-remaster: event loop: %s\n", SDL_GetError());
    std::fflush(stderr);
    std::_Exit(1);
  }
  (void)SDL_InitSubSystem(SDL_INIT_AUDIO);
  const auto start = Clock::now();
  auto input = std::make_unique<InputState>(std::move(bindings), host ? nullptr : emu::sdl_pad_source(false));

  std::shared_ptr<SharedState> shared = new_shared_state(o.mute);
  std::thread emulator = host ? start_host_emulator(protocol_fd, shared, o.scale)
                              : start_disc_emulator(o.disc_image, o.new_game, shared, o.scale);
  std::optional<std::string> loop_error;
  {
    RemasterApp app(std::move(o), std::move(overlay_name), shared, std::move(input), start);
    loop_error = app.run();
  }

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
