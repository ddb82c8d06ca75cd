// The GP0 FIFO model and the GPU's busy time.
#include <algorithm>
#include <cstdio>
#include <limits>

#include "emulator-core/gpu/gp0_internal.hpp"
#include "emulator-core/gpu/gpu.hpp"
#include "emulator-core/switches/switches.hpp"

namespace corvane {

namespace {

// Queues GP0 words ahead of the command machine and lets time run against the GPU's busy counters.
// Pushed words enter the FIFO, and gp0_fifo_run hands them to gp0_process_word as far as busy
// time, open transfers and polylines allow. The advance functions count the busy time down and run
// the queue again when it ends. With fifo_model off, writes go straight to gp0_process_word. The
// remaining functions answer callers: how many words fit, when the next event can come, whether a
// CPU store falls between two commands.
std::uint8_t command_of(std::uint32_t word) { return static_cast<std::uint8_t>(word >> 24); }

// Commands that run with only their first two words counted at the head.
bool short_head(std::uint8_t c) { return c == 0xE1 || c == 0xE2 || c == 0xE6 || (c >= 0xA0 && c <= 0xBF); }

bool is_area_or_offset(std::uint8_t c) { return c >= 0xE3 && c <= 0xE5; }

bool transfer_active(const Gpu& gpu) { return gpu.vram_write.has_value() || gpu.vram_read.has_value(); }

// Each counter stops at zero on its own, so n may exceed any of them without wrapping the unsigned
// values.
void count_down(Gpu& gpu, std::uint64_t n) {
    gpu.busy_cycles -= std::min(gpu.busy_cycles, n);
    gpu.dma_busy_cycles -= std::min(gpu.dma_busy_cycles, n);
    gpu.ready_delay_cycles -= std::min(gpu.ready_delay_cycles, n);
}

FifoEntry fifo_take(Gpu& gpu) {
    --gpu.fifo_words;
    return gpu.fifo.pop_front();
}

// Runs the deferred interrupt request, if any.
void run_held(Gpu& gpu) {
    if (gpu.held_command) {
        const FifoEntry e = *gpu.held_command;
        gpu.held_command.reset();
        gpu.deferred_word_full = false;
        gp0_process_word(gpu, e.word, e.via_dma);
    }
}

// Cycles during which nothing can happen with words queued: the FIFO's head
// waits for the busy period to end (less one), or 0 when it may move now.
std::uint64_t quiet_cycles_with_words(const Gpu& gpu) {
    // With a VRAM write open the queued words are pixel data, which move even while busy.
    if (gpu.vram_write || gpu.busy_cycles < 2) {
        return 0;
    }
    // Inside a polyline the head's top byte is line data, so even an E3 there has to wait.
    if (gpu.polyline) {
        return gpu.busy_cycles - 1;
    }
    const std::uint8_t c = command_of(gpu.fifo.front().word);
    // These heads pass a busy GPU: E3 to E5 run at once and 1F moves to the deferred slot. With
    // that slot taken, a second 1F waits like other commands.
    if (is_area_or_offset(c) || (c == 0x1F && !gpu.held_command)) {
        return 0;
    }
    return gpu.busy_cycles - 1;
}

}  // namespace

// The words of the command at the head come on top of the 16: a 2C there gives 16 + 9 = 25. During
// a transfer or polyline the head is no command, so plain 16 applies.
std::size_t gp0_fifo_limit(const Gpu& gpu) {
    if (transfer_active(gpu) || gpu.polyline || gpu.fifo.empty()) {
        return 16;
    }
    const std::uint8_t c = command_of(gpu.fifo.front().word);
    return short_head(c) ? 18 : 16 + gp0_word_count(c);
}

std::size_t gp0_fifo_head_limit(const Gpu& gpu) {
    if (gpu.fifo.empty()) {
        return 0;
    }
    const std::uint8_t c = command_of(gpu.fifo.front().word);
    return short_head(c) ? 2 : gp0_word_count(c);
}

bool gp0_fifo_ready_for_block(const Gpu& gpu) {
    if (gpu.polyline) {
        return false;
    }
    // An empty queue is ready even during a transfer. Otherwise the head command must still lack
    // words: an 02 with two of its three queued is ready, with all three it is not.
    return gpu.fifo.empty() || (!transfer_active(gpu) && gpu.fifo.size() < gp0_fifo_head_limit(gpu));
}

bool gpu_dma_ready(const Gpu& gpu) { return gpu.fifo.size() < gp0_fifo_limit(gpu); }

void gp0_fifo_push(Gpu& gpu, std::uint32_t word, bool from_dma) {
    if (gpu.fifo.size() < gp0_fifo_limit(gpu)) {
        gpu.fifo.push_back(FifoEntry{word, from_dma});
        ++gpu.fifo_words;
        // The new word may complete the head command or be one that passes a busy GPU, so the
        // queue is tried at once.
        gp0_fifo_run(gpu);
        return;
    }
    if (gpu.fifo_overflows == 0) {
        std::fprintf(stderr,
                     "[experimental-dma-fifo] first overflow: queued=%zu word=0x%08x; reference-derived diagnostic, "
                     "not silicon calibration\n",
                     gpu.fifo.size(), word);
    }
    ++gpu.fifo_overflows;
}

// Skips both the limit test and the run, so the entry stays queued until something else runs the
// queue.
void gp0_fifo_append(Gpu& gpu, FifoEntry entry) {
    gpu.fifo.push_back(entry);
    ++gpu.fifo_words;
}

// Takes commands from the head in order and returns at the first that must wait, so nothing queued
// overtakes it. An open VRAM read stops the whole queue.
void gp0_fifo_run(Gpu& gpu) {
    while (!gpu.fifo.empty() && !gpu.vram_read) {
        const FifoEntry head = gpu.fifo.front();
        const std::uint8_t c = command_of(head.word);
        std::size_t k = 1;
        if (gpu.vram_write) {
            k = 1;
        } else if (is_area_or_offset(c)) {
            if (gpu.polyline && gpu.busy_cycles > 0) {
                return;
            }
        } else if (c == 0x1F && !gpu.polyline && gpu.busy_cycles > 0 && !gpu.held_command) {
            gpu.held_command = fifo_take(gpu);
            gpu.deferred_word_full = true;
            continue;
        } else {
            if (gpu.busy_cycles > 0) {
                return;
            }
            // A command leaves whole or not at all, so an incomplete one stays queued even on an
            // idle GPU.
            k = gpu.polyline ? 1 : gp0_word_count(c);
        }
        if (gpu.fifo.size() < k) {
            return;
        }
        for (std::size_t i = 0; i < k; ++i) {
            const FifoEntry e = fifo_take(gpu);
            gp0_process_word(gpu, e.word, e.via_dma);
        }
    }
}

void gpu_gp0_write(Gpu& gpu, std::uint32_t word) {
    if (gpu.fifo_model) {
        gp0_fifo_push(gpu, word, true);
    } else {
        gp0_process_word(gpu, word, true);
    }
}

// Cuts n at the end of each busy period so that waiting words start on time. With 30 busy cycles,
// two commands that need an idle GPU and n = 100, the first starts after 30; if it costs 50, the
// second starts after 80 and the last 20 cycles count against its cost.
void gpu_run_for(Gpu& gpu, std::uint64_t n) {
    gp0_fifo_run(gpu);
    while (!gpu.fifo.empty() || gpu.held_command) {
        const std::uint64_t b = gpu.busy_cycles;
        if (b == 0 && !gpu.held_command) {
            // The head waits for words or for a VRAM read to end: nothing
            // changes for the rest of the n cycles but the counters.
            break;
        }
        const std::uint64_t step = std::min(std::max<std::uint64_t>(b, 1), n);
        count_down(gpu, step);
        // n is still the time before this step, so the test asks whether the busy period ended
        // inside it. The deferred request goes before the queue, and its own charge then holds the
        // queue back.
        if (n >= b) {
            run_held(gpu);
        }
        n -= step;
        gp0_fifo_run(gpu);
        if (n == 0) {
            return;
        }
    }
    count_down(gpu, n);
}

void gpu_advance(Gpu& gpu, std::uint64_t n) {
    if (!gpu.fifo_model) {
        count_down(gpu, n);
        return;
    }
    // q is the stretch in which only the counters can move. With 100 busy cycles and an E1
    // waiting, q is 99: advancing 99 just counts down, advancing 100 goes through gpu_run_for.
    std::uint64_t q;
    if (!gpu.fifo.empty() && !gpu.vram_read) {
        q = quiet_cycles_with_words(gpu);
    } else if (!gpu.held_command) {
        count_down(gpu, n);
        return;
    } else {
        q = gpu.busy_cycles > 0 ? gpu.busy_cycles - 1 : 0;
    }
    if (q < n) {
        gpu_run_for(gpu, n);
    } else {
        count_down(gpu, n);
    }
}

// Returns the cycles spent until another word fits. The queue can still be full on return, for
// example when a VRAM read blocks it on an idle GPU.
std::uint64_t gpu_fifo_make_room(Gpu& gpu) {
    std::uint64_t spent = 0;
    for (;;) {
        if (gpu.fifo.size() < gp0_fifo_limit(gpu)) {
            return spent;
        }
        if (!transfer_active(gpu) && !gpu.polyline && command_of(gpu.fifo.front().word) == 0x00) {
            const FifoEntry e = fifo_take(gpu);
            gp0_process_word(gpu, e.word, e.via_dma);
            continue;
        }
        const std::size_t length = gpu.fifo.size();
        const std::uint64_t b = gpu.busy_cycles;
        if (b > 0) {
            if (gpu.fifo_model) {
                gpu_advance(gpu, b);
            } else {
                gpu.busy_cycles = 0;
                gpu.dma_busy_cycles -= std::min(gpu.dma_busy_cycles, b);
                gpu.ready_delay_cycles -= std::min(gpu.ready_delay_cycles, b);
            }
            spent = sat_add_u64(spent, b);
        } else {
            gp0_fifo_run(gpu);
        }
        // A changed length is progress, so the limit is tested again. If it is unchanged but a
        // deferred request charged new busy time, another round runs that out; on an idle GPU the
        // loop would never end.
        if (gpu.fifo.size() != length) {
            continue;
        }
        if (gpu.busy_cycles == 0) {
            return spent;
        }
    }
}

std::uint64_t gpu_next_event_delay(const Gpu& gpu, std::uint64_t now) {
    std::uint64_t t = kU64Max;
    for (const PendingStatus& p : gpu.delayed_writes) {
        t = std::min(t, p.due_cycle > now ? p.due_cycle - now : 0);
    }
    switch ((gpu.status >> 29) & 3) {
        case 1:
            return 0;
        case 2:
            break;
        default:
            return t;
    }
    if (!gpu.fifo_model) {
        return std::min(gpu.dma_busy_cycles, t);
    }
    if (gp0_fifo_ready_for_block(gpu)) {
        return 0;
    }
    std::uint64_t d;
    // The queue cannot move by itself in these cases, so only a deferred request can still act.
    if (gpu.vram_read || (gpu.polyline && gpu.fifo.empty())) {
        if (!gpu.held_command) {
            return t;
        }
        d = gpu.busy_cycles > 0 ? gpu.busy_cycles - 1 : 0;
    } else if (gpu.vram_write) {
        d = 0;
    } else {
        // The branches above leave only a non-empty queue here, which the helper needs to read the
        // front.
        d = quiet_cycles_with_words(gpu);
    }
    return std::min(d, t);
}

std::optional<std::uint64_t> gpu_cpu_gp0_burst(Gpu& gpu, bool wedge) {
    if (gpu.busy_cycles > 0 || wedge) {
        // Saturates, because a wrap to 0 would make a long burst look new.
        if (gpu.gp0_burst != std::numeric_limits<std::uint32_t>::max()) {
            ++gpu.gp0_burst;
        }
        if (gpu.gp0_burst >= 17) {
            static const bool trace = switches::trace_gp0_overflow();
            if (gpu.gp0_burst_overflows == 0 && trace) {
                std::fprintf(stderr,
                             "[gpu] GP0 burst exceeded the 16-word FIFO while busy; silicon may lose these words "
                             "(further overflows counted silently)\n");
            }
            gpu.gp0_burst_overflows = sat_add_u64(gpu.gp0_burst_overflows, 1);
            if (gpu.strict_fifo) {
                return std::nullopt;
            }
        }
    } else {
        gpu.gp0_burst = 0;
    }
    return std::min<std::uint64_t>(gpu.busy_cycles, 0xFFFFFFFF);
}

// ---- CPU stores to GP0 --------------------------------------------------------

bool gp0_at_command_boundary(const Gpu& gpu) {
    // Follows the framing of the queued words on local copies of the gathering state, without
    // running anything.
    std::uint64_t data_left = gpu.vram_write ? gpu.vram_write->words_left : 0;
    bool polyline = gpu.polyline.has_value();
    std::uint64_t params_left =
        gpu.command_length > gpu.command_words.size() ? gpu.command_length - gpu.command_words.size() : 0;
    std::uint32_t current = gpu.command_words.empty() ? 0 : gpu.command_words.front();
    for (std::size_t i = 0; i < gpu.fifo.size(); ++i) {
        const std::uint32_t w = gpu.fifo[i].word;
        if (data_left > 0) {
            --data_left;
        } else if (polyline) {
            polyline = (w & 0xF000F000) != 0x50005000;
        } else {
            if (params_left == 0) {
                current = w;
                params_left = gp0_word_count(command_of(w));
            }
            --params_left;
            if (params_left == 0) {
                const std::uint8_t c = command_of(current);
                if (c >= 0xA0 && c <= 0xBF) {
                    const std::uint64_t width = (w & 0x3FF) == 0 ? 1024 : (w & 0x3FF);
                    const std::uint64_t height = ((w >> 16) & 0x1FF) == 0 ? 512 : ((w >> 16) & 0x1FF);
                    // Two pixels share a word, rounded up: 3 by 1 pixels give (3 + 1) / 2 = 2 data
                    // words.
                    data_left = (width * height + 1) / 2;
                } else if ((c & 0xE8) == 0x48) {
                    // The mask matches 48 to 4F and 58 to 5F.
                    polyline = true;
                }
            }
        }
    }
    return data_left == 0 && !polyline && params_left == 0;
}

namespace {

void send_on(Gpu& gpu, std::uint32_t word) {
    if (gpu.fifo_model) {
        gp0_fifo_push(gpu, word, false);
    } else {
        gp0_process_word(gpu, word, false);
    }
}

}  // namespace

void gp0_cpu_store(Gpu& gpu, std::uint32_t word, std::uint64_t now) {
    if (command_of(word) != 0x1F || !gp0_at_command_boundary(gpu)) {
        send_on(gpu, word);
        return;
    }
    if (gpu.irq_cancelled_by_ack) {
        gpu.irq_cancelled_by_ack = false;
        send_on(gpu, word);
        return;
    }
    // The request shows 12 cycles later, through the pending queue.
    const bool bit24 = (gpu.status & (1u << 24)) != 0;
    const bool raise = gpu.irq_raise_pending;
    send_on(gpu, word);
    // If send_on ran the request at once, it has set bit 24 and the raise flag. Both are put back
    // so that they show only with the queued write: a store at 1000 shows at 1012. The busy time
    // it charged stays.
    gpu.status = (gpu.status & ~(1u << 24)) | (bit24 ? (1u << 24) : 0);
    gpu.irq_raise_pending = raise;
    gpu_queue_status(gpu, now, PendingStatus{sat_add_u64(now, 12), 0x1F000000});
}

}  // namespace corvane
