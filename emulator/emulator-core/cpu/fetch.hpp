#pragma once
// Instruction fetch: the 4 KiB direct-mapped instruction cache, the fetch
// override, fetch streaming after a line fill and the uncached path, with
// their costs.

#include <cstdint>

namespace corvane {

struct Cpu;
struct Bus;

struct IcacheFill {
    std::uint32_t word = 0;
    std::uint32_t words_read = 0;   // n: 0 on a hit
    std::uint32_t refill_start = 0; // s: word index a matching-tag refill started at
};

// Looks the word up, filling the line on a miss (the line's fill counter and
// the cache generation count the fill).
IcacheFill icache_fill_line(Cpu& cpu, std::uint32_t phys, bool long_refill, Bus& bus);
// Invalidates every line (tags and words stay).
void icache_flush(Cpu& cpu);
// Fetches the instruction word at `address`, charging its time.
std::uint32_t cpu_fetch(Cpu& cpu, std::uint32_t address, Bus& bus);

// Whether the line for `address` holds its word (tag match and valid bit).
[[nodiscard]] inline __attribute__((always_inline)) bool icache_hit(const Cpu& cpu, std::uint32_t address,
                                                                     std::uint32_t* word);

}  // namespace corvane

#include "emulator-core/cpu/cpu.hpp"

namespace corvane {

inline __attribute__((always_inline)) bool icache_hit(const Cpu& cpu, std::uint32_t address, std::uint32_t* word) {
    const IcacheLine& line = cpu.icache[(address >> 4) & 0xFF];
    const unsigned i = (address >> 2) & 3;
    if (line.tag == (address & 0x1FFFF000) && ((line.valid >> i) & 1) != 0) {
        *word = line.words[i];
        return true;
    }
    return false;
}

}  // namespace corvane
