#pragma once
// One guest instruction with everything around it (cpu_step), and the frame
// loop that runs the machine up to the next vertical blank (cpu_run_frame).

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "emulator-core/cpu/cpu.hpp"
#include "emulator-core/cpu/hooks.hpp"

namespace corvane {

struct Bus;

// Instructions a frame may run before it gives up waiting for a vertical
// blank.
inline constexpr std::uint64_t kFrameInstructionLimit = 1'000'000;

struct StepInfo {
    std::uint32_t address = 0;  // 0 with word 0 when no instruction ran
    std::uint32_t word = 0;
};

// A diagnostic stop during the step (left in `bus.run_stop`) ends it as
// StepError::DiagnosticStop with pc still on the instruction; a stopped run
// steps no further.
[[nodiscard]] std::expected<StepInfo, StepError> cpu_step(Cpu& cpu, Bus& bus);

// Runs up to the next vertical blank; the number of instructions run, or the
// error text of the frame. A diagnostic stop (`bus.run_stop`) ends the frame
// with its text at the instruction that caused it, and every later frame
// before it runs. While the limits oracles are requested or have range
// lists, every instruction takes the exact step (no fast path or blocks);
// once they are active with range lists, the step runs FREE-range code
// without emulated time. Both forms, like cpu_step, return with VRAM
// settled (gpu_finish_drawing), and hook handlers run with it settled; each
// is one frame of the GPU's worker rule (gpu_begin_frame, gpu_end_frame).
[[nodiscard]] std::expected<std::uint64_t, std::string> cpu_run_frame(Cpu& cpu, Bus& bus, HookTable& hooks,
                                                                      std::span<const HookHandler> handlers);
// The same for a host without hooks.
[[nodiscard]] std::expected<std::uint64_t, std::string> cpu_run_frame(Cpu& cpu, Bus& bus);

// Sets the hooked guest addresses (RAM ones only); an empty list removes
// every hook test.
void set_hook_bitmap(Cpu& cpu, std::span<const std::uint32_t> addresses);

}  // namespace corvane
