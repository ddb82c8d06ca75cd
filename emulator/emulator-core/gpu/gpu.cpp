// GPU state, the status register, GPUREAD and the GP1 commands.
#include "emulator-core/gpu/gpu.hpp"

#include <algorithm>
#include <limits>

#include "emulator-core/gpu/gp0_internal.hpp"
#include "emulator-core/switches/switches.hpp"

namespace corvane {

namespace {

constexpr std::uint16_t kWidthNarrow[4] = {256, 320, 512, 640};
constexpr std::uint16_t kWidthWide[4] = {368, 384, 512, 640};

void apply_display_mode_bits(Gpu& gpu, std::uint32_t word) {
    gpu.status = (gpu.status & ~(0x7Fu << 16)) | (((word >> 6) & 1) << 16) | ((word & 0x3F) << 17);
}

// GP1 0x00 and 0x01 share this: the command machine goes back to waiting.
void reset_command_buffer(Gpu& gpu) {
    gpu.fifo.clear();
    gpu.fifo_words = 0;
    gpu.command_words.clear();
    gpu.command_length = 0;
    gpu.vram_write.reset();
    gpu.vram_read.reset();
    gpu.polyline.reset();
    gpu.polyline_log_entry.reset();
}

void gp1_reset(Gpu& gpu) {
    reset_command_buffer(gpu);
    gpu.busy_cycles = 0;
    gpu.dma_busy_cycles = 0;
    gpu.texture_page_x = 0;
    gpu.texture_page_y = 0;
    gpu.semi_transparency = BlendMode::Average;
    gpu.texture_depth = 0;
    gpu.rect_flip_x = false;
    gpu.rect_flip_y = false;
    gpu.dither = false;
    gpu.mask_set = false;
    gpu.mask_check = false;
    gpu.texture_disable_allowed = false;
    gpu.display_start_x = 0;
    gpu.display_start_y = 0;
    gpu.display_width = 320;
    gpu.vertical_480 = false;
    gpu.colour_24bit = false;
    gpu.display_mode_written = false;
    gpu.clut16_id = kClutNone;
    gpu.clut256_id = kClutNone;
    gpu.draw_offset_x = 0;
    gpu.draw_offset_y = 0;
    gpu.texture_window_bits = 0;
    gpu.draw_area_top_left_bits = 0;
    gpu.draw_area_bottom_right_bits = 0;
    gpu.draw_offset_bits = 0;
    gpu.draw_area_left = 0;
    gpu.draw_area_top = 0;
    gpu.draw_area_right = 0;
    gpu.draw_area_bottom = 0;
    gpu.texture_window_mask_x = 0;
    gpu.texture_window_mask_y = 0;
    gpu.texture_window_offset_x = 0;
    gpu.texture_window_offset_y = 0;
    gpu.read_latch = 0x400;
    gpu.status = kGpuStatusReset;
    gpu.irq_ack_pending = true;
}

void queue_status(Gpu& gpu, std::uint64_t now, std::uint64_t delay, std::uint32_t word) {
    gpu_queue_status(gpu, now, PendingStatus{sat_add_u64(now, delay), word});
}

// GP1 0x02: a request still waiting in the queue is cancelled when the
// interrupt bit is clear right now.
void gp1_acknowledge(Gpu& gpu, std::uint32_t word, std::uint64_t now) {
    if ((gpu.status & (1u << 24)) == 0) {
        const auto before = gpu.delayed_writes.size();
        std::erase_if(gpu.delayed_writes, [](const PendingStatus& p) { return (p.word >> 24) == 0x1F; });
        if (gpu.delayed_writes.size() != before) {
            gpu.irq_cancelled_by_ack = true;
        }
    }
    queue_status(gpu, now, 12, word);
}

void gp1_dma_direction(Gpu& gpu, std::uint32_t word, std::uint64_t now) {
    gpu_apply_due_status(gpu, now);
    const std::uint32_t mode = word & 3;
    std::uint64_t delay = 12;
    if (gpu.dma_after_read_direction) {
        if (mode == 3) {
            gpu.dma_read_direction_seen = true;
        }
    } else {
        switch (mode) {
            case 0:
                delay = gpu.dma_read_direction_seen ? 5 : 12;
                break;
            case 1:
                delay = 12;
                break;
            case 2:
                delay = 5;
                break;
            default:
                gpu.dma_read_direction_seen = true;
                delay = 12;
                break;
        }
    }
    queue_status(gpu, now, delay, word);
}

void apply_status_effect(Gpu& gpu, std::uint32_t word) {
    switch (word >> 24) {
        case 0x1F:
            gpu.status |= 1u << 24;
            gpu.irq_raise_pending = true;
            break;
        case 0x00:
            gpu.status = kGpuStatusReset;
            gpu.irq_ack_pending = true;
            break;
        case 0x02:
            gpu.status &= ~(1u << 24);
            gpu.irq_ack_pending = true;
            break;
        case 0x03:
            gpu.status = (gpu.status & ~(1u << 23)) | ((word & 1) << 23);
            break;
        case 0x04:
            gpu.status = (gpu.status & ~(3u << 29)) | ((word & 3) << 29);
            break;
        case 0x08:
            apply_display_mode_bits(gpu, word);
            break;
        default:
            break;
    }
}

void gp1_command(Gpu& gpu, std::uint32_t word, std::uint64_t now) {
    switch (word >> 24) {
        case 0x00:
            gp1_reset(gpu);
            break;
        case 0x01:
            reset_command_buffer(gpu);
            break;
        case 0x02:
            gp1_acknowledge(gpu, word, now);
            break;
        case 0x03:
            gpu.status = (gpu.status & ~(1u << 23)) | ((word & 1) << 23);
            break;
        case 0x04:
            gp1_dma_direction(gpu, word, now);
            break;
        case 0x05:
            gpu.display_start_x = static_cast<std::uint16_t>(word & 0x3FF);
            gpu.display_start_y = static_cast<std::uint16_t>((word >> 10) & 0x1FF);
            break;
        case 0x06:
            gpu.display_range_x1 = static_cast<std::uint16_t>(word & 0xFFF);
            gpu.display_range_x2 = static_cast<std::uint16_t>((word >> 12) & 0xFFF);
            break;
        case 0x07:
            gpu.display_range_y1 = static_cast<std::uint16_t>(word & 0x3FF);
            gpu.display_range_y2 = static_cast<std::uint16_t>((word >> 10) & 0x3FF);
            gpu.display_mode_written = true;
            break;
        case 0x08:
            gpu.display_width = (word & 0x40) ? kWidthWide[word & 3] : kWidthNarrow[word & 3];
            gpu.vertical_480 = (word & 0x04) != 0;
            gpu.colour_24bit = (word & 0x10) != 0;
            gpu.display_mode_written = true;
            apply_display_mode_bits(gpu, word);
            break;
        case 0x09:
            gpu.texture_disable_allowed = (word & 1) != 0;
            break;
        case 0x10:
            switch (word & 7) {
                case 2:
                    gpu.read_latch = gpu.texture_window_bits;
                    break;
                case 3:
                    gpu.read_latch = gpu.draw_area_top_left_bits;
                    break;
                case 4:
                    gpu.read_latch = gpu.draw_area_bottom_right_bits;
                    break;
                case 5:
                    gpu.read_latch = gpu.draw_offset_bits;
                    break;
                default:
                    break;
            }
            break;
        case 0x1F:
            gpu.status |= 1u << 24;
            gpu.irq_raise_pending = true;
            break;
        default:
            break;
    }
}

std::uint16_t read_transfer_pixel(Gpu& gpu, VramTransfer& t) {
    if (t.row >= t.height) {
        return 0;
    }
    const std::uint16_t p = gpu.vram.at(static_cast<std::uint32_t>(t.x) + t.column, static_cast<std::uint32_t>(t.y) + t.row);
    if (++t.column == t.width) {
        t.column = 0;
        ++t.row;
    }
    return p;
}

std::uint32_t gpuread(Gpu& gpu) {
    if (!gpu.vram_read) {
        return gpu.read_latch;
    }
    VramTransfer& t = *gpu.vram_read;
    gpu_finish_drawing(gpu);
    const std::uint32_t lo = read_transfer_pixel(gpu, t);
    const std::uint32_t hi = read_transfer_pixel(gpu, t);
    const std::uint32_t left = t.words_left;
    t.words_left = left > 0 ? left - 1 : 0;
    if (left <= 1) {
        gpu.vram_read.reset();
    }
    return lo | (hi << 16);
}

}  // namespace

// ---- FIFO ring and command copies ------------------------------------------

void FifoRing::push_back(FifoEntry e) {
    if (size_ == slots_.size()) {
        std::vector<FifoEntry> bigger(slots_.size() * 2);
        for (std::size_t i = 0; i < size_; ++i) {
            bigger[i] = (*this)[i];
        }
        slots_ = std::move(bigger);
        head_ = 0;
    }
    slots_[(head_ + size_) & (slots_.size() - 1)] = e;
    ++size_;
}

Gp0Words gp0_words_copy(std::span<const std::uint32_t> words) {
    Gp0Words w;
    if (words.size() <= Gp0Words::kInline) {
        std::copy(words.begin(), words.end(), w.inline_.begin());
        w.count_ = static_cast<std::uint8_t>(words.size());
    } else {
        w.heap_.emplace(words.begin(), words.end());
    }
    return w;
}

std::span<const std::uint32_t> gp0_words_slice(const Gp0Words& w) noexcept {
    if (w.heap_) {
        return {w.heap_->data(), w.heap_->size()};
    }
    return {w.inline_.data(), w.count_};
}

void gp0_words_push(Gp0Words& w, std::uint32_t word) {
    if (w.heap_) {
        w.heap_->push_back(word);
    } else if (w.count_ < Gp0Words::kInline) {
        w.inline_[w.count_++] = word;
    } else {
        std::vector<std::uint32_t> heap;
        heap.reserve(2 * Gp0Words::kInline);
        heap.assign(w.inline_.begin(), w.inline_.end());
        heap.push_back(word);
        w.heap_ = std::move(heap);
    }
}

// ---- Construction and ports ------------------------------------------------

Gpu new_gpu() {
    Gpu gpu;
    gpu.vram = new_vram();
    gpu.command_words.reserve(12);
    gpu.delayed_writes.reserve(8);
    gpu.strict_fifo = switches::read_gpu_switches().strict_gp0_fifo;
    return gpu;
}

namespace {

// Bit 25 for `direction`, from bit 28 and bit 27; 1 while a GP0 0x1F waits
// in the pending status queue.
std::uint32_t dma_request_bit(const Gpu& gpu, std::uint32_t bit28, std::uint32_t bit27) {
    for (const PendingStatus& p : gpu.delayed_writes) {
        if ((p.word >> 24) == 0x1F) {
            return 1;
        }
    }
    switch ((gpu.status >> 29) & 3) {
        case 1:
            return 1;
        case 2:
            return bit28;
        case 3:
            return bit27;
        default:
            return 0;
    }
}

// Bit 28 from the FIFO's room alone.
std::uint32_t fifo_room_bit(const Gpu& gpu) {
    if (gpu.fifo_model) {
        return gp0_fifo_ready_for_block(gpu) ? 1 : 0;
    }
    return gpu.dma_busy_cycles == 0 ? 1 : 0;
}

}  // namespace

std::uint32_t gpu_status(const Gpu& gpu, bool dma_feeding) {
    static const bool wedge = switches::wedge_gpu();
    const std::uint32_t bit27 = gpu.vram_read ? 1 : 0;
    const std::uint32_t room = fifo_room_bit(gpu);
    std::uint32_t bit28 = room;
    std::uint32_t bit26;
    if (gpu.fifo_model) {
        // Drawing shows: the GPU takes no command until it has drawn, and no
        // DMA block until it has drawn what DMA brought.
        bit28 = room != 0 && gpu.dma_busy_cycles == 0 ? 1 : 0;
        bit26 = room != 0 && !gpu.held_command && gpu.busy_cycles == 0 ? 1 : 0;
    } else {
        // Whatever brought the command, the GPU takes no other until it has
        // drawn it.
        bit26 = gpu.busy_cycles == 0 && gpu.dma_busy_cycles == 0 && !gpu.held_command ? 1 : 0;
    }
    // An image load into VRAM that still waits for words takes every word
    // as its pixels, so the GPU is not ready for a command until the last
    // one came, however long that is: a DMA that sent fewer words than the
    // load's rectangle holds leaves bit 26 at 0.
    if (wedge || gpu.ready_delay_cycles > 0 || gpu.vram_write) {
        bit26 = 0;
    }
    if (dma_feeding) {
        bit26 = 0;
        bit28 = 0;
    }
    const std::uint32_t bit25 = dma_request_bit(gpu, bit28, bit27);
    return (gpu.status & ~(0xFu << 25)) | (bit25 << 25) | (bit26 << 26) | (bit27 << 27) | (bit28 << 28);
}

bool gpu_dma_request(const Gpu& gpu) { return dma_request_bit(gpu, fifo_room_bit(gpu), gpu.vram_read ? 1 : 0) != 0; }

void gpu_apply_due_status(Gpu& gpu, std::uint64_t now) {
    if (gpu.delayed_writes.empty()) {
        return;
    }
    // Applying never queues, so the list can be compacted in one pass.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < gpu.delayed_writes.size(); ++i) {
        const PendingStatus p = gpu.delayed_writes[i];
        if (p.due_cycle <= now) {
            apply_status_effect(gpu, p.word);
        } else {
            gpu.delayed_writes[kept++] = p;
        }
    }
    gpu.delayed_writes.resize(kept);
}

namespace {

// The part of a queued word its effect depends on: GP1 0x02 and GP0 0x1F
// have no operand, GP1 0x04 keeps its direction bits.
std::uint32_t status_effect_key(std::uint32_t word) {
    switch (word >> 24) {
        case 0x00:
        case 0x02:
        case 0x1F:
            return word & 0xFF000000;
        case 0x04:
            return word & 0xFF000003;
        default:
            return word;
    }
}

}  // namespace

// An entry is dropped when a later one with the same effect is certain to be
// applied in the same pass: both already due (every later pass takes both),
// or both due at the same cycle. Each effect sets fixed status bits and
// flags, so the later one repeats the earlier one's result after whatever
// lies between them, and the queue's answers (a GP0 0x1F waiting, what an
// acknowledge cancels) stay the same. With the clock moving forwards the
// queue then holds at most a few entries per cycle of the longest delay; the
// limit only guards callers whose clock goes backwards, by applying the
// oldest entry early.
void gpu_queue_status(Gpu& gpu, std::uint64_t now, PendingStatus entry) {
    auto& q = gpu.delayed_writes;
    q.push_back(entry);
    const auto pass = [now](const PendingStatus& p) { return std::max(p.due_cycle, now); };
    // Kept entries gather at the back, q[keep ..), newest first; an older
    // entry goes when a kept one has its key and pass.
    std::size_t keep = q.size() - 1;
    for (std::size_t i = keep; i-- > 0;) {
        const std::uint32_t key = status_effect_key(q[i].word);
        const std::uint64_t at = pass(q[i]);
        const bool redundant = std::any_of(q.begin() + static_cast<std::ptrdiff_t>(keep), q.end(),
                                           [&](const PendingStatus& p) {
                                               return status_effect_key(p.word) == key && pass(p) == at;
                                           });
        if (!redundant) {
            q[--keep] = q[i];
        }
    }
    q.erase(q.begin(), q.begin() + static_cast<std::ptrdiff_t>(keep));
    while (q.size() > kPendingStatusLimit) {
        const std::uint32_t word = q.front().word;
        q.erase(q.begin());
        apply_status_effect(gpu, word);
    }
}

std::optional<std::uint32_t> gpu_read_register(Gpu& gpu, std::uint32_t phys, std::uint64_t now,
                                              bool dma_feeding) {
    switch (phys & ~3u) {
        case kGpuGp1:
            gpu_apply_due_status(gpu, now);
            return gpu_status(gpu, dma_feeding);
        case kGpuGp0:
            gpu_apply_due_status(gpu, now);
            return gpuread(gpu);
        default:
            return std::nullopt;
    }
}

bool gpu_write_register(Gpu& gpu, std::uint32_t phys, std::uint32_t value, std::uint64_t now) {
    switch (phys & ~3u) {
        case kGpuGp0:
            gp0_cpu_store(gpu, value, now);
            return true;
        case kGpuGp1:
            gp1_command(gpu, value, now);
            return true;
        default:
            return false;
    }
}

}  // namespace corvane
