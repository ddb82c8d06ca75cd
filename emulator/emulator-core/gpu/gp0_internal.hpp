#pragma once
// Pieces of the GP0 road shared by the GPU's own files.

#include <cstdint>
#include <limits>

#include "emulator-core/gpu/gpu.hpp"

namespace corvane {

inline constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();

// a + b, or kU64Max when that would wrap (busy times and costs saturate).
constexpr std::uint64_t sat_add_u64(std::uint64_t a, std::uint64_t b) noexcept {
    return a > kU64Max - b ? kU64Max : a + b;
}

// A CPU store to GP0 after the bus's burst rule: the interrupt-request rule
// for a 0x1F word, then into the FIFO or straight to the command machine.
void gp0_cpu_store(Gpu& gpu, std::uint32_t word, std::uint64_t now);

// Whether a word stored now would be read as a command word: nothing queued
// or gathered is still waiting for parameters, pixel data or polyline points.
[[nodiscard]] bool gp0_at_command_boundary(const Gpu& gpu);

// Appends a delayed status effect to the pending queue, dropping the entries
// it makes redundant (the queue stays bounded however often a guest writes).
void gpu_queue_status(Gpu& gpu, std::uint64_t now, PendingStatus entry);

}  // namespace corvane
