#pragma once
// The GPU as the bus sees it so far: its construction state, the two ports
// answering from it, the interrupt flags and the display-mode fields the
// timers and the video timing read. The drawing machine comes later.

#include <cstdint>
#include <memory>
#include <optional>

#include "emulator-core/switches/switches.hpp"

namespace corvane {

inline constexpr std::uint32_t kGpuGp0 = 0x1F801810;
inline constexpr std::uint32_t kGpuGp1 = 0x1F801814;
inline constexpr std::uint32_t kGpuStatusReset = 0x94802000;
inline constexpr std::size_t kVramWords = 1024 * 512;

struct Gpu {
    std::unique_ptr<std::uint16_t[]> vram;  // 1024 x 512 16-bit pixels
    std::uint32_t status = kGpuStatusReset;
    std::uint32_t read_latch = 0;
    std::uint32_t display_width = 320;
    // Flags taken and cleared by the bus after every claimed register access.
    bool irq_ack_flag = false;
    bool irq_raise_flag = false;
    // FIFO model and busy counters read by the processor's cycle charging.
    bool fifo_model = false;
    bool strict_fifo = false;
    std::uint32_t fifo_words = 0;
    bool deferred_word_full = false;
    std::uint64_t busy_cycles = 0;
    std::uint64_t dma_busy_cycles = 0;
    std::uint64_t ready_delay_cycles = 0;
};

[[nodiscard]] Gpu new_gpu();

// Register read at a physical address; nothing when the GPU does not claim it.
[[nodiscard]] std::optional<std::uint32_t> gpu_read_register(Gpu& gpu, std::uint32_t phys, std::uint64_t now);
// Register write; false when the GPU does not claim the address.
bool gpu_write_register(Gpu& gpu, std::uint32_t phys, std::uint32_t value, std::uint64_t now);
// Advances the GPU's busy time by n cycles.
void gpu_advance(Gpu& gpu, std::uint64_t n);
// Work done at each vertical blank.
void gpu_vblank(Gpu& gpu);

}  // namespace corvane
