// CPU throughput: a CPU-bound guest loop (ALU work, loads, stores and
// branches from cached RAM) run three ways on the same machine state:
//   block runner  frame by frame with the block cache and the block runner;
//   stuck DMA     the same with a GPU transfer waiting for ever (goal 9 x);
//   looping list  the same with a GPU linked list that loops (goal 9 x);
//   interpreter   frame by frame with the block cache off (as with
//                 CORVANE_NO_BLOCK_CACHE): the frame loop's interpreted
//                 steps, plain ones where the machine allows;
//   single steps  one cpu_step call per instruction, block cache off.
// Each is timed in slices of emulated time against the host clock, and the
// ratio of emulated to host time is printed for the best slice (the one the
// machine's other work disturbed least) and the median slice; the goal is
// the median slice's, and that is what is judged.
//
// Usage: tw_bench_emu_cpu [slices] [runner|stuck|loop|interpreter|step]; with a second
// argument only that way runs (for a profiler).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_args.hpp"
#include "emulator-core/bus/bus.hpp"
#include "emulator-core/cpu/step.hpp"
#include "harness/guest_harness.hpp"
#include "harness/word_programs.hpp"
#include "run_timing.hpp"

namespace {

using namespace corvane;
using namespace corvane::testing;

struct Ratios {
    double best = 0;
    double median = 0;
    double instructions_per_second = 0;  // in the best slice
};

// Runs `slices` slices of `run` and returns the emulated-to-real-time ratios.
template <typename Run>
Ratios measure(GuestMachine& m, int slices, Run&& run) {
    std::vector<double> ratios;
    double best_instructions = 0;
    for (int s = 0; s < slices; ++s) {
        const std::uint64_t i0 = m.cpu.instructions;
        const std::uint64_t c0 = m.bus.cycle;
        const auto t0 = std::chrono::steady_clock::now();
        if (!run()) {
            std::fprintf(stderr, "guest loop failed\n");
            std::exit(1);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double ratio = static_cast<double>(m.bus.cycle - c0) / seconds / static_cast<double>(kCpuClockHz);
        if (ratios.empty() || ratio > *std::max_element(ratios.begin(), ratios.end())) {
            best_instructions = static_cast<double>(m.cpu.instructions - i0) / seconds;
        }
        ratios.push_back(ratio);
    }
    std::sort(ratios.begin(), ratios.end());
    return Ratios{ratios.back(), ratios[ratios.size() / 2], best_instructions};
}

// Prints the ratios beside the goal (none when `goal` is 0) and judges the
// median slice against it.
void print(const char* what, const Ratios& r, double goal) {
    char goal_text[48] = "";
    if (goal > 0) std::snprintf(goal_text, sizeof goal_text, "; goal %g x for the median", goal);
    std::printf("emu_cpu: %-13s %6.2f x real time (best slice; median %6.2f; %6.1f M instructions/s)%s\n", what,
                r.best, r.median, r.instructions_per_second / 1e6, goal_text);
    if (goal > 0) {
        char missed[96];
        std::snprintf(missed, sizeof missed, "%s at least %g x real time (median slice)", what, goal);
        tw::bench::judge_goal(r.median >= goal, missed);
    }
}

GuestMachine warm_machine(bool blocks) {
    GuestMachine m = make_machine();
    m.cpu.block_cache_enabled = blocks;
    load_words(m, kBenchLoopProgram);
    // The first frame fills the instruction cache (and builds the blocks).
    if (!cpu_run_frame(m.cpu, m.bus)) {
        std::fprintf(stderr, "guest loop failed to run\n");
        std::exit(1);
    }
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    const auto line = tw::bench::read_bench_command_line(
        argc, argv, "tw_bench_emu_cpu", {{"slices"}, {"way", 1, false, {"runner", "stuck", "loop", "interpreter", "step"}}});
    if (line.exit) return *line.exit;
    const int slices = line.number(0, 40);
    const std::string_view only = line.word(1);
    auto wanted = [only](std::string_view what) { return only.empty() || only == what; };

    // A slice of `frames` frames through the frame loop.
    auto frames_of = [](GuestMachine& m, int frames) {
        return [&m, frames] {
            for (int f = 0; f < frames; ++f) {
                if (!cpu_run_frame(m.cpu, m.bus)) {
                    return false;
                }
            }
            return true;
        };
    };
    std::printf("emu_cpu: %d slices\n", slices);
    if (wanted("runner")) {
        GuestMachine m = warm_machine(true);
        print("block runner", measure(m, slices, frames_of(m, 10)), 35);
    }
    if (wanted("stuck")) {
        // The same loop with a GPU block transfer started while GP1's DMA
        // direction is 0: the channel waits for ever, as on the console at no
        // cost to the processor.
        GuestMachine m = warm_machine(true);
        bus_write32(m.bus, 0x1F8010F0, 0x1F8010F0, m.bus.dma.dpcr | (1u << 11));
        bus_write32(m.bus, 0x1F801814, 0x1F801814, 0x04000000);
        bus_write32(m.bus, 0x1F8010A0, 0x1F8010A0, 0x00100000);
        bus_write32(m.bus, 0x1F8010A4, 0x1F8010A4, (16u << 16) | 16u);
        bus_write32(m.bus, 0x1F8010A8, 0x1F8010A8, 0x01000201);
        print("stuck DMA", measure(m, slices, frames_of(m, 10)), 9);
    }
    if (wanted("loop")) {
        // The same loop with a GPU linked list whose one node points at
        // itself: the channel walks it until its node limit (about five
        // seconds) and starts it again at once. As on the console, the list
        // takes its share of the bus, so the loop's own work takes about 1.6
        // times as many emulated cycles as without it.
        GuestMachine m = warm_machine(true);
        constexpr std::uint32_t kNode = 0x00100000;
        bus_write32(m.bus, kNode, kNode, kNode);
        bus_write32(m.bus, 0x1F8010F0, 0x1F8010F0, m.bus.dma.dpcr | (1u << 11));
        bus_write32(m.bus, 0x1F801814, 0x1F801814, 0x04000002);
        auto restart = [&m] {
            if (!(m.bus.dma.channels[2].chcr & (1u << 24))) {
                bus_write32(m.bus, 0x1F8010A0, 0x1F8010A0, kNode);
                bus_write32(m.bus, 0x1F8010A8, 0x1F8010A8, 0x01000401);
            }
        };
        restart();
        auto slice = frames_of(m, 10);
        print("looping list", measure(m, slices, [&] {
                  restart();
                  return slice();
              }),
              9);
    }
    if (wanted("interpreter")) {
        GuestMachine m = warm_machine(false);
        print("interpreter", measure(m, slices, frames_of(m, 2)), 6);
    }
    if (wanted("step")) {
        // A slice is one frame's worth of emulated time in single steps.
        GuestMachine m = warm_machine(false);
        const std::uint64_t cycles = kCpuClockHz / 60;
        print("single steps", measure(m, slices, [&] {
                  const std::uint64_t end = m.bus.cycle + cycles;
                  while (m.bus.cycle < end) {
                      if (!cpu_step(m.cpu, m.bus)) {
                          return false;
                      }
                  }
                  return true;
              }),
              0);
    }
    return 0;
}
