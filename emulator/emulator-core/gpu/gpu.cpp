#include "emulator-core/gpu/gpu.hpp"

#include <algorithm>

namespace corvane {

Gpu new_gpu() {
    Gpu gpu;
    gpu.vram = std::make_unique<std::uint16_t[]>(kVramWords);
    gpu.strict_fifo = switches::read_gpu_switches().strict_gp0_fifo;
    return gpu;
}

std::optional<std::uint32_t> gpu_read_register(Gpu& gpu, std::uint32_t phys, std::uint64_t /*now*/) {
    switch (phys & ~3u) {
        case kGpuGp1:
            return gpu.status;
        case kGpuGp0:
            return gpu.read_latch;
        default:
            return std::nullopt;
    }
}

bool gpu_write_register(Gpu& gpu, std::uint32_t phys, std::uint32_t value, std::uint64_t /*now*/) {
    switch (phys & ~3u) {
        case kGpuGp0:
            if ((value >> 24) == 0x1F) {
                gpu.status |= 1u << 24;
                gpu.irq_raise_flag = true;
            }
            return true;
        case kGpuGp1: {
            const std::uint32_t cmd = value >> 24;
            if (cmd == 0x00) {
                gpu.status = kGpuStatusReset;
                gpu.display_width = 320;
                gpu.irq_ack_flag = true;
            } else if (cmd == 0x02) {
                gpu.status &= ~(1u << 24);
                gpu.irq_ack_flag = true;
            } else if (cmd == 0x03) {
                gpu.status = (gpu.status & ~(1u << 23)) | ((value & 1) << 23);
            } else if (cmd == 0x08) {
                static constexpr std::uint32_t kNarrow[4] = {256, 320, 512, 640};
                static constexpr std::uint32_t kWide[4] = {368, 384, 512, 640};
                gpu.display_width = (value & 0x40) ? kWide[value & 3] : kNarrow[value & 3];
                gpu.status = (gpu.status & ~(0x7Fu << 16)) | (((value >> 6) & 1) << 16) | ((value & 0x3F) << 17);
            }
            return true;
        }
        default:
            return false;
    }
}

void gpu_advance(Gpu& gpu, std::uint64_t n) {
    gpu.busy_cycles -= std::min(gpu.busy_cycles, n);
    gpu.dma_busy_cycles -= std::min(gpu.dma_busy_cycles, n);
    gpu.ready_delay_cycles -= std::min(gpu.ready_delay_cycles, n);
}

void gpu_vblank(Gpu& gpu) { gpu.status ^= 1u << 31; }

}  // namespace corvane
