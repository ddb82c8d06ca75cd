// DMA channels 0 and 1: the MDEC's input and output.
#include "emulator-core/dma/mdec_channels.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/dma/dma_controller.hpp"
#include "emulator-core/switches/switches.hpp"

namespace corvane {

namespace {

// Moves words between RAM and the MDEC at the moment a channel starts; the scheduler events only
// mark the channel complete later. An input start feeds the MDEC, then either schedules MdecIn or,
// when a decode is running, goes straight on to the output start. In that second case channel 0
// stays busy until the MdecOut handler finds the decoder drained. An input start that comes too
// early leaves dma_in_waiting set, and MDEC register writes retry it. Both directions bump the
// generation of the RAM pages they write or leave RAM untouched, and both leave MADR where the
// full word count puts it.
constexpr std::uint32_t kDpcrMdecIn = 1u << 3;
constexpr std::uint32_t kDpcrMdecOut = 1u << 7;
constexpr std::uint32_t kWordMask = 0x1FFFFC;
constexpr std::uint64_t kRamWords = kRamBytes / 4;
constexpr std::uint64_t kOutCyclesPerWord = 24;

// The switch is read on the first call and kept for the life of the process.
bool tracing() {
    static const bool on = switches::trace_mdec_dma();
    return on;
}

const char* mdec_yes_no(bool b) { return b ? "true" : "false"; }

// Words of a transfer: the block size, times the block count (0 = 1) in
// sync mode 1; nothing in sync modes 2 and 3.
std::uint64_t transfer_words(const DmaChannel& ch) {
    const std::uint64_t bs = ch.bcr & 0xFFFF;
    const std::uint64_t ba = ch.bcr >> 16;
    switch ((ch.chcr >> 9) & 3) {
        case 0:
            return bs;
        case 1:
            return bs * (ba == 0 ? 1 : ba);
        default:
            return 0;
    }
}

void trace_start(const Bus& bus, unsigned c) {
    if (!tracing()) {
        return;
    }
    const DmaChannel& ch = bus.dma.channels[c];
    std::fprintf(stderr, "[mdec-dma] start ch=%u cycle=%llu dpcr=0x%08x bcr=0x%08x chcr=0x%08x out_ready=%s\n", c,
                 static_cast<unsigned long long>(bus.cycle), bus.dma.dpcr, ch.bcr, ch.chcr,
                 mdec_yes_no(mdec_can_output(bus.mdec)));
}

// Works on one contiguous stretch. The last page comes from the last byte written, so 0x200 bytes
// at 0x1FFE00 touch page 0x1FF and not 0x200. Without the early return, a start of 0 with no bytes
// would wrap to a huge last page.
void bump_range(Bus& bus, std::uint32_t start, std::uint32_t bytes) {
    if (bytes == 0) {
        return;
    }
    for (std::uint32_t page = start >> 12; page <= (start + bytes - 1) >> 12; ++page) {
        ++bus.page_generations[page];
    }
}

// Once the MDEC can produce nothing more, the rest of a transfer is zeros;
// more of them than RAM holds leave RAM all zero, wherever they start.
bool zeros_cover_ram(const Bus& bus, std::uint64_t left) {
    return left > kRamWords && !mdec_can_output(bus.mdec);
}

void zero_ram(Bus& bus) {
    std::memset(bus.ram.get(), 0, kRamBytes);
    for (auto& g : bus.page_generations) {
        ++g;
    }
}

// Address up, wrapping from the end of RAM to 0; returns the end address
// (0x200000 for a transfer that ends exactly at the end of RAM).
std::uint32_t out_up(Bus& bus, std::uint32_t a, std::uint64_t left) {
    std::uint32_t e = a;
    while (left > 0) {
        if (zeros_cover_ram(bus, left)) {
            zero_ram(bus);
            // Taking 4 off before the modulo and adding it back makes an exact finish at the end
            // of RAM give 0x200000 instead of 0, as the normal path does. From a = 0 with 0x100000
            // words left: 0x3FFFFC % 0x200000 + 4 = 0x200000.
            const std::uint64_t end = (std::uint64_t{a} + 4 * left - 4) % kRamBytes + 4;
            return static_cast<std::uint32_t>(end);
        }
        // One pass stops at the end of RAM so the span stays contiguous. 0x100 words at 0x1FFE00
        // go as 0x80 words there and 0x80 from address 0, ending at 0x200.
        const std::uint64_t n = std::min<std::uint64_t>(left, (kRamBytes - a) / 4);
        mdec_dma_out_bytes(bus.mdec, std::span<std::uint8_t>(&bus.ram[a], static_cast<std::size_t>(4 * n)));
        bump_range(bus, a, static_cast<std::uint32_t>(4 * n));
        e = a + static_cast<std::uint32_t>(4 * n);
        left -= n;
        a = e & kWordMask;
    }
    return e;
}

// Address down: word by word at a, a -= 4 after each; returns a.
std::uint32_t out_down(Bus& bus, std::uint32_t a, std::uint64_t left) {
    std::array<std::uint32_t, 1024> buf{};
    while (left > 0) {
        if (zeros_cover_ram(bus, left)) {
            zero_ram(bus);
            return a - static_cast<std::uint32_t>(4 * left);
        }
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, buf.size()));
        mdec_dma_out(bus.mdec, std::span<std::uint32_t>(buf.data(), n));
        for (std::size_t i = 0; i < n; ++i) {
            // Only the offset is masked; a itself runs on below 0. Four words from 0x8 land at
            // 0x8, 0x4, 0x0 and 0x1FFFFC, and the caller's 24-bit mask turns the result into
            // 0xFFFFF8.
            const std::uint32_t off = a & kWordMask;
            store_le32(&bus.ram[off], buf[i]);
            bump_page(bus, off);
            a -= 4;
        }
        left -= n;
    }
    return a;
}

// Also true for an empty queue, so input without padding counts as used up.
bool all_end_codes(const MdecQueue& q) {
    const auto rest = q.pending();
    return std::all_of(rest.begin(), rest.end(), [](std::uint16_t h) { return h == kMdecEndCode; });
}

}  // namespace

void mdec_in_dma_start(Bus& bus) {
    trace_start(bus, kDmaChannelMdecIn);
    DmaChannel& ch = bus.dma.channels[kDmaChannelMdecIn];
    Mdec& m = bus.mdec;
    if (!(bus.dma.dpcr & kDpcrMdecIn) || !(ch.chcr & kChcrStart)) {
        m.dma_in_waiting = false;
        return;
    }
    if (!mdec_requests_input(m)) {
        if (tracing()) {
            std::fprintf(stderr, "[mdec-dma] input waits for the data-in request cycle=%llu\n",
                         static_cast<unsigned long long>(bus.cycle));
        }
        // MADR stays as it was and no event is scheduled; mdec_in_dma_retry starts the transfer
        // from the beginning.
        m.dma_in_waiting = true;
        return;
    }
    m.dma_in_waiting = false;
    const std::uint64_t words = transfer_words(ch);
    const std::uint32_t a = ch.madr & kWordMask;
    const bool down = (ch.chcr & 2) != 0;
    // The sum is 64-bit, so a huge word count cannot wrap and pass the test. This path needs one
    // contiguous stretch; going down or crossing the end of RAM takes the word-by-word path.
    if (!down && a + 4 * words <= kRamBytes) {
        mdec_dma_in_bytes(m, std::span<const std::uint8_t>(&bus.ram[a], static_cast<std::size_t>(4 * words)));
        ch.madr = static_cast<std::uint32_t>(a + 4 * words);
    } else {
        // Words past the MDEC's input cap would be dropped by it: they are
        // not collected, but the address moves over all of them.
        const auto kept = static_cast<std::size_t>(std::min<std::uint64_t>(words, kMdecInputCapacity / 2));
        std::vector<std::uint32_t> list(kept);
        std::uint32_t p = a;
        for (std::size_t i = 0; i < kept; ++i) {
            list[i] = load_le32(&bus.ram[p & kWordMask]);
            p += down ? -4u : 4u;
        }
        mdec_dma_in(m, list);
        // Losing the high bits is harmless because MADR keeps only 24. 32 words down from 0x40
        // give 0x40 - 0x80, stored as 0xFFFFC0.
        const auto moved = static_cast<std::uint32_t>(4 * words);
        ch.madr = (down ? a - moved : a + moved) & 0xFFFFFC;
    }
    const bool decoding = mdec_decoding(m);
    if (tracing()) {
        char next[24] = "None";
        if (!m.input.empty()) {
            std::snprintf(next, sizeof next, "Some(%u)", static_cast<unsigned>(m.input.at(0)));
        }
        std::fprintf(stderr,
                     "[mdec-dma] input accepted cycle=%llu words=%llu command=0x%08x state=%.*s rle=%zu next=%s "
                     "out_ready=%s wait_for_out=%s\n",
                     static_cast<unsigned long long>(bus.cycle), static_cast<unsigned long long>(words),
                     mdec_last_command(m), static_cast<int>(mdec_input_state(m).size()), mdec_input_state(m).data(),
                     m.input.size(), next, mdec_yes_no(!m.output.empty()), mdec_yes_no(decoding));
    }
    // No MdecIn is scheduled here, or channel 0 would complete before its input was used. Channel
    // 1 may have been started earlier with nothing to output, so it gets another try now.
    if (decoding) {
        mdec_out_dma_start(bus);
        return;
    }
    sched_schedule(bus.scheduler, EventKind::MdecIn, bus.cycle, words);
}

void mdec_out_dma_start(Bus& bus) {
    trace_start(bus, kDmaChannelMdecOut);
    DmaChannel& ch = bus.dma.channels[kDmaChannelMdecOut];
    const bool pending = sched_is_pending(bus.scheduler, EventKind::MdecOut);
    const bool can_out = mdec_can_output(bus.mdec);
    // A second start during a pending MdecOut would move data before the first transfer has
    // completed. Unlike the input, no wait is recorded: another start call has to come.
    if (pending || !can_out) {
        if (tracing()) {
            std::fprintf(stderr, "[mdec-dma] output deferred cycle=%llu pending=%s can_out=%s\n",
                         static_cast<unsigned long long>(bus.cycle), mdec_yes_no(pending), mdec_yes_no(can_out));
        }
        return;
    }
    // Needed because an input start calls this even when channel 1 is idle.
    if (!(bus.dma.dpcr & kDpcrMdecOut) || !(ch.chcr & kChcrStart)) {
        if (tracing()) {
            std::fprintf(stderr, "[mdec-dma] output not armed cycle=%llu dpcr=0x%08x bcr=0x%08x chcr=0x%08x\n",
                         static_cast<unsigned long long>(bus.cycle), bus.dma.dpcr, ch.bcr, ch.chcr);
        }
        return;
    }
    const std::uint64_t words = transfer_words(ch);
    const std::uint32_t a = ch.madr & kWordMask;
    if (words == 0) {
        ch.madr = a;
    } else if (!(ch.chcr & 2)) {
        // The wider mask keeps bit 21, so a transfer ending at the end of RAM leaves MADR at
        // 0x200000.
        ch.madr = out_up(bus, a, words) & 0xFFFFFC;
    } else {
        ch.madr = out_down(bus, a, words) & 0xFFFFFC;
    }
    // The data is already in RAM; only completion is delayed. 128 words take 3072 cycles.
    const std::uint64_t delay = sat_mul(words, kOutCyclesPerWord);
    sched_schedule(bus.scheduler, EventKind::MdecOut, bus.cycle, delay);
    if (tracing()) {
        std::fprintf(stderr, "[mdec-dma] output scheduled cycle=%llu words=%llu delay=%llu\n",
                     static_cast<unsigned long long>(bus.cycle), static_cast<unsigned long long>(words),
                     static_cast<unsigned long long>(delay));
    }
}

void mdec_in_dma_retry(Bus& bus) {
    Mdec& m = bus.mdec;
    if (!m.dma_in_waiting) {
        return;
    }
    // A stopped channel forgets its wait. With only the DPCR bit off the wait is kept, whereas
    // calling mdec_in_dma_start would drop it.
    if (!(bus.dma.channels[kDmaChannelMdecIn].chcr & kChcrStart)) {
        m.dma_in_waiting = false;
    } else if (mdec_requests_input(m) && (bus.dma.dpcr & kDpcrMdecIn)) {
        mdec_in_dma_start(bus);
    }
}

bool mdec_out_dma_due(Bus& bus) {
    Mdec& m = bus.mdec;
    if (tracing()) {
        std::fprintf(stderr, "[mdec-dma] output due cycle=%llu target=%llu ch0=0x%08x ch1=0x%08x\n",
                     static_cast<unsigned long long>(bus.cycle),
                     static_cast<unsigned long long>(bus.scheduler.deadline[static_cast<unsigned>(EventKind::MdecOut)]),
                     bus.dma.channels[kDmaChannelMdecIn].chcr, bus.dma.channels[kDmaChannelMdecOut].chcr);
    }
    bool edge = false;
    // With two macroblocks queued and one transferred, the second's codes are still in the input,
    // so the decode goes on and channel 0 stays busy. After the second only end codes remain, and
    // the decode ends.
    if (mdec_decoding(m) && m.output.empty() && all_end_codes(m.input)) {
        m.status &= ~(kMdecBusy | kMdecInputTaken);
        m.input.clear();
        // Input written by the CPU ends the decode too; channel 0 completes
        // (and may raise its interrupt) only when it was running.
        if (bus.dma.channels[kDmaChannelMdecIn].chcr & kChcrStart) {
            edge = dma_complete(bus, kDmaChannelMdecIn);
        }
    }
    // dma_complete must stay on the left: with edge first, a true edge would skip the call and
    // leave channel 1 busy.
    return dma_complete(bus, kDmaChannelMdecOut) || edge;
}

bool mdec_in_dma_due(Bus& bus) { return dma_complete(bus, kDmaChannelMdecIn); }

// The write comes first so that the retry sees a request it has just enabled.
void mdec_write_and_retry(Bus& bus, std::uint32_t addr, std::uint32_t value) {
    mdec_write_register(bus.mdec, addr, value, bus.cycle);
    mdec_in_dma_retry(bus);
}

}  // namespace corvane
