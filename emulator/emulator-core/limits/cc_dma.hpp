#pragma once
// The cache-control DMA hazard checker (CORVANE_CHECK_CC_DMA). Changing the
// cache-control register's bus bits or setting SR.IsC while a DMA channel is
// busy makes the console's next instruction fetch return a word of the DMA
// transfer. The machine does not model that; this opt-in checker notices
// such changes before the processor makes them and, by mode, stops the run
// (fail), reports them (warn) or reports them and hands the processor the
// DMA's word as its next instruction (inject).
//
// Public API:
//   cc_dma_check(bus, pc, change)              the checker itself
//   cc_dma_before_change(cpu, bus, pc, change) what the processor calls:
//                                              applies an injected word and
//                                              tells whether the change may
//                                              go ahead
//   describe_cache_change, cc_dma_hazard_message  the texts

#include <cstdint>
#include <optional>
#include <string>

namespace corvane {

struct Bus;
struct Cpu;

enum class CacheChangeKind : std::uint8_t {
    CacheControlWrite = 0,  // a: old cache_control, b: new cache_control
    SrWrite = 1,            // a: old SR, b: new SR
    HleFlushCache = 2,      // a: the caller's r31, b: cache_control
};

struct CacheChange {
    CacheChangeKind kind = CacheChangeKind::CacheControlWrite;
    std::uint32_t a = 0;
    std::uint32_t b = 0;
};

// The cache-control bits whose change is a hazard: 3, 7 and 13-16.
inline constexpr std::uint32_t kCacheControlBusBits = 0x1E088;

// Whether the change could meet a busy DMA at all.
[[nodiscard]] bool is_cc_dma_candidate(const CacheChange& change) noexcept;

// "cache_control 0x... -> 0x... (bus bits changed: 0x...)" and the like.
[[nodiscard]] std::string describe_cache_change(const CacheChange& change);

// The full hazard text for the busy channels in `busy` (bit c = channel c).
[[nodiscard]] std::string cc_dma_hazard_message(const Bus& bus, std::uint32_t pc, const CacheChange& change,
                                                std::uint8_t busy);

// The checker, for the instruction at `pc` (the HLE call's pc for a flush).
// Off or no hazard: none. A hazard counts in `cc_dma_hits`; then fail mode
// stops the run with the message (`bus.run_stop`, first stop kept) and
// returns none, warn mode prints and returns none, inject mode prints and
// returns the RAM word at the DMA's MADR (channel 2 when busy, else the
// lowest busy one), which the next instruction fetch must return.
[[nodiscard]] std::optional<std::uint32_t> cc_dma_check(Bus& bus, std::uint32_t pc, const CacheChange& change);

// The processor's side: runs the checker; an injected word becomes
// `fetch_override`, switches block use off and drops the replay cursor and
// the compiled blocks. False when the run stopped: the change must not be
// made.
[[nodiscard]] bool cc_dma_before_change(Cpu& cpu, Bus& bus, std::uint32_t pc, const CacheChange& change);

// Drops every compiled block of `cpu` and its replay cursor (the block
// cache's flush): called when the checker injects a word and when the guest
// flushes its code (HLE FlushCache).
void invalidate_compiled_code(Cpu& cpu);

}  // namespace corvane
