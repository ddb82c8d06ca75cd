/*
 * Detects a cache-control or SR change made while a DMA channel is busy and acts on it by the mode
 * in bus.check_cc_dma. cc_dma_before_change runs ahead of the change and calls cc_dma_check, which
 * filters by candidate and busy mask, counts the hit and then stops the run, prints, or returns a
 * RAM word. An injected word travels on through cpu.fetch_override. The counter bus.cc_dma_hits
 * numbers the reports and also tells cc_dma_before_change whether this check found a hazard.
 */
#include "emulator-core/limits/cc_dma.hpp"

#include <cstdio>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/bus/glue.hpp"
#include "emulator-core/cpu/block_cache.hpp"
#include "emulator-core/cpu/cpu.hpp"

namespace corvane {

namespace {

// Hits after this one print the short form, and inject mode stops naming
// the injected word.
constexpr std::uint64_t kFullReports = 8;

// digits is the zero-padded width after the 0x: 0x804 with 5 digits gives 0x00804. Eight digits,
// the widest used here, need 11 bytes with the terminator.
std::string hex(std::uint32_t v, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%0*x", digits, v);
    return buf;
}

}  // namespace

bool is_cc_dma_candidate(const CacheChange& change) noexcept {
    switch (change.kind) {
        case CacheChangeKind::CacheControlWrite:
            // XOR leaves the bits that differ, so writing the same value back is no candidate.
            // 0x1E988 -> 0x00804 differs in 0x1E18C, of which the mask keeps 0x1E088.
            return ((change.a ^ change.b) & kCacheControlBusBits) != 0;
        case CacheChangeKind::SrWrite:
            // Only the step from 0 to 1 counts; a write that keeps the bit set or clears it is
            // ignored.
            return (change.b & kSrIsolateCache) != 0 && (change.a & kSrIsolateCache) == 0;
        case CacheChangeKind::HleFlushCache:
            return true;
    }
    return false;
}

std::string describe_cache_change(const CacheChange& change) {
    switch (change.kind) {
        case CacheChangeKind::CacheControlWrite:
            return "cache_control " + hex(change.a, 5) + " -> " + hex(change.b, 5) + " (bus bits changed: " +
                   hex((change.a ^ change.b) & kCacheControlBusBits, 5) + ")";
        case CacheChangeKind::SrWrite:
            return "SR " + hex(change.a, 8) + " -> " + hex(change.b, 8) + " (IsC set)";
        case CacheChangeKind::HleFlushCache:
            break;
    }
    return "HLE A(44h) FlushCache from ra=" + hex(change.a, 8) + " (the BIOS routine writes cache_control " +
           hex(change.b, 5) + " -> 0x00804 and sets SR.IsC)";
}

std::string cc_dma_hazard_message(const Bus& bus, std::uint32_t pc, const CacheChange& change, std::uint8_t busy) {
    std::string list;
    for (unsigned c = 0; c < kDmaChannels; ++c) {
        if (busy & (1u << c)) {
            const DmaChannel& ch = bus.dma.channels[c];
            list += " DMA" + std::to_string(c) + "[MADR=" + hex(ch.madr, 8) + " BCR=" + hex(ch.bcr, 8) +
                    " CHCR=" + hex(ch.chcr, 8) + "]";
        }
    }
    return "CC_DMA_HAZARD: pc=" + hex(pc, 8) + " " + describe_cache_change(change) +
           " while a DMA channel is busy:" + list +
           ". On silicon the next instruction fetch returns the DMA's word (Ostrel PSX console freeze, "
           "2026-10-22). Idle every DMA channel and mask interrupts before changing cache_control bits "
           "13..16/7/3 or setting SR.IsC.";
}

std::optional<std::uint32_t> cc_dma_check(Bus& bus, std::uint32_t pc, const CacheChange& change) {
    const switches::CcDmaCheck mode = bus.check_cc_dma;
    if (mode == switches::CcDmaCheck::Off || !is_cc_dma_candidate(change)) {
        return std::nullopt;
    }
    const std::uint8_t busy = dma_busy_mask(bus);
    if (busy == 0) {
        return std::nullopt;
    }
    // Counted before the mode is examined, so fail mode counts too and cc_dma_before_change can
    // see the hit.
    bus.cc_dma_hits = sat_add(bus.cc_dma_hits, std::uint64_t{1});
    const std::uint64_t n = bus.cc_dma_hits;
    const std::string message = cc_dma_hazard_message(bus, pc, change, busy);
    if (mode == switches::CcDmaCheck::Fail) {
        // The first stop of a run is the one reported.
        if (!bus.run_stop) {
            bus.run_stop = message;
        }
        return std::nullopt;
    }
    if (n <= kFullReports) {
        std::fprintf(stderr, "[cc-dma] hit %llu: %s\n", static_cast<unsigned long long>(n), message.c_str());
    } else {
        std::fprintf(stderr, "[cc-dma] hit %llu: pc=%s %s busy=%s\n", static_cast<unsigned long long>(n),
                     hex(pc, 8).c_str(), describe_cache_change(change).c_str(), hex(busy, 2).c_str());
    }
    if (mode == switches::CcDmaCheck::Warn) {
        return std::nullopt;
    }
    unsigned d = 2;
    // Without channel 2 the lowest set bit wins: busy 0x48 gives channel 3. __builtin_ctz is
    // undefined for 0, which the early return on an idle mask rules out.
    if ((busy & (1u << 2)) == 0) {
        d = static_cast<unsigned>(__builtin_ctz(busy));
    }
    // The mask drops the low two bits and everything above 2 MB: MADR 0xFF004203 reads the word at
    // 0x4200.
    const std::uint32_t w = ram_word(bus, bus.dma.channels[d].madr & 0x1FFFFC);
    if (n <= kFullReports) {
        std::fprintf(stderr, "[cc-dma] injecting DMA%u word %s as the next bus fetch\n", d, hex(w, 8).c_str());
    }
    return w;
}

bool cc_dma_before_change(Cpu& cpu, Bus& bus, std::uint32_t pc, const CacheChange& change) {
    // Taken before the check, because run_stop may already be set by an earlier stop and so cannot
    // tell whether this change is the hazard.
    const std::uint64_t hits = bus.cc_dma_hits;
    const std::optional<std::uint32_t> word = cc_dma_check(bus, pc, change);
    if (word) {
        // The word has to arrive as the next instruction fetch, so block use goes off and the
        // compiled blocks are dropped with it. Nothing here turns blocks on again, and the change
        // itself still goes ahead.
        cpu.fetch_override = *word;
        cpu.block_cache_enabled = false;
        invalidate_compiled_code(cpu);
        return true;
    }
    // In fail mode a hazard found here stopped the run.
    return !(bus.check_cc_dma == switches::CcDmaCheck::Fail && bus.cc_dma_hits != hits);
}

void invalidate_compiled_code(Cpu& cpu) { flush_block_cache(cpu); }

}  // namespace corvane
