#pragma once
// The emulated R3000A-class processor (no TLB, no floating point): its state
// record and construction, and the error a step can report to the host.
//
// Public API across cpu/:
//   new_cpu, read_block_cache_switch              (this header)
//   cpu_execute, exec_lb ... exec_swr, exec_regimm (interpreter.hpp)
//   enter_exception, interrupt_ready, ...         (exceptions.hpp)
//   cpu_fetch, icache_fill_line, icache_flush     (fetch.hpp)
//   exec_cop2, exec_lwc2, exec_swc2               (cop2.hpp)
//   cpu_step, cpu_run_frame, set_hook_bitmap      (step.hpp)
//   enter_block, flush_block_cache, ...           (block_cache.hpp)
//   run_blocks                                    (fast_path.hpp)

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "emulator-core/common/types.hpp"
#include "emulator-core/cpu/block_cache.hpp"
#include "psx-gte-core/gte.hpp"

namespace corvane {

inline constexpr std::uint32_t kResetVector = 0xBFC00000;
inline constexpr unsigned kIcacheLines = 256;

// COP0 register numbers.
inline constexpr unsigned kCop0BadVaddr = 8;
inline constexpr unsigned kCop0Sr = 12;
inline constexpr unsigned kCop0Cause = 13;
inline constexpr unsigned kCop0Epc = 14;

// Cache-control register bits.
inline constexpr std::uint32_t kCacheTagTest = 1u << 2;
inline constexpr std::uint32_t kCacheEnable = 1u << 11;
inline constexpr std::uint32_t kCacheNoStream = 1u << 17;
inline constexpr std::uint32_t kCacheControlZeroBits = (1u << 6) | (1u << 10);

inline constexpr std::uint32_t kSrIsolateCache = 1u << 16;
inline constexpr std::uint32_t kSrBev = 1u << 22;

// Aligned to 32 bytes so that a line's place in the cache is its address
// bits shifted, not multiplied (the fetch looks a line up every step).
struct alignas(32) IcacheLine {
    std::uint32_t tag = 0;  // physical address & 0x1FFFF000
    std::uint8_t valid = 0; // bit n = word n
    std::array<std::uint32_t, 4> words{};
};

struct RegLoad {
    std::uint8_t reg = 0;
    std::uint32_t value = 0;
};

struct LoadWindow {
    std::uint8_t count = 0;
    std::uint8_t reg = 0;
};

// Whether the instruction `word` (with register fields rs and rt), the
// count-th after a load into `reg`, takes a free slot of the load's overlap
// window, from the third on (count >= 3, which the caller tests): up to the
// sixth, not a memory op and not naming the loaded register.
[[nodiscard]] constexpr bool window_slot_free(std::uint32_t count, std::uint32_t word, std::uint32_t rs,
                                              std::uint32_t rt, std::uint32_t reg) noexcept {
    return count <= 6 && (word >> 26) < 0x20 && (reg == 0 || (rs != reg && rt != reg));
}

// Where a block replay stands (block_cache.hpp).
struct ReplayCursor {
    std::uint32_t block = 0;  // block number + 1
    std::uint32_t position = 0;
    std::uint32_t expected_pc = 0;
    std::uint32_t cache_control = 0;
};

// One bit per 32-bit word of the 2 MiB RAM.
using HookBitmap = std::array<std::uint64_t, 8192>;

// Whether `pc` is marked in `hooks` (only RAM addresses are).
inline bool hook_marked(const HookBitmap& hooks, std::uint32_t pc) {
    if ((pc & 0x1F800000) != 0) {
        return false;
    }
    const std::uint32_t bit = (pc >> 2) & 0x7FFFF;
    return ((hooks[bit >> 6] >> (bit & 63)) & 1) != 0;
}

struct Cpu {
    // ---- Saved, in this order ------------------------------------------
    std::uint32_t pc = kResetVector;
    std::array<std::uint32_t, 32> regs{};
    std::array<std::uint32_t, 32> cop0{};
    std::uint32_t cache_control = 0;
    std::array<IcacheLine, kIcacheLines> icache{};
    std::uint64_t instructions = 0;
    std::optional<std::uint32_t> branch_target;
    std::optional<RegLoad> pending_load;
    std::optional<RegLoad> delayed_load;
    Cycle gte_busy_until = 0;
    std::optional<LoadWindow> load_window;
    std::uint64_t mac0_latch_until = 0;
    std::uint32_t mac0_latch = 0;
    std::uint64_t lzcr_latch_until = 0;
    std::uint32_t lzcr_latch = 0;
    std::uint64_t last_cop2_move = 0;
    std::uint64_t last_sxy2_write = 0;
    std::int16_t saved_sxy2_x = 0;
    std::int16_t saved_sxy2_y = 0;
    bool rtp_since_sxy2 = false;
    bool rtp_since_sxy2_copy = false;
    std::uint64_t last_sxy0_write = 0;
    std::uint64_t last_sxy1_write = 0;
    std::uint64_t last_sxy2_move = 0;
    bool last_cmd_nclip_or_rtpt = false;
    std::uint64_t last_nclip_or_rtpt = 0;
    std::uint64_t last_ir3_write = 0;
    std::uint32_t prev_ir3 = 0;
    std::uint32_t ir3 = 0;
    std::uint64_t last_mac_write = 0;
    std::uint8_t last_mac_reg = 0xFF;
    std::uint32_t last_mac_value = 0;
    std::uint64_t last_vxy0_write = (1ULL << 63) - 1;
    std::int16_t saved_vx0 = 0;
    Cycle hilo_ready_at = 0;
    std::uint32_t hi = 0;
    std::uint32_t lo = 0;
    std::optional<std::uint32_t> staged_vector;
    bool hle_exception_active = false;
    bool next_in_delay_slot = false;
    Gte gte;
    std::uint32_t exception_depth = 0;
    bool outermost_is_interrupt = false;

    // ---- Transient -----------------------------------------------------
    bool in_delay_slot = false;
    std::optional<std::uint32_t> gte_irq_memo;
    std::optional<std::uint32_t> fetch_override;
    std::optional<std::uint32_t> hook_hit;
    std::optional<std::uint32_t> hook_resume;
    std::unique_ptr<HookBitmap> hook_bitmap;
    bool gte_read_latency_off = false;
    bool v0x_stale = false;
    std::uint64_t v0x_window = 0;
    bool block_cache_enabled = true;
    std::optional<ReplayCursor> replay_cursor;
    BlockCache block_cache;
    std::array<std::uint32_t, kIcacheLines> icache_line_fills{};
    std::uint64_t icache_generation = 0;

    [[nodiscard]] std::uint32_t sr() const noexcept { return cop0[kCop0Sr]; }
};

// A processor at reset, with the GTE and block-cache switches read from the
// environment.
[[nodiscard]] Cpu new_cpu();
// True when CORVANE_NO_BLOCK_CACHE is not set at all.
[[nodiscard]] bool read_block_cache_switch();

// The only failure of an instruction step that reaches the host.
// DiagnosticStop: an opt-in check (CORVANE_CHECK_CC_DMA=fail, the GPU list
// packing check) stopped the run; `message` is its text, which is also kept
// in `Bus::run_stop` so that every later frame ends with it. It never ends
// the process.
struct StepError {
    enum class Kind : std::uint8_t { UnimplementedPrimary, UnimplementedSpecial, UnimplementedHle, DiagnosticStop };
    Kind kind = Kind::UnimplementedPrimary;
    std::uint32_t address = 0;  // instruction address
    std::uint32_t word = 0;     // instruction word
    std::uint32_t code = 0;     // opcode or funct
    // UnimplementedHle: the call's name, table letter, function and r31.
    std::string_view name;
    char letter = 'A';
    std::uint8_t function = 0;
    std::uint32_t return_address = 0;
    // DiagnosticStop: the stop's text.
    std::string message;
};

[[nodiscard]] std::string step_error_text(const StepError& e);

}  // namespace corvane
