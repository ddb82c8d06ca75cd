/*
 * Fetches instruction words for the emulated CPU and charges the cycles each fetch takes. A fetch
 * first settles any line fill still streaming from RAM, then goes through the instruction cache or
 * straight to the bus, depending on the address and the cache control bits. The cache lookup
 * changes only cache contents and counters, and reports how many words it read; a separate cost
 * step turns that report into time and updates the RAM busy and stream state that later fetches
 * consult.
 */
#include "emulator-core/cpu/fetch.hpp"

#include <algorithm>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/bus/timing.hpp"
#include "emulator-core/cpu/cpu.hpp"

namespace corvane {

namespace {

// Bus reads other than RAM and BIOS also update open_bus. The physical address is passed twice
// because a line fill has no virtual address to offer.
std::uint32_t read_fill_word(Bus& bus, std::uint32_t phys) {
    if (phys < kRamWindowEnd) {
        return ram_word(bus, phys);
    }
    if (is_bios(phys)) {
        return load_le32(&bus.bios[(phys - kBiosBase) & (kBiosBytes - 4)]);
    }
    const std::uint32_t w = bus_read32(bus, phys, phys);
    bus.open_bus = w;
    return w;
}

// The time of a cached fill of n words starting at refill index s.
std::uint64_t fill_cost(Cpu& cpu, Bus& bus, std::uint32_t phys, const IcacheFill& f) {
    if (is_bios(phys)) {
        return std::uint64_t{f.words_read} * bus.mem_control.cycles(AccessKind::BiosLoad, 2);
    }
    if (phys >= kRamWindowEnd) {
        return 0;
    }
    const Cycle now = bus.cycle;
    Cycle start = std::max(now, bus.ram_busy_until);
    // RAM must finish its current work and every queued write before the fill can start.
    for (Cycle e : bus.write_queue) {
        start = std::max(start, e);
    }
    const Cycle wait = start - now;
    const Cycle refresh = now >= bus.next_refresh ? ram_refresh_cycles(now, bus.next_refresh, 8) : 0;
    const Cycle t = sat_add(sat_add(now, wait), refresh);
    // One extra cycle applies when a tag miss starts mid-line. A miss at word 2 reads 2 words, so
    // busy is 5; the CPU resumes after 3 when streaming, or 6 when not.
    const std::uint64_t odd = (f.refill_start == 0 && (phys & 0xC) != 0) ? 1 : 0;
    const std::uint64_t busy = 2 * std::uint64_t{f.words_read} + odd;
    std::uint64_t cost;
    if (cpu.cache_control & kCacheNoStream) {
        cost = busy + 1;
    } else {
        cost = odd + 2 * std::uint64_t{f.refill_start} + 2;
        bus.fetch_stream_next = (phys & 0x7FFFFC) + 4;
        bus.fetch_stream_end =
            std::min((phys & 0x7FFFF0) + 16, (phys & 0x7FFFFC) + 4 * (f.words_read - f.refill_start));
        bus.fetch_stream_ready_at = sat_add(sat_add(t, cost), Cycle{2});
        bus.fetch_stream_active = true;
    }
    // RAM stays busy for the whole burst although a streaming CPU resumes earlier, so this may lie
    // past the cost returned.
    bus.ram_busy_until = sat_add(t, busy);
    return cost + wait + refresh;
}

std::uint64_t uncached_fetch_cost(Bus& bus, std::uint32_t address, std::uint32_t phys) {
    const MemControl& mc = bus.mem_control;
    auto in = [](std::uint32_t a, std::uint32_t lo, std::uint32_t hi) { return a >= lo && a <= hi; };
    if (phys < kRamWindowEnd) {
        const Cycle now = bus.cycle;
        // An uncached RAM read waits out earlier RAM work, then takes 5 cycles: busy until 103 at
        // cycle 100 gives 3 + 5 = 8.
        std::uint64_t cost = (bus.ram_busy_until > now ? bus.ram_busy_until - now : 0) + 5;
        if (now >= bus.next_refresh) {
            cost += ram_refresh_cycles(now, bus.next_refresh, 4);
        }
        return cost;
    }
    if (is_bios(phys)) {
        return mc.cycles(AccessKind::BiosLoad, 2);
    }
    if (in(phys, kExpansion1Base, kExpansion1End)) {
        return mc.cycles(AccessKind::Expansion1Load, 2);
    }
    if (in(phys, kExpansion2Base, kExpansion2End)) {
        return mc.cycles(AccessKind::Expansion2Load, 2);
    }
    if (in(phys, kExpansion3Base, kExpansion3End)) {
        return mc.cycles(AccessKind::Expansion3Load, 2);
    }
    if ((phys & ~3u) == kCdromBase) {
        return mc.cycles(AccessKind::CdromLoad, 2);
    }
    if (in(phys, kSpuPageBase, kSpuPageEnd)) {
        return mc.cycles(AccessKind::SpuLoad, 2);
    }
    if (is_io_page(phys)) {
        return 4;
    }
    if (is_scratchpad(address, phys) || address == kCacheControlAddress) {
        return 0;
    }
    return 2;
}

}  // namespace

// For phys 0x12348 the index is 0x34, the word is 2 and the tag is 0x12000. A hit returns
// words_read 0, which callers use to tell it from a fill.
IcacheFill icache_fill_line(Cpu& cpu, std::uint32_t phys, bool long_refill, Bus& bus) {
    const unsigned index = (phys >> 4) & 0xFF;
    const unsigned i = (phys >> 2) & 3;
    const std::uint32_t tag = phys & 0x1FFFF000;
    IcacheLine& line = cpu.icache[index];
    if (line.tag == tag && (line.valid & (1u << i))) {
        return IcacheFill{line.words[i], 0, 0};
    }
    ++cpu.icache_line_fills[index];
    ++cpu.icache_generation;
    const std::uint32_t line_start = phys & ~0xFu;
    IcacheFill f;
    // With a matching tag but an invalid word, all four words are reread from the line start, so
    // the wanted word arrives after refill_start others.
    if (line.tag == tag) {
        for (unsigned w = 0; w < 4; ++w) {
            line.words[w] = read_fill_word(bus, line_start + 4 * w);
        }
        line.valid = 0xF;
        f.words_read = 4;
        f.refill_start = i;
    } else {
        line.tag = tag;
        line.valid = 0;
        // Only a miss on word 0 without long_refill stops at word 1. Words 2 and 3 then stay
        // invalid, and fetching one later takes the matching-tag path above.
        const unsigned last = (long_refill || i > 0) ? 3 : 1;
        for (unsigned w = i; w <= last; ++w) {
            line.words[w] = read_fill_word(bus, line_start + 4 * w);
            line.valid = static_cast<std::uint8_t>(line.valid | (1u << w));
        }
        f.words_read = last - i + 1;
        f.refill_start = 0;
    }
    f.word = line.words[i];
    return f;
}

// Tags survive a flush, so refetching the same line refills all four words.
void icache_flush(Cpu& cpu) {
    for (unsigned l = 0; l < kIcacheLines; ++l) {
        cpu.icache[l].valid = 0;
        ++cpu.icache_line_fills[l];
    }
    ++cpu.icache_generation;
}

std::uint32_t cpu_fetch(Cpu& cpu, std::uint32_t address, Bus& bus) {
    // The override is used once and bypasses cache, timing and the fetch_was flags, which keep
    // their previous values.
    if (cpu.fetch_override) {
        const std::uint32_t w = *cpu.fetch_override;
        cpu.fetch_override.reset();
        return w;
    }
    const std::uint32_t phys = address & kPhysMask;
    bool waited = false;
    // The fill has already marked its words valid, so they would look like free hits; their
    // arrival delay is charged here, before the lookup.
    if (bus.fetch_stream_active) {
        const Cycle now = bus.cycle;
        Cycle wait = 0;
        if (now >= sat_add(bus.ram_busy_until, Cycle{2})) {
            bus.fetch_stream_active = false;
        } else if (phys != bus.fetch_stream_next) {
            bus.fetch_stream_active = false;
            wait = bus.ram_busy_until + 2 - now;
        } else if (phys == bus.fetch_stream_end) {
            bus.fetch_stream_active = false;
        } else {
            wait = bus.fetch_stream_ready_at > now ? bus.fetch_stream_ready_at - now : 0;
            bus.fetch_stream_next += 4;
            bus.fetch_stream_ready_at = sat_add(bus.fetch_stream_ready_at, Cycle{2});
        }
        if (wait > 0) {
            charge_cycles(bus, static_cast<std::uint32_t>(std::min<Cycle>(wait, UINT32_MAX)));
            waited = true;
        }
    }
    if (address < 0xA0000000 && (cpu.cache_control & kCacheEnable)) {
        const bool long_refill = (cpu.cache_control & 0x300) != 0;
        bus.fetch_was_uncached_ram = false;
        // Cache contents still change in this mode, but the fill costs nothing and every fetch
        // counts as a hit.
        if (bus.limits.on(kOracleIcache)) {
            const IcacheFill f = icache_fill_line(cpu, phys, long_refill, bus);
            bus.fetch_was_cache_hit = true;
            return f.word;
        }
        const IcacheFill f = icache_fill_line(cpu, phys, long_refill, bus);
        if (f.words_read > 0) {
            const std::uint64_t cost = fill_cost(cpu, bus, phys, f);
            charge_cycles(bus, static_cast<std::uint32_t>(std::min<std::uint64_t>(cost, UINT32_MAX)));
        }
        bus.fetch_was_cache_hit = !waited && f.words_read == 0;
        return f.word;
    }
    bus.fetch_was_uncached_ram = phys < kRamWindowEnd;
    bus.fetch_was_cache_hit = false;
    const std::uint64_t cost = uncached_fetch_cost(bus, address, phys);
    // Time is charged before the word is read, whereas a cached fill reads first and charges
    // afterwards.
    charge_cycles(bus, static_cast<std::uint32_t>(std::min<std::uint64_t>(cost, UINT32_MAX)));
    std::uint32_t word;
    if (phys < kRamWindowEnd) {
        word = ram_word(bus, phys);
    } else if (is_bios(phys)) {
        word = load_le32(&bus.bios[(phys - kBiosBase) & (kBiosBytes - 4)]);
    } else {
        word = bus_read32(bus, address, phys);
        bus.open_bus = word;
    }
    return word;
}

}  // namespace corvane
