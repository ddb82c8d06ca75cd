// CPU throughput: a CPU-bound guest loop (ALU work, loads, stores and
// branches from cached RAM) run three ways on the same machine state:
//   runner       frame by frame with the block cache and the block runner;
//   no-cache     frame by frame with the block cache off (CORVANE_NO_BLOCK_CACHE);
//   interpreter  single instruction steps, block cache off.
// Prints emulated instructions and cycles per host second and the ratio of
// each to real time (33,868,800 cycles per second).
//
// Usage: tw_bench_emu_cpu [frames] [runner|no-cache|interpreter]; with a
// second argument only that way runs (for a profiler).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "emulator-core/cpu/step.hpp"
#include "harness/guest_harness.hpp"
#include "harness/word_programs.hpp"

namespace {

using namespace corvane;
using namespace corvane::testing;

struct Rate {
    double instructions = 0;  // per host second
    double cycles = 0;
    double real_time = 0;  // ratio
};

template <typename Run>
Rate measure(GuestMachine& m, Run&& run) {
    const std::uint64_t i0 = m.cpu.instructions;
    const std::uint64_t c0 = m.bus.cycle;
    const auto t0 = std::chrono::steady_clock::now();
    if (!run()) {
        std::fprintf(stderr, "guest loop failed\n");
        std::exit(1);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    Rate r;
    r.instructions = static_cast<double>(m.cpu.instructions - i0) / seconds;
    r.cycles = static_cast<double>(m.bus.cycle - c0) / seconds;
    r.real_time = r.cycles / static_cast<double>(kCpuClockHz);
    return r;
}

void print(const char* what, const Rate& r, const char* goal) {
    std::printf("emu_cpu: %-11s %7.1f M instructions/s %7.1f M cycles/s %6.2f x real time%s\n", what,
                r.instructions / 1e6, r.cycles / 1e6, r.real_time, goal);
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
    const int frames = argc > 1 ? std::atoi(argv[1]) : 600;  // ten emulated seconds at 60 Hz
    const char* only = argc > 2 ? argv[2] : nullptr;
    auto wanted = [only](const char* what) { return only == nullptr || std::strcmp(only, what) == 0; };

    auto frames_of = [frames](GuestMachine& m) {
        return [&m, frames] {
            for (int f = 0; f < frames; ++f) {
                if (!cpu_run_frame(m.cpu, m.bus)) {
                    return false;
                }
            }
            return true;
        };
    };
    std::printf("emu_cpu: %d frames\n", frames);
    Rate runner;
    if (wanted("runner")) {
        GuestMachine runner_machine = warm_machine(true);
        runner = measure(runner_machine, frames_of(runner_machine));
        print("runner", runner, "; goal 25 x");
    }
    Rate no_cache;
    if (wanted("no-cache")) {
        GuestMachine plain_machine = warm_machine(false);
        no_cache = measure(plain_machine, frames_of(plain_machine));
        print("no-cache", no_cache, "");
    }
    if (wanted("interpreter")) {
        // The interpreter runs for a fifth of the frames' emulated time.
        GuestMachine stepped = warm_machine(false);
        const std::uint64_t cycles = static_cast<std::uint64_t>(frames) * kCpuClockHz / 60 / 5;
        const Rate interpreter = measure(stepped, [&] {
            const std::uint64_t end = stepped.bus.cycle + cycles;
            while (stepped.bus.cycle < end) {
                if (!cpu_step(stepped.cpu, stepped.bus)) {
                    return false;
                }
            }
            return true;
        });
        print("interpreter", interpreter, "; goal 5 x");
    }
    if (only == nullptr) {
        std::printf("emu_cpu: runner / no-cache %.2f\n", runner.cycles / no_cache.cycles);
    }
    return 0;
}
