// Arbitrary GP0/GP1 word streams with time passing in between: every
// command, transfer and polyline must stay inside VRAM and the records.
#include <cstddef>
#include <cstdint>

#include "emulator-core/gpu/gpu.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvane;
    if (size < 1) {
        return 0;
    }
    Gpu gpu = new_gpu();
    gpu.fifo_model = (data[0] & 1) != 0;
    if (data[0] & 2) {
        gpu.pixel_owner = std::make_unique<std::uint32_t[]>(kVramWords);
    }
    std::uint64_t now = 0;
    for (std::size_t i = 1; i + 5 <= size; i += 5) {
        const std::uint8_t op = data[i];
        const std::uint32_t word = std::uint32_t{data[i + 1]} | (std::uint32_t{data[i + 2]} << 8) |
                                   (std::uint32_t{data[i + 3]} << 16) | (std::uint32_t{data[i + 4]} << 24);
        switch (op & 7) {
            case 0:
            case 1:
            case 2:
                gpu_write_register(gpu, kGpuGp0, word, now);
                break;
            case 3:
                gpu_gp0_write(gpu, word);
                break;
            case 4:
                gpu_write_register(gpu, kGpuGp1, word, now);
                break;
            case 5:
                (void)gpu_read_register(gpu, (op & 8) ? kGpuGp1 : kGpuGp0, now);
                break;
            case 6:
                gpu_advance(gpu, word & 0xFFFF);
                now += word & 0xFFFF;
                break;
            default:
                if (op & 8) {
                    gpu_vblank(gpu);
                } else {
                    (void)gpu_display_picture(gpu, 0);
                    (void)gpu_fifo_make_room(gpu);
                }
                break;
        }
    }
    return 0;
}
