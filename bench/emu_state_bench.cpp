// Save and load of a mid-game machine against a plain copy of its payload.
// The machine has run a guest that draws through DMA for a few frames (or,
// without the cross-built guests, the BIOS), and its RAM, VRAM and sound RAM
// hold varied data, so the varints of VRAM and sound RAM take one to three
// bytes as in a game. Each line gives the time of one save_state or one
// load_state (read, rebuild and swap) and its ratio to copying the payload's
// bytes once; goal at most 10 x each.
//   tw_bench_emu_state [rounds]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_args.hpp"
#include "emulator-core/bus/bus.hpp"
#include "emulator-core/cpu/cpu.hpp"
#include "emulator-core/cpu/step.hpp"
#include "harness/guest_harness.hpp"
#include "state/state.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

corvane::testing::GuestMachine mid_game_machine() {
  corvane::testing::GuestMachine m = corvane::testing::make_machine();
  bool guest = false;
  if (const auto dir = corvane::testing::guest_program_dir()) {
    if (auto image = corvane::testing::read_file(*dir / "gpu_dma_draw.exe")) {
      guest = corvane::testing::load_psx_exe(m, *image).has_value();
    }
  }
  if (!guest) m = corvane::testing::GuestMachine{corvane::new_bus(), corvane::new_cpu()};
  for (int i = 0; i < 20; ++i) (void)corvane::cpu_run_frame(m.cpu, m.bus);
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  // Game-like contents: the upper half of RAM, most of VRAM and sound RAM.
  for (std::uint32_t i = corvane::kRamBytes / 2; i < corvane::kRamBytes; ++i) m.bus.ram[i] = static_cast<std::uint8_t>(next());
  for (std::size_t i = 0; i < corvane::kVramWords; ++i) {
    if (i % 8 != 0) m.bus.gpu.vram[i] = static_cast<std::uint16_t>(next());
  }
  for (std::size_t i = 0; i < corvane::kSpuRamBytes; ++i) m.bus.spu.ram[i] = static_cast<std::uint8_t>(next());
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  const auto line = tw::bench::read_bench_command_line(argc, argv, "tw_bench_emu_state", {{"rounds"}});
  if (line.exit) return *line.exit;
  const int rounds = line.number(0, 20);
  corvane::testing::GuestMachine m = mid_game_machine();
  tw::protocol::Bytes payload = tw::state::save_state(m.cpu, m.bus);

  // The anchor: one plain copy of the payload's bytes into a fresh buffer.
  double copy_s = 0;
  for (int i = 0; i < rounds; ++i) {
    const auto t = Clock::now();
    std::vector<std::uint8_t> copy(payload.size());
    std::memcpy(copy.data(), payload.data(), payload.size());
    copy_s += seconds_since(t);
    if (copy[payload.size() / 2] != payload[payload.size() / 2]) return 1;
  }
  copy_s /= rounds;

  double save_s = 0;
  for (int i = 0; i < rounds; ++i) {
    const auto t = Clock::now();
    payload = tw::state::save_state(m.cpu, m.bus);
    save_s += seconds_since(t);
  }
  save_s /= rounds;

  corvane::Cpu cpu = corvane::new_cpu();
  corvane::Bus bus = corvane::new_bus();
  double load_s = 0;
  for (int i = 0; i < rounds; ++i) {
    const auto t = Clock::now();
    const auto loaded = tw::state::load_state(cpu, bus, payload);
    load_s += seconds_since(t);
    if (!loaded) {
      std::fprintf(stderr, "emu_state: %s\n", loaded.error().c_str());
      return 1;
    }
  }
  load_s /= rounds;

  std::printf("emu_state: payload %zu bytes; copy %.3f ms\n", payload.size(), copy_s * 1e3);
  std::printf("emu_state: save %.3f ms, %.1f x the copy; goal at most 10 x\n", save_s * 1e3, save_s / copy_s);
  std::printf("emu_state: load %.3f ms, %.1f x the copy; goal at most 10 x\n", load_s * 1e3, load_s / copy_s);
  return 0;
}
