#pragma once
// The emulator's environment switches (CORVANE_*). None is needed for normal
// play; they select traces, checks, experimental models and wedged devices.
//
// Three reading regimes:
//  - trace and wedge switches and CORVANE_NO_NATIVE_CODE are read once per
//    process at each use site:
//    keep the value in a function-local static at that site, e.g.
//        static const bool trace = corvane::switches::trace_exc();
//    (C++ initialises it at most once; concurrent first readers wait).
//  - machine switches are read each time a bus, CPU or GPU is built
//    (read_bus_switches, read_cpu_switches, read_gpu_switches);
//  - some bus and CPU switches are read again after a snapshot restore.
//
// Each switch has a pure `*_from(raw)` form that interprets a raw value
// (std::nullopt = variable absent), so the rules are testable without
// touching the environment, and an environment form without the suffix.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::switches {

// A variable's raw bytes; std::nullopt when it is not set.
using Raw = std::optional<std::string_view>;

// ---- Reading rules -------------------------------------------------------

[[nodiscard]] Raw raw_env(const char* name);
[[nodiscard]] bool is_valid_text(std::string_view bytes);
[[nodiscard]] std::string_view trim(std::string_view s);
// present: set at all, whatever the value.
[[nodiscard]] bool read_present(Raw raw);
// text: the value when it is valid UTF-8, otherwise absent.
[[nodiscard]] Raw read_text(Raw raw);
// Optional '+', then at least one digit, no overflow.
[[nodiscard]] std::optional<std::uint64_t> parse_decimal_u64(std::string_view s);
// Optional '+' or '-', then at least one digit, within i32.
[[nodiscard]] std::optional<std::int32_t> parse_decimal_i32(std::string_view s);
// Trimmed; "0x"/"0X" + optional '+' + hex digits, or optional '+' + decimal
// digits; value at most 255.
[[nodiscard]] std::optional<std::uint8_t> parse_byte(std::string_view s);

// ---- Once-per-process switches (cache them at the use site) -------------

[[nodiscard]] bool trace_exc_from(Raw raw);
[[nodiscard]] bool trace_exc();
[[nodiscard]] bool trace_stale();
[[nodiscard]] bool trace_timers();
[[nodiscard]] bool trace_mdec_dma();
[[nodiscard]] bool trace_hle_bios();
[[nodiscard]] bool trace_mdec_io();
[[nodiscard]] bool trace_gp0_overflow();
[[nodiscard]] bool trace_sector_drop();
[[nodiscard]] bool trace_cdda_play();
// None: the monochrome-rectangle trace is off.
[[nodiscard]] std::optional<std::int32_t> trace_mono_rect_min_area_from(Raw raw);
[[nodiscard]] std::optional<std::int32_t> trace_mono_rect_min_area();
inline constexpr std::uint64_t kDefaultMonoRectTraceLimit = 128;
[[nodiscard]] std::uint64_t trace_mono_rect_limit_from(Raw raw);
[[nodiscard]] std::uint64_t trace_mono_rect_limit();
[[nodiscard]] bool wedge_gpu();
// Bit n set: a start of DMA channel n is ignored.
[[nodiscard]] std::uint8_t wedge_dma_from(Raw raw);
[[nodiscard]] std::uint8_t wedge_dma();
[[nodiscard]] bool wedge_cd();
// True when the block runner may make machine code (CORVANE_NO_NATIVE_CODE
// unset; any value switches it off). Read once per process by NativeCode.
[[nodiscard]] bool native_code_enabled_from(Raw raw);
[[nodiscard]] bool native_code_enabled();

// ---- Machine switches ---------------------------------------------------

enum class CcDmaCheck : std::uint8_t { Off, Fail, Warn, Inject };

[[nodiscard]] bool strict_gp0_fifo_from(Raw raw);
[[nodiscard]] bool experimental_dma_fifo_from(Raw raw);
// The poison byte, or std::nullopt when memory is not poisoned.
[[nodiscard]] std::optional<std::uint8_t> poison_mem_from(Raw raw);
[[nodiscard]] bool hle_strict_from(Raw raw);
[[nodiscard]] bool gpu_dma_overflow_drop_from(Raw raw);
[[nodiscard]] bool check_gpu_ll_fifo_from(Raw raw);
[[nodiscard]] CcDmaCheck check_cc_dma_from(Raw raw);
[[nodiscard]] bool gte_read_latency_from(Raw raw);
[[nodiscard]] bool gte_v0x_stale_from(Raw raw);
inline constexpr std::uint64_t kDefaultV0xWindow = 2;
[[nodiscard]] std::uint64_t gte_v0x_window_from(Raw raw);
// True when the basic-block cache is enabled (CORVANE_NO_BLOCK_CACHE unset).
[[nodiscard]] bool block_cache_enabled_from(Raw raw);

// Read by new_bus; the last four again after a snapshot restore.
struct BusSwitches {
    bool experimental_dma_fifo = true;
    std::optional<std::uint8_t> poison_mem;
    bool hle_strict = false;
    bool gpu_dma_overflow_drop = false;
    bool check_gpu_ll_fifo = false;
    CcDmaCheck check_cc_dma = CcDmaCheck::Off;
};
[[nodiscard]] BusSwitches read_bus_switches();

// Read by new_cpu. A restored CPU reads only block_cache_enabled again.
struct CpuSwitches {
    bool gte_read_latency = true;
    bool gte_v0x_stale = false;
    std::uint64_t gte_v0x_window = kDefaultV0xWindow;
    bool block_cache_enabled = true;
};
[[nodiscard]] CpuSwitches read_cpu_switches();
[[nodiscard]] bool read_block_cache_switch();

// Read by the GPU constructor.
struct GpuSwitches {
    bool strict_gp0_fifo = false;
};
[[nodiscard]] GpuSwitches read_gpu_switches();

// The CORVANE_LIMIT_* variables as read by new_bus and again after a
// snapshot restore; limits/limits.hpp interprets them. ORACLES, FROM_POLL
// and FROM_CYCLE are text (a value that is not valid text counts as
// absent); FREE, WAIT and PROFILE are present with any value, a file path.
struct LimitSwitches {
    std::optional<std::string> oracles;
    std::optional<std::string> from_poll;
    std::optional<std::string> from_cycle;
    std::optional<std::string> free_path;
    std::optional<std::string> wait_path;
    std::optional<std::string> profile_path;
};
[[nodiscard]] LimitSwitches read_limit_switches();

}  // namespace corvane::switches
