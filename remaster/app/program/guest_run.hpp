#pragma once
// The synthetic disc's frame program run in the test's own process with the
// player's own hooks, each video frame a tick.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "app/emu.hpp"
#include "host/machine.hpp"
#include "host/raw_disc.hpp"

namespace tw::remaster {

struct GuestRun {
  host::MachineCore core;
  FrameRunner runner;
  std::vector<TickMessage> ticks;
};

// Runs the disc's frames until `count` ticks came (at most 120 frames); the
// ticks may be fewer. Why it could not run otherwise.
inline std::expected<GuestRun, std::string> run_guest_ticks(const std::string& disc, std::size_t count) {
  auto file = host::open_disc_image(disc);
  if (!file) return std::unexpected(file.error());
  auto core = host::new_machine(host::new_raw_disc(std::move(*file), 0));
  if (!core) return std::unexpected(core.error());
  auto shared = new_shared_state(false);
  shared->original_beside.store(0);
  auto [sender, receiver] = tick_channel();
  auto runner = build_frame_runner(shared, std::move(sender), takeover_native_hooks(), false);
  if (!runner) return std::unexpected(runner.error());
  install_hook_addresses(*runner, *core->cpu);
  std::vector<TickMessage> ticks;
  for (std::uint64_t f = 0; f < 120 && ticks.size() < count; ++f) {
    if (auto ran = run_frame(*runner, *core->cpu, *core->bus, f, 0); !ran) return std::unexpected(ran.error());
    if (auto t = receiver.try_receive()) ticks.push_back(std::move(*t));
  }
  return GuestRun{std::move(*core), std::move(*runner), std::move(ticks)};
}

}  // namespace tw::remaster
