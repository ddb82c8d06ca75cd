// Interpreter throughput: a CPU-bound guest loop (ALU work, loads, stores and
// branches from cached RAM) run frame by frame. Prints emulated instructions
// and cycles per host second and the ratio to real time.

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "emulator-core/cpu/step.hpp"
#include "harness/guest_harness.hpp"
#include "harness/word_programs.hpp"

int main(int argc, char** argv) {
    using namespace corvane;
    using namespace corvane::testing;
    const int frames = argc > 1 ? std::atoi(argv[1]) : 600;  // ten emulated seconds at 60 Hz

    GuestMachine m = make_machine();
    load_words(m, kBenchLoopProgram);
    // Warm up: the first frame fills the instruction cache.
    if (!cpu_run_frame(m.cpu, m.bus)) {
        std::fprintf(stderr, "guest loop failed to run\n");
        return 1;
    }
    const std::uint64_t start_instructions = m.cpu.instructions;
    const std::uint64_t start_cycles = m.bus.cycle;
    const auto t0 = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; ++f) {
        auto n = cpu_run_frame(m.cpu, m.bus);
        if (!n) {
            std::fprintf(stderr, "frame failed: %s\n", n.error().c_str());
            return 1;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double instructions = static_cast<double>(m.cpu.instructions - start_instructions);
    const double cycles = static_cast<double>(m.bus.cycle - start_cycles);
    const double ratio = cycles / seconds / static_cast<double>(kCpuClockHz);
    std::printf("emu_cpu: %d frames in %.3f s\n", frames, seconds);
    std::printf("emu_cpu: %.1f M emulated instructions per host second\n", instructions / seconds / 1e6);
    std::printf("emu_cpu: %.1f M emulated cycles per host second\n", cycles / seconds / 1e6);
    std::printf("emu_cpu: %.2f x real time (33,868,800 cycles per second); goal 10 x\n", ratio);
    return 0;
}
