// DMA channel starts, completions and the GPU linked-list walks.
#include "emulator-core/dma/dma_controller.hpp"

#include <algorithm>
#include <vector>
#include <cstdio>
#include <limits>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/bus/glue.hpp"
#include "emulator-core/bus/timing.hpp"
#include "emulator-core/dma/mdec_channels.hpp"
#include "emulator-core/gpu/gpu.hpp"
#include "emulator-core/switches/switches.hpp"

namespace corvane {

namespace {

constexpr std::uint32_t kDpcrGpuEnable = 1u << 11;
constexpr std::uint32_t kLastWordOffset = 0x1FFFFC;
constexpr std::uint32_t kNodeLimit = 0x1000000;  // 16,777,216 headers

std::uint32_t sat_add_wide32(std::uint32_t a, std::uint64_t b) {
    const std::uint64_t s = std::uint64_t{a} + b;
    return s > kU32Max ? kU32Max : static_cast<std::uint32_t>(s);
}

// A list or payload word; 0 past the last whole word of RAM.
std::uint32_t list_word(const Bus& bus, std::uint32_t offset) {
    return offset > kLastWordOffset ? 0 : load_le32(&bus.ram[offset]);
}

DmaChannel& channel(Bus& bus, unsigned c) { return bus.dma.channels[c]; }

bool gpu_oracle(const Bus& bus) { return bus.limits.on(kOracleGpu); }

// The first stop of a run is the one reported.
void stop_run(Bus& bus, const char* message) {
    if (!bus.run_stop) {
        bus.run_stop = message;
    }
}

// The GPU's DMA request now, its due status changes applied as a GPUSTAT
// read applies them.
bool gpu_requests_dma(Bus& bus) {
    gpu_apply_due_status(bus.gpu, bus.cycle);
    const bool request = gpu_dma_request(bus.gpu);
    gpu_irq_sync(bus);
    return request;
}

// Words of a block to the GPU that fill the GP0 FIFO.
constexpr std::uint32_t kBlockFillsFifo = 16;
// What a block transfer into an image transfer already under way takes
// besides its blocks and words: with blocks shorter than the FIFO, and with
// blocks that fill it.
constexpr std::uint64_t kIntoImage = 250;
constexpr std::uint64_t kIntoImageFillingFifo = 190;

// Blocks of a block-mode transfer: BCR's upper half, 0 standing for 65536.
std::uint32_t block_count(const DmaChannel& ch) { return (ch.bcr >> 16) == 0 ? 0x10000 : (ch.bcr >> 16); }

// A block-mode transfer of `ch` from `start`, `length` cycles long.
DmaBlockProgress block_progress(const DmaChannel& ch, std::uint64_t start, std::uint64_t length) {
    DmaBlockProgress p;
    p.start = start;
    p.end = sat_add(start, length);
    p.blocks = block_count(ch);
    p.block_size = ch.bcr & 0xFFFF;
    p.base_madr = ch.madr;
    p.base_ba = static_cast<std::uint16_t>(ch.bcr >> 16);
    p.down = (ch.chcr & 2) != 0;
    return p;
}

// MADR and BCR's block count once `done` blocks of `rec` have moved.
void move_block_registers(DmaChannel& ch, const DmaBlockProgress& rec, std::uint64_t done) {
    const auto moved = static_cast<std::uint32_t>(rec.block_size * done * 4);
    ch.madr = (rec.down ? rec.base_madr - moved : rec.base_madr + moved) & 0xFFFFFF;
    const auto ba = static_cast<std::uint16_t>(rec.base_ba - done);
    ch.bcr = (ch.bcr & 0xFFFF) | (std::uint32_t{ba} << 16);
}

bool image_transfer_active(const Gpu& gpu) { return gpu.vram_write.has_value() || gpu.vram_read.has_value(); }

// False when the packing check stops the run at this node.
bool check_node_size(Bus& bus, std::uint32_t header, std::uint32_t node, const std::uint32_t* transfer_id) {
    if (header < 0x11000000 || !bus.check_gpu_ll_fifo) {
        return true;
    }
    char line[256];
    if (transfer_id != nullptr) {
        std::snprintf(line, sizeof line,
                      "GPU_LL_FIFO_CONTRACT: mode=linked-list transfer=%u node=0x%08x payload_words=%u "
                      "fifo_payload_limit=16; opt-in packing diagnostic, not overflow simulation",
                      *transfer_id, node, header >> 24);
    } else {
        std::snprintf(line, sizeof line,
                      "GPU_LL_FIFO_CONTRACT: mode=linked-list node=0x%08x payload_words=%u; opt-in packing diagnostic",
                      node, header >> 24);
    }
    stop_run(bus, line);
    return false;
}

// Words read from GPUREAD into RAM (sync 0 and 1 from the GPU).
void gpu_to_ram(Bus& bus, std::uint32_t address, bool down, std::uint32_t words) {
    for (std::uint32_t i = 0; i < words; ++i) {
        const std::uint32_t v = bus_read32(bus, kGpuGp0, kGpuGp0);
        const std::uint32_t off = address & kLastWordOffset;
        store_le32(&bus.ram[off], v);
        bump_page(bus, off);
        address += down ? -4u : 4u;
    }
}

// Words from RAM to GP0 as a block or manual transfer gives them (sync 1
// and 0). With the FIFO model each word first waits for the FIFO's room,
// drawing what is queued; the GPU is then still busy for all the time that
// took, which the transfer's cost must count too. Returns that time.
std::uint64_t ram_to_gpu(Bus& bus, std::uint32_t address, bool down, std::uint32_t words) {
    Gpu& gpu = bus.gpu;
    std::uint64_t stall = 0;
    for (std::uint32_t i = 0; i < words; ++i) {
        if (gpu.fifo_model) {
            stall += gpu_fifo_make_room(gpu);
        }
        gpu_gp0_write(gpu, list_word(bus, address & kLastWordOffset));
        address += down ? -4u : 4u;
    }
    if (stall > 0) {
        gpu.busy_cycles = sat_add(gpu.busy_cycles, stall);
        gpu.dma_busy_cycles = sat_add(gpu.dma_busy_cycles, stall);
        gpu.ready_delay_cycles = sat_add(gpu.ready_delay_cycles, stall);
    }
    return stall;
}

// Channel 2: returns the completion delay t, or nothing when the walk
// schedules its own completion.
std::optional<std::uint32_t> gpu_transfer(Bus& bus) {
    DmaChannel& ch = channel(bus, kDmaChannelGpu);
    Gpu& gpu = bus.gpu;
    const std::uint32_t sync = (ch.chcr >> 9) & 3;
    const bool to_gpu = (ch.chcr & 1) != 0;
    const bool down = (ch.chcr & 2) != 0;
    const std::uint32_t bs = ch.bcr & 0xFFFF;
    std::uint32_t address = ch.madr;
    const bool transfer_before = gpu.vram_write.has_value();
    switch (sync) {
        case 1: {
            const std::uint64_t blocks = block_count(ch);
            const auto words = static_cast<std::uint32_t>(std::min<std::uint64_t>(blocks * bs, 0x400000));
            if (!to_gpu) {
                gpu_to_ram(bus, address, down, words);
                return static_cast<std::uint32_t>((std::uint64_t{words} * 281 + 127) >> 7);
            }
            const std::uint64_t stall = ram_to_gpu(bus, address, down, words);
            if (stall > 0) {
                bus.dma.gpu_block_stall = static_cast<std::uint32_t>(std::min<std::uint64_t>(stall, 0x7FFFFFFF));
            }
            // A block costs 10 cycles besides its words; one that fills the
            // GP0 FIFO's 16 words waits a cycle more for the GPU's room.
            // Into an image the GPU already receives, the transfer takes 250
            // cycles more while its blocks are shorter than the FIFO, 190
            // once they fill it.
            const bool fills_fifo = bs >= kBlockFillsFifo;
            const std::uint64_t per_block = fills_fifo ? 11 : 10;
            std::uint64_t t = per_block * blocks + words + stall;
            if (transfer_before) {
                t += fills_fifo ? kIntoImageFillingFifo : kIntoImage;
            } else {
                t += (words + 15) / 16 + 5;
            }
            return static_cast<std::uint32_t>(std::min<std::uint64_t>(t, kU32Max));
        }
        case 2: {
            if (gpu.fifo_model) {
                GpuListWalk walk;
                walk.node = ch.madr & kLastWordOffset;
                walk.transfer_id = bus.dma.ll_transfers++;
                bus.gpu_list_walk = walk;
                return std::nullopt;
            }
            // The whole list at once.
            std::uint32_t node = ch.madr & kLastWordOffset;
            std::uint32_t total = 0;
            std::uint32_t nodes = 0;
            const std::uint32_t transfer_id = bus.dma.ll_transfers++;
            bool ended = false;
            for (std::uint32_t i = 0; i < kNodeLimit && !ended; ++i) {
                const std::uint32_t h = list_word(bus, node & 0x1FFFFF);
                nodes = sat_add_wide32(nodes, 1);
                if (!check_node_size(bus, h, node, &transfer_id)) {
                    ended = true;  // the run stops: nothing of this node is sent
                    break;
                }
                const std::uint32_t k = h >> 24;
                for (std::uint32_t j = 1; j <= k; ++j) {
                    gp0_process_word(gpu, list_word(bus, (node + 4 * j) & 0x1FFFFF), true);
                }
                total = sat_add_wide32(total, std::uint64_t{k} + 1);
                ended = (h & 0x800000) != 0;
                node = h & 0x7FFFFF;
            }
            if (!ended) {
                dma_note_list_cycle(bus);
            }
            std::uint32_t t = sat_add_wide32(0, std::uint64_t{nodes} * 9);
            t = sat_add_wide32(t, total);
            t = sat_add_wide32(t, (std::uint64_t{total} + 15) / 16);
            t = sat_add_wide32(t, nodes / 5);
            return sat_add_wide32(t, 5);
        }
        case 0: {
            const std::uint32_t words = bs == 0 ? 0x10000 : bs;
            if (!to_gpu) {
                gpu_to_ram(bus, address, down, words);
                return static_cast<std::uint32_t>((std::uint64_t{words} * 281 + 127) >> 7);
            }
            // A chopped transfer hands the GPU its words in windows; either
            // way it goes at the pace the FIFO takes them.
            const std::uint64_t stall = ram_to_gpu(bus, address, down, words);
            if (!transfer_before) {
                return static_cast<std::uint32_t>(
                    std::min<std::uint64_t>(((std::uint64_t{words} * 281 + 127) >> 7) + stall, kU32Max));
            }
            std::uint64_t t = std::uint64_t{words} + 123 + stall;
            if (ch.chcr & (1u << 8)) {
                const std::uint32_t dw = (ch.chcr >> 16) & 7;
                const std::uint32_t cw = (ch.chcr >> 20) & 7;
                const std::uint64_t e = ((dw == 1 && cw == 0) || (dw == 0 && cw == 1)) ? 1 : 0;
                const std::uint64_t chunks = (words + (std::uint64_t{1} << dw) - 1) >> dw;
                t += chunks * ((std::uint64_t{1} << cw) + 6 + e);
            }
            return static_cast<std::uint32_t>(std::min<std::uint64_t>(t, kU32Max));
        }
        default:
            return 0;
    }
}

void start_gpu(Bus& bus) {
    DmaChannel& ch = channel(bus, kDmaChannelGpu);
    if (!(ch.chcr & kChcrStart)) {
        bus.gpu_dma_deferred = false;
        return;
    }
    if (!(bus.dma.dpcr & kDpcrGpuEnable)) {
        bus.gpu_dma_deferred = true;
        return;
    }
    const std::uint32_t sync = (ch.chcr >> 9) & 3;
    if ((sync == 1 || sync == 2) && !gpu_requests_dma(bus)) {
        bus.gpu_dma_deferred = true;
        return;
    }
    bus.gpu_dma_deferred = false;
    if (bus.gpu.dma_read_direction_seen) {
        bus.gpu.dma_after_read_direction = true;
    }
    const std::optional<std::uint32_t> t = gpu_transfer(bus);
    if (!t) {
        return;
    }
    gpu_irq_sync(bus);
    const std::uint64_t d = gpu_oracle(bus) ? 1 : *t;
    sched_schedule(bus.scheduler, EventKind::GpuDma, bus.cycle, d);
    if (sync == 1) {
        DmaBlockProgress p = block_progress(ch, bus.cycle, d);
        const std::uint64_t stall = std::min<std::uint64_t>(d, bus.dma.gpu_block_stall);
        if (stall != 0) {
            p.start = sat_add(bus.cycle, stall);
        }
        bus.block_progress[0] = p;
    }
    bus.dma.gpu_block_stall = 0;
}

void start_cdrom(Bus& bus) {
    DmaChannel& ch = channel(bus, kDmaChannelCdrom);
    if (!(bus.dma.dpcr & (1u << 15)) || !(ch.chcr & kChcrStart)) {
        return;
    }
    // Words to move: none while the drive's data FIFO is empty or in sync
    // modes 2 and 3; else the block size (times the block count in sync 1),
    // or, when that is 0, the whole FIFO.
    const std::size_t have = cdrom_data_fifo_size(bus.cdrom);
    const std::uint32_t sync = (ch.chcr >> 9) & 3;
    std::uint64_t words = 0;
    if (have != 0 && sync < 2) {
        const std::uint64_t bs = ch.bcr & 0xFFFF;
        const std::uint64_t ba = ch.bcr >> 16;
        words = sync == 0 ? bs : bs * (ba == 0 ? 1 : ba);
        if (words == 0) {
            words = (have + 3) / 4;
        }
    }
    std::uint32_t address = ch.madr;
    const std::uint32_t step = (ch.chcr & 2) ? -4u : 4u;
    for (std::uint64_t i = 0; i < words; ++i) {
        if (cdrom_data_fifo_size(bus.cdrom) == 0) {
            // Nothing left to read: every further word is 0. A guest-sized
            // count (up to 2^32 words) is cut to one pass over RAM, which
            // leaves RAM as the whole count would; the cost below still
            // counts every word.
            const std::uint64_t zeros = std::min<std::uint64_t>(words - i, (kLastWordOffset + 4) / 4);
            for (std::uint64_t z = 0; z < zeros; ++z) {
                const std::uint32_t off = address & kLastWordOffset;
                store_le32(&bus.ram[off], 0);
                bump_page(bus, off);
                address += step;
            }
            break;
        }
        std::uint32_t v = 0;
        for (unsigned b = 0; b < 4; ++b) {
            v |= static_cast<std::uint32_t>(cdrom_dma_read_byte(bus.cdrom)) << (8 * b);
        }
        const std::uint32_t off = address & kLastWordOffset;
        store_le32(&bus.ram[off], v);
        bump_page(bus, off);
        address += step;
    }
    if (words != 0 && ch.chcr == 0x11400100) {
        sched_schedule(bus.scheduler, EventKind::CdrDma, bus.cycle, std::max<std::uint64_t>(words / 4, 1));
        return;
    }
    if (words != 0) {
        charge_cycles(bus, static_cast<std::uint32_t>(std::min<std::uint64_t>(words * 683 / 10, 0xFFFFFFFFu)));
    }
    if (dma_complete(bus, kDmaChannelCdrom)) {
        bus_irq_raise(bus, kIrqDma);
    }
}

void start_spu(Bus& bus) {
    spu_catch_up(bus);
    DmaChannel& ch = channel(bus, kDmaChannelSpu);
    if (!(bus.dma.dpcr & (1u << 19)) || !(ch.chcr & kChcrStart) || !(bus.spu.control & (1u << 5))) {
        return;
    }
    spu_dma_started(bus.spu, bus.cycle);
    const std::uint32_t sync = (ch.chcr >> 9) & 3;
    const std::uint32_t bs = ch.bcr & 0xFFFF;
    std::uint32_t words = 0;
    if (sync == 1) {
        const std::uint64_t blocks = block_count(ch);
        words = static_cast<std::uint32_t>(std::min<std::uint64_t>(blocks * bs, 0x400000));
    } else if (sync == 0) {
        words = bs;
    }
    const std::uint32_t step = (ch.chcr & 2) ? -2u : 2u;
    std::uint32_t address = ch.madr;
    const std::uint32_t halves = 2 * words;
    if (ch.chcr & 1) {
        const std::uint32_t mode = (spu_read_register(bus.spu, 0x1F801DAE, bus.cycle) >> 4) & 3;
        const std::uint32_t stored = (bus.spu_dma_mode_gate != 0 && mode != 2) ? std::min<std::uint32_t>(halves, 2)
                                                                                : halves;
        for (std::uint32_t i = 0; i < stored; ++i) {
            const std::uint32_t off = address & kRamMask;
            const std::uint16_t h = off == kRamMask ? 0 : load_le16(&bus.ram[off]);
            spu_dma_store(bus.spu, h);
            address += step;
        }
        spu_transfer_done(bus.spu);
    } else {
        // With the SPU delay register's bits 24-27 clear, every block starts
        // with 0xFFFF and one halfword of sound RAM is passed over at its end.
        const bool plain = (bus.mem_control.regs[5] & 0x0F000000u) != 0;
        const std::uint32_t block = 2 * bs;
        // Whole pieces per call, so the pieces keep their places.
        const std::uint32_t chunk = (plain || block == 0) ? 4096u : block * std::max<std::uint32_t>(1, 4096 / block);
        std::vector<std::uint16_t> buf(std::min(halves, chunk));
        for (std::uint32_t done = 0; done < halves;) {
            const std::uint32_t n = std::min(halves - done, chunk);
            spu_dma_read(bus.spu, std::span<std::uint16_t>(buf.data(), n), block, plain);
            for (std::uint32_t i = 0; i < n; ++i) {
                const std::uint32_t off = address & kRamMask;
                if (off != kRamMask) {
                    store_le16(&bus.ram[off], buf[i]);
                    bump_page(bus, off);
                }
                address += step;
            }
            done += n;
        }
    }
    take_spu_irq(bus);
    const std::uint64_t w = words;
    const std::uint64_t t = (bus.mem_control.regs[8] & 0xE) > 5 ? 65 * w + (w + 15) / 16 : 32 * w;
    sched_schedule(bus.scheduler, EventKind::SpuDma, bus.cycle, t);
    if (sync == 1) {
        bus.block_progress[1] = block_progress(ch, bus.cycle, t);
    }
}

void start_otc(Bus& bus) {
    DmaChannel& ch = channel(bus, kDmaChannelOtc);
    if (!(bus.dma.dpcr & (1u << 27))) {
        return;
    }
    for (auto& g : bus.page_generations) {
        ++g;
    }
    if ((ch.chcr & (kChcrStart | kChcrTrigger)) != (kChcrStart | kChcrTrigger)) {
        return;
    }
    const std::uint32_t n = (ch.bcr & 0xFFFF) == 0 ? 0x10000 : (ch.bcr & 0xFFFF);
    std::uint32_t a = ch.madr;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t v = i + 1 == n ? 0x00FFFFFF : ((a - 4) & 0xFFFFFC);
        store_le32(&bus.ram[a & kLastWordOffset], v);
        a = (a & 0xFFFFFC) - 4;
    }
    const std::uint32_t s = gpu_oracle(bus) ? 0 : n + (n + 15) / 16;
    sched_schedule(bus.scheduler, EventKind::GpuOtc, bus.cycle, std::uint64_t{s} + 2);
    charge_cycles(bus, s);
}

void finish_walk(Bus& bus) {
    bus.gpu_list_walk.reset();
    sched_schedule(bus.scheduler, EventKind::GpuDma, bus.cycle, 1);
}

bool walk_enabled(const Bus& bus) {
    return (bus.dma.channels[kDmaChannelGpu].chcr & kChcrStart) && (bus.dma.dpcr & kDpcrGpuEnable);
}

// The FIFO's head will run regardless of the busy time.
bool head_runs_while_busy(const Gpu& gpu) {
    const std::uint8_t c = static_cast<std::uint8_t>(gpu.fifo.front().word >> 24);
    return (c >= 0xE3 && c <= 0xE5) || (c == 0x1F && !gpu.held_command);
}

void count_down_gpu(Gpu& gpu, std::uint64_t n) {
    gpu.busy_cycles -= std::min(gpu.busy_cycles, n);
    gpu.dma_busy_cycles -= std::min(gpu.dma_busy_cycles, n);
    gpu.ready_delay_cycles -= std::min(gpu.ready_delay_cycles, n);
}

// Whether the GPU's DMA request can change only by a GP0 or GP1 write: no
// drawing, FIFO words, delayed status change or held command.
bool gpu_request_settled(const Gpu& gpu) {
    return gpu.delayed_writes.empty() && gpu.busy_cycles == 0 && gpu.dma_busy_cycles == 0 &&
           gpu.ready_delay_cycles == 0 && gpu.fifo_words == 0 && gpu.fifo.empty() && !gpu.held_command &&
           !gpu.deferred_word_full;
}

// ---- A list that loops over empty nodes -------------------------------------
//
// The stepped walk of such a list reads a header every 10 or 11 cycles until
// its node limit and gives the GPU nothing. Once it is seen, the walk is put
// to sleep: the channel's completion is scheduled for the cycle the walk
// would end at, and the walk record is dropped, so nothing costs the host
// per cycle. Everything the program can read of the channel and the GPU
// stays as the walk would leave it. A sleeping walk is told from the saved
// state alone (a linked-list transfer busy with no walk and its completion
// more than a cycle away), and where the walk stands at any cycle follows
// from that completion and the list in RAM, so a loaded state sleeps and
// wakes exactly as the running machine would. A GPU or DPCR write, a write
// to channel 2's MADR or BCR and the start of another channel (which may
// write the list) wake it where the walk would be; a CHCR write drops it,
// as it drops a walk. While it sleeps the list takes its share of bus time
// from the processor in stretches (gpu_list_takes_bus, a GpuListSteal
// event every kListStealPeriod cycles) instead of holding the bus header by
// header, and a processor store that rewrites the looping headers is not
// followed until such a write.

// Headers the loop search follows from the list's start at most, and the
// longest loop looked for.
constexpr std::uint32_t kLoopSearchLimit = 1u << 16;
constexpr std::uint32_t kLongestLoop = 64;
// How often (in headers read) a walk looks for a loop.
constexpr std::uint32_t kLoopSearchEvery = 64;

// The cycle of a list from the channel's start: the node it is entered at,
// the 1-based count at which the walk first reads it, and the cycle's nodes
// in order from it.
struct ListLoop {
    std::uint32_t entered_at = 0;
    std::vector<std::uint32_t> nodes;
};

std::uint32_t next_node(const Bus& bus, std::uint32_t node) { return list_word(bus, node) & kLastWordOffset; }

// Whether the list from `node` comes back to it within kLongestLoop empty
// nodes: the quick look before a search from the list's start.
bool list_returns_to(const Bus& bus, std::uint32_t node) {
    std::uint32_t at = node;
    for (std::uint32_t i = 0; i < kLongestLoop; ++i) {
        const std::uint32_t h = list_word(bus, at);
        if ((h >> 24) != 0 || (h & 0x800000)) return false;
        at = h & kLastWordOffset;
        if (at == node) return true;
    }
    return false;
}

// The loop of empty nodes the list from MADR runs into, if it has one (the
// nodes before it may carry payload).
std::optional<ListLoop> find_list_loop(const Bus& bus) {
    const std::uint32_t start = bus.dma.channels[kDmaChannelGpu].madr & kLastWordOffset;
    // Brent's search: the loop's length first, then where it begins.
    std::uint32_t power = 1;
    std::uint32_t length = 1;
    std::uint32_t tortoise = start;
    if (list_word(bus, start) & 0x800000) return std::nullopt;
    std::uint32_t hare = next_node(bus, start);
    std::uint32_t steps = 0;
    while (tortoise != hare) {
        if (list_word(bus, hare) & 0x800000 || ++steps > kLoopSearchLimit) return std::nullopt;
        if (power == length) {
            tortoise = hare;
            power *= 2;
            length = 0;
        }
        hare = next_node(bus, hare);
        ++length;
    }
    std::uint32_t lead = start;
    std::uint32_t trail = start;
    for (std::uint32_t i = 0; i < length; ++i) trail = next_node(bus, trail);
    std::uint32_t before = 0;
    while (lead != trail) {
        lead = next_node(bus, lead);
        trail = next_node(bus, trail);
        ++before;
    }
    ListLoop loop;
    loop.entered_at = before + 1;
    std::uint32_t node = lead;
    for (std::uint32_t i = 0; i < length; ++i) {
        if ((list_word(bus, node) >> 24) != 0) return std::nullopt;  // a node of the loop draws
        loop.nodes.push_back(node);
        node = next_node(bus, node);
    }
    return loop;
}

// The node the walk reads as its `count`th header (count >= entered_at).
std::uint32_t loop_node(const ListLoop& loop, std::uint64_t count) {
    return loop.nodes[(count - loop.entered_at) % loop.nodes.size()];
}

// The cycles from the read of header `count` to the step that would read
// header kNodeLimit + 1 (where the walk ends): 10 a header, 11 for every
// fourth.
std::uint64_t cycles_to_walk_end(std::uint64_t count) {
    const std::uint64_t headers = std::uint64_t{kNodeLimit} - count + 1;
    return 10 * headers + (kNodeLimit / 4 - (count - 1) / 4);
}

// Whether the channel holds a sleeping walk: a linked-list transfer under
// the FIFO model busy with no walk, its completion more than a cycle away.
bool walk_sleeps(const Bus& bus) {
    const std::uint32_t chcr = bus.dma.channels[kDmaChannelGpu].chcr;
    if (bus.gpu_list_walk || !bus.gpu.fifo_model || !(chcr & kChcrStart) || ((chcr >> 9) & 3) != 2) return false;
    const std::optional<Cycle> due = sched_deadline(bus.scheduler, EventKind::GpuDma);
    return due && *due > bus.cycle + 1;
}

// Puts a walk about to read its next header to sleep when it loops over
// empty nodes with nothing else going on; true when it did.
bool put_walk_to_sleep(Bus& bus) {
    const GpuListWalk& w = *bus.gpu_list_walk;
    if (!bus.park_looping_lists || w.nodes < kLoopSearchEvery || w.nodes % kLoopSearchEvery != 0 ||
        w.nodes >= kNodeLimit || bus.limits.oracles != 0 || bus.limits.batching || !gpu_request_settled(bus.gpu) ||
        bus.gpu.polyline) {
        return false;
    }
    if (!list_returns_to(bus, w.node)) return false;
    const std::optional<ListLoop> loop = find_list_loop(bus);
    const std::uint64_t count = std::uint64_t{w.nodes} + 1;
    if (!loop || count < loop->entered_at || loop_node(*loop, count) != w.node) return false;
    bus.gpu_list_walk.reset();
    sched_schedule(bus.scheduler, EventKind::GpuDma, bus.cycle, cycles_to_walk_end(count) + 1);
    sched_schedule(bus.scheduler, EventKind::GpuListSteal, bus.cycle, kListStealPeriod - kListStealCycles);
    return true;
}

// Brings a sleeping walk back where the stepped walk would stand now.
void wake_sleeping_walk(Bus& bus) {
    if (!walk_sleeps(bus)) return;
    const std::optional<ListLoop> loop = find_list_loop(bus);
    const Cycle end = *sched_deadline(bus.scheduler, EventKind::GpuDma) - 1;  // the step the walk ends at
    sched_cancel(bus.scheduler, EventKind::GpuDma);
    sched_cancel(bus.scheduler, EventKind::GpuListSteal);
    bus.device_horizon = 0;
    if (!loop) {
        // The list no longer loops as it did: the walk ends now.
        sched_schedule(bus.scheduler, EventKind::GpuDma, bus.cycle, 1);
        return;
    }
    // The last header read by now: the largest count whose read is at or
    // before this cycle.
    const Cycle now = bus.cycle;
    std::uint64_t lo = loop->entered_at;
    std::uint64_t hi = kNodeLimit;
    if (end < cycles_to_walk_end(lo) || end - cycles_to_walk_end(lo) > now) {
        // A completion too far off for the walk to have reached the loop (a
        // state made otherwise): the walk ends now.
        sched_schedule(bus.scheduler, EventKind::GpuDma, bus.cycle, 1);
        return;
    }
    while (lo < hi) {
        const std::uint64_t mid = (lo + hi + 1) / 2;
        if (end - cycles_to_walk_end(mid) <= now) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    const std::uint64_t count = lo;
    const std::uint32_t node = loop_node(*loop, count);
    const Cycle since = now - (end - cycles_to_walk_end(count));
    const std::uint32_t stall = count % 4 == 0 ? 9 : 8;
    GpuListWalk w;
    w.nodes = static_cast<std::uint32_t>(count);
    w.next = list_word(bus, node) & 0xFFFFFF;
    w.word_addr = node + 4;
    w.words_left = 0;
    if (since <= stall) {
        w.node = node;
        w.reading_header = false;
        w.stall = static_cast<std::uint32_t>(stall - since);
    } else {
        w.node = w.next & kLastWordOffset;
        w.reading_header = true;
        w.stall = 0;
    }
    bus.gpu_list_walk = w;
}

}  // namespace

bool dma_write_register(Bus& bus, std::uint32_t phys, std::uint32_t value) {
    dma_update_block_progress(bus);
    Dma& dma = bus.dma;
    const std::uint32_t word = phys & ~3u;
    if (word == kDmaDpcr) {
        wake_sleeping_walk(bus);  // the walk stands where it is before the write
        dma.dpcr = value;
        dma_wake_gpu(bus);
        return false;
    }
    if (word == kDmaDicr) {
        const std::uint32_t old = dma.dicr;
        dma.dicr = (value & 0x00FF003F) | (old & ~value & 0x7F000000);
        return !(old & (1u << 23)) && (dma.dicr & (1u << 23)) && (dma.dicr & 0x7F000000);
    }
    const std::uint32_t off = word - kDmaBase;
    const unsigned c = off >> 4;
    if (c >= kDmaChannels) {
        return false;
    }
    DmaChannel& ch = dma.channels[c];
    if (c == kDmaChannelGpu && (off & 0xC) != 0x8) {
        wake_sleeping_walk(bus);  // the list is found from MADR
    }
    switch (off & 0xC) {
        case 0x0:
            ch.madr = value & 0xFFFFFF;
            return false;
        case 0x4:
            ch.bcr = value;
            return false;
        case 0x8:
            if (c == kDmaChannelGpu && walk_sleeps(bus)) {
                // As a write drops a walk in flight.
                sched_cancel(bus.scheduler, EventKind::GpuDma);
                sched_cancel(bus.scheduler, EventKind::GpuListSteal);
            }
            ch.chcr = c == kDmaChannelOtc ? ((value & 0x51000000) | 2) : value;
            break;
        default:
            return false;
    }
    if (value & kChcrStart) {
        ++dma.starts_a[c];
        ++dma.starts_b[c];
        dma_start_channel(bus, c);
    } else if (c == kDmaChannelGpu) {
        gpu_dma_flush_payload(bus);
    }
    return false;
}

void dma_start_channel(Bus& bus, unsigned c) {
    static const std::uint8_t wedged = switches::wedge_dma();
    if (wedged & (1u << c)) {
        return;
    }
    if (c != kDmaChannelGpu) {
        wake_sleeping_walk(bus);  // the transfer may write the list
    }
    switch (c) {
        case kDmaChannelMdecIn:
            mdec_in_dma_start(bus);
            break;
        case kDmaChannelMdecOut:
            mdec_out_dma_start(bus);
            break;
        case kDmaChannelGpu:
            start_gpu(bus);
            break;
        case kDmaChannelCdrom:
            start_cdrom(bus);
            break;
        case kDmaChannelSpu:
            start_spu(bus);
            break;
        case kDmaChannelOtc:
            start_otc(bus);
            break;
        default:
            // Channel 5 moves nothing.
            break;
    }
}

void dma_note_list_cycle(Bus& bus) {
    if (bus.dma.ll_cycles++ == 0) {
        std::fprintf(stderr, "%s\n", kGpuListCycleMessage);
    }
}

bool dma_complete(Bus& bus, unsigned c) {
    DmaChannel& ch = channel(bus, c);
    if (c == kDmaChannelGpu) {
        sched_cancel(bus.scheduler, EventKind::GpuListSteal);  // a list that looped has ended
    }
    if (c == kDmaChannelGpu || c == kDmaChannelSpu) {
        std::optional<DmaBlockProgress>& rec = bus.block_progress[c == kDmaChannelGpu ? 0 : 1];
        if (rec && (ch.chcr & kChcrStart)) {
            move_block_registers(ch, *rec, rec->blocks);
        }
        rec.reset();
    }
    if (c == kDmaChannelCdrom) {
        ch.chcr &= ~(kChcrStart | kChcrTrigger);
    } else if (c == kDmaChannelOtc) {
        ch.chcr = 2;
    } else {
        ch.chcr &= ~kChcrStart;
    }
    Dma& dma = bus.dma;
    if ((dma.dicr & (1u << 23)) && (dma.dicr & (1u << (16 + c)))) {
        const bool edge = !(dma.dicr & (1u << 15)) && !(dma.dicr & 0x7F000000);
        dma.dicr |= 1u << (24 + c);
        return edge;
    }
    return false;
}

bool gpu_dma_feeding(const Bus& bus) {
    const DmaChannel& ch = bus.dma.channels[kDmaChannelGpu];
    if ((ch.chcr & (kChcrStart | 1u)) != (kChcrStart | 1u)) {
        return false;
    }
    return bus.gpu_list_walk.has_value() || sched_is_pending(bus.scheduler, EventKind::GpuDma);
}

void dma_update_block_progress(Bus& bus) {
    for (unsigned i = 0; i < 2; ++i) {
        std::optional<DmaBlockProgress>& rec = bus.block_progress[i];
        if (!rec) {
            continue;
        }
        DmaChannel& ch = channel(bus, i == 0 ? kDmaChannelGpu : kDmaChannelSpu);
        if (!(ch.chcr & kChcrStart)) {
            rec.reset();
            continue;
        }
        std::uint64_t done = rec->blocks;
        if (bus.cycle < rec->end) {
            const std::uint64_t elapsed = bus.cycle > rec->start ? bus.cycle - rec->start : 0;
            const std::uint64_t span = rec->end > rec->start ? rec->end - rec->start : 1;
            done = std::uint64_t{rec->blocks} * elapsed / span;
        }
        move_block_registers(ch, *rec, done);
    }
}

// ---- The stepped linked-list walk -------------------------------------------

void gpu_ll_step(Bus& bus) {
    if (!bus.gpu_list_walk) {
        return;
    }
    if (!(channel(bus, kDmaChannelGpu).chcr & kChcrStart)) {
        bus.gpu_list_walk.reset();
        return;
    }
    if (!(bus.dma.dpcr & kDpcrGpuEnable)) {
        return;
    }
    GpuListWalk& w = *bus.gpu_list_walk;
    Gpu& gpu = bus.gpu;
    if (w.stall > 0) {
        --w.stall;
        return;
    }
    if (w.reading_header) {
        if (gpu.polyline) {
            return;
        }
        if (!gpu.fifo.empty() && (image_transfer_active(gpu) || gpu.fifo.size() >= gp0_fifo_head_limit(gpu))) {
            return;
        }
        if (!gpu_requests_dma(bus)) {
            return;
        }
        if (w.nodes >= kNodeLimit) {
            // A list that loops back on itself ends here, as the immediate
            // walk does at its node limit.
            dma_note_list_cycle(bus);
            finish_walk(bus);
            return;
        }
        if (put_walk_to_sleep(bus)) {
            return;
        }
        const std::uint32_t h = list_word(bus, w.node);
        ++w.nodes;
        w.words_left = h >> 24;
        if (!check_node_size(bus, h, w.node, nullptr)) {
            bus.gpu_list_walk.reset();  // the run stops: the walk goes no further
            return;
        }
        w.next = h & 0xFFFFFF;
        w.word_addr = w.node + 4;
        w.reading_header = false;
        w.stall = w.words_left > 0 ? 15 : (w.nodes % 4 == 0 ? 9 : 8);
        return;
    }
    if (w.words_left > 0) {
        if (!bus.gpu_dma_overflow_drop && !gpu_dma_ready(gpu)) {
            return;
        }
        const std::uint32_t word = list_word(bus, w.word_addr);
        --w.words_left;
        w.word_addr += 4;
        gpu_gp0_write(gpu, word);
        return;
    }
    if (w.next & 0x800000) {
        finish_walk(bus);
        return;
    }
    w.node = w.next & kLastWordOffset;
    w.reading_header = true;
}

std::uint32_t gpu_ll_idle_cycles(Bus& bus, std::uint32_t limit) {
    if (!bus.gpu_list_walk || !(channel(bus, kDmaChannelGpu).chcr & kChcrStart)) {
        return 0;
    }
    const GpuListWalk& w = *bus.gpu_list_walk;
    const Gpu& gpu = bus.gpu;
    if (bus.dma.dpcr & kDpcrGpuEnable) {
        if (w.stall > 0) {
            limit = std::min(limit, w.stall);
        } else if (w.reading_header) {
            if (!gpu.polyline && (gpu.fifo.empty() || (!image_transfer_active(gpu) &&
                                                       gpu.fifo.size() < gp0_fifo_head_limit(gpu)))) {
                return 0;
            }
        } else if (w.words_left == 0 || bus.gpu_dma_overflow_drop || gpu_dma_ready(gpu)) {
            return 0;
        }
    }
    if (limit == 0) {
        return 0;
    }
    const std::uint64_t b = gpu.busy_cycles;
    if (!gpu.fifo.empty() && !gpu.vram_read) {
        if (gpu.vram_write || b < 2) {
            return 0;
        }
        if (!gpu.polyline && head_runs_while_busy(gpu)) {
            return 0;
        }
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(b - 1, limit));
    }
    if (!gpu.held_command) {
        return limit;
    }
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(b > 0 ? b - 1 : 0, limit));
}

std::uint32_t gpu_ll_burst(Bus& bus, std::uint32_t cycles_left) {
    if (!bus.gpu_list_walk) {
        return 0;
    }
    GpuListWalk& w = *bus.gpu_list_walk;
    Gpu& gpu = bus.gpu;
    if (w.reading_header || w.words_left == 0 || w.stall != 0 || bus.gpu_dma_overflow_drop || !walk_enabled(bus) ||
        !gpu.fifo_model || image_transfer_active(gpu) || gpu.polyline || gpu.fifo.empty()) {
        return 0;
    }
    const std::uint64_t b = gpu.busy_cycles;
    if (b < 2 || head_runs_while_busy(gpu)) {
        return 0;
    }
    const std::size_t limit = gp0_fifo_limit(gpu);
    const std::uint64_t room = limit > gpu.fifo.size() ? limit - gpu.fifo.size() : 0;
    const auto k = static_cast<std::uint32_t>(
        std::min<std::uint64_t>({room, b - 1, w.words_left, cycles_left}));
    for (std::uint32_t i = 0; i < k; ++i) {
        gp0_fifo_append(gpu, FifoEntry{list_word(bus, w.word_addr), true});
        w.word_addr += 4;
    }
    w.words_left -= k;
    return k;
}

void gpu_ll_settle(Bus& bus) {
    for (std::uint32_t i = 0; i < (1u << 26) && bus.gpu_list_walk; ++i) {
        GpuListWalk& w = *bus.gpu_list_walk;
        w.stall = 0;
        const GpuListWalk before = w;
        gpu_ll_step(bus);
        if (bus.gpu.fifo_model && (!bus.gpu.fifo.empty() || bus.gpu.held_command)) {
            gpu_advance(bus.gpu, 0);
        }
        if (!bus.gpu_list_walk) {
            break;
        }
        const GpuListWalk& after = *bus.gpu_list_walk;
        if (after.node == before.node && after.word_addr == before.word_addr &&
            after.words_left == before.words_left && after.reading_header == before.reading_header) {
            break;
        }
    }
}

void gpu_dma_flush_payload(Bus& bus) {
    if (!bus.gpu_list_walk || bus.gpu_list_walk->reading_header) {
        return;
    }
    GpuListWalk& w = *bus.gpu_list_walk;
    while (w.words_left > 0) {
        const std::uint32_t word = list_word(bus, w.word_addr);
        --w.words_left;
        w.word_addr += 4;
        if (bus.gpu.fifo_model) {
            gp0_fifo_push(bus.gpu, word, true);
        } else {
            gp0_process_word(bus.gpu, word, true);
        }
    }
}

void advance_clock_plain(Bus& bus, std::uint64_t n) {
    bus.cycle = sat_add(bus.cycle, n);
    if (!gpu_fifo_idle(bus.gpu) || (bus.gpu.busy_cycles | bus.gpu.dma_busy_cycles | bus.gpu.ready_delay_cycles) != 0) {
        gpu_advance(bus.gpu, n);
    }
}

void gpu_ll_advance(Bus& bus, std::uint32_t n) {
    if (gpu_oracle(bus)) {
        gpu_ll_settle(bus);
        if (!bus.gpu_list_walk) {
            advance_clock_plain(bus, n);
            return;
        }
    }
    std::uint32_t left = n;
    while (left > 0) {
        if (!bus.gpu_list_walk) {
            // An ended walk has no idle cycles: the rest is plain time.
            advance_clock_plain(bus, left);
            return;
        }
        const std::uint32_t k = gpu_ll_burst(bus, left);
        if (k > 0) {
            bus.cycle = sat_add(bus.cycle, Cycle{k});
            count_down_gpu(bus.gpu, k);
            left -= k;
            continue;
        }
        const std::uint32_t m = std::min(left, gpu_ll_idle_cycles(bus, left));
        if (m > 0) {
            bus.cycle = sat_add(bus.cycle, Cycle{m});
            count_down_gpu(bus.gpu, m);
            GpuListWalk& w = *bus.gpu_list_walk;
            if (w.stall > 0 && (bus.dma.dpcr & kDpcrGpuEnable)) {
                w.stall -= std::min(w.stall, m);
            }
            left -= m;
            continue;
        }
        advance_clock_plain(bus, 1);
        gpu_ll_step(bus);
        --left;
    }
}

namespace {

}  // namespace

void dma_retry_deferred_gpu(Bus& bus) {
    if (!bus.gpu_dma_deferred) {
        return;
    }
    if (walk_sleeps(bus) && !sched_is_pending(bus.scheduler, EventKind::GpuListSteal)) {
        // A state saved before sleeping lists took bus time.
        sched_schedule(bus.scheduler, EventKind::GpuListSteal, bus.cycle, kListStealPeriod - kListStealCycles);
    }
    if (sched_is_pending(bus.scheduler, EventKind::GpuDma)) {
        bus.gpu_dma_deferred = false;
    } else {
        dma_start_channel(bus, kDmaChannelGpu);
        // A channel that waits for a GPU that cannot change by itself sleeps,
        // costing nothing per cycle, until a GPU or DPCR write wakes it.
        if (bus.gpu_dma_deferred && gpu_request_settled(bus.gpu)) {
            bus.gpu_dma_deferred = false;
        }
    }
}

void gpu_list_takes_bus(Bus& bus, Cycle deadline) {
    if (!walk_sleeps(bus)) {
        return;  // the list ended or woke in the same pass
    }
    const Cycle late = bus.cycle > deadline ? bus.cycle - deadline : 0;
    sched_schedule(bus.scheduler, EventKind::GpuListSteal, deadline, kListStealPeriod * (1 + late / kListStealPeriod));
    charge_cycles(bus, static_cast<std::uint32_t>(kListStealCycles));
}

void dma_wake_gpu(Bus& bus) {
    wake_sleeping_walk(bus);
    const DmaChannel& ch = channel(bus, kDmaChannelGpu);
    if ((ch.chcr & kChcrStart) && !bus.gpu_dma_deferred && !bus.gpu_list_walk &&
        !sched_is_pending(bus.scheduler, EventKind::GpuDma)) {
        bus.gpu_dma_deferred = true;
        bus.device_horizon = 0;
    }
}

void dma_place_horizon(Bus& bus) {
    bus.dma_busy_valid_until = 0;
    bus.device_horizon = 0;
    if (!bus.gpu_list_walk || bus.limits.batching || gpu_oracle(bus) || bus.gpu_dma_deferred) {
        return;
    }
    const std::uint32_t idle = gpu_ll_idle_cycles(bus, kU32Max);
    if (idle != 0) {
        bus.device_horizon = sat_add(bus.cycle, Cycle{idle});
    } else {
        bus.device_horizon = bus.cycle;
        bus.last_dma_state_change = bus.cycle;
    }
}

}  // namespace corvane
