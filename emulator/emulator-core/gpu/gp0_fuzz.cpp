// Arbitrary GP0/GP1 word streams with time passing in between: every
// command, transfer and polyline must stay inside VRAM and the records.
//
// The 1 MiB VRAM and the 2 MiB pixel-owner buffer are kept from one input to
// the next and cleared, not allocated anew: under the sanitizers each fresh
// allocation came back from the system page by page and held the target to a
// few hundred runs a second. Everything else is built per input as new_gpu()
// builds it. The displayed picture (up to 640 x 480 pixels converted) is
// taken at most twice per input, enough to see a woven interlaced frame:
// taken at every request it was most of the time spent on a grown corpus,
// for no new path.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "emulator-core/gpu/gpu.hpp"
#include "emulator-core/switches/switches.hpp"

namespace {

using namespace corvane;

struct Buffers {
    Vram vram;
    std::unique_ptr<std::uint32_t[]> owner;
};

// new_gpu() on the kept buffers (made on first use), cleared.
Gpu fresh_gpu(Buffers& kept, bool with_owner) {
    Gpu gpu;
    gpu.vram = kept.vram.words ? std::move(kept.vram) : new_vram();
    std::memset(gpu.vram.get(), 0, kVramWords * sizeof(std::uint16_t));
    gpu.command_words.reserve(12);
    gpu.delayed_writes.reserve(8);
    gpu.strict_fifo = switches::read_gpu_switches().strict_gp0_fifo;
    if (with_owner) {
        if (kept.owner) {
            gpu.pixel_owner = std::move(kept.owner);
            std::memset(gpu.pixel_owner.get(), 0, kVramWords * sizeof(std::uint32_t));
        } else {
            gpu.pixel_owner = std::make_unique<std::uint32_t[]>(kVramWords);
        }
    }
    return gpu;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    static Buffers kept;
    Gpu gpu = fresh_gpu(kept, (data[0] & 2) != 0);
    gpu.fifo_model = (data[0] & 1) != 0;
    std::uint64_t now = 0;
    int pictures = 0;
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
                    if (pictures < 2) {
                        ++pictures;
                        (void)gpu_display_picture(gpu, 0);
                    }
                    (void)gpu_fifo_make_room(gpu);
                }
                break;
        }
    }
    // Kept for the next input only when the commands left them in place.
    if (gpu.vram.words) {
        kept.vram = std::move(gpu.vram);
    }
    if (gpu.pixel_owner) {
        kept.owner = std::move(gpu.pixel_owner);
    }
    return 0;
}
