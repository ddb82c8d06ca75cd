#pragma once
// The hardware limits oracles: an experiment switch for finding out which
// hardware cost makes a game slow. Each oracle makes one kind of cost free
// (instruction-cache misses, RAM access time, multiply/divide waits, GTE
// waits, GPU drawing and DMA time, CD-ROM timing, I/O register access time);
// guest code inside a FREE range runs without advancing the clock; WAIT and
// PROFILE ranges are read and checked but only make the frame loop step one
// instruction at a time. Nothing is in force before the activation point (a
// number of completed controller polls and a cycle).
//
// Configured from CORVANE_LIMIT_ORACLES, _FROM_POLL, _FROM_CYCLE, _FREE,
// _WAIT and _PROFILE each time a bus is built or restored. With nothing set
// the record is all zero and every test of it on a hot path is one flag or
// word test.
//
// Public API:
//   limits_from_env()            the record, or the process stops with
//                                "CORVANE_LIMIT_*: {failure}"
//   limits_from_env_checked()    the record or that message, for programs
//                                that build machines while they serve
//   limits_from_switches(sw)     the same as a value or the failure text
//   parse_oracle_list, parse_limit_number, parse_range_file
//   limits_check_activation(bus) run by sync_devices while `waiting`
//   limits_enter_step(limits, pc) / limits_leave_step(limits)
//                                the frame loop's single step around FREE
//                                ranges

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "emulator-core/switches/switches.hpp"

namespace corvane {

struct Bus;

enum LimitOracle : std::uint32_t {
    kOracleIcache = 0x01,
    kOracleRam = 0x02,
    kOracleMuldiv = 0x04,
    kOracleGte = 0x08,
    kOracleGpu = 0x10,
    kOracleCd = 0x20,
    kOracleMmio = 0x40,
};
inline constexpr std::uint32_t kAllOracles = 0x7F;

// Instructions a FREE range may run in a row before the run counts as an
// overrun and the rest of it is timed normally.
inline constexpr std::uint64_t kFreeRunLimit = 0x1000000;

// Guest addresses [start, end).
struct LimitRange {
    std::string name;
    std::uint32_t start = 0;
    std::uint32_t end = 0;

    friend bool operator==(const LimitRange&, const LimitRange&) = default;
};

// Not saved: a restored bus builds it again from the environment and starts
// waiting again.
struct Limits {
    bool active = false;  // the activation point was reached
    std::vector<LimitRange> free_ranges;     // sorted by start, no overlaps
    std::vector<LimitRange> wait_ranges;
    std::vector<LimitRange> profile_ranges;
    std::uint64_t from_poll = 0;   // completed port-1 controller polls needed
    std::uint64_t from_cycle = 0;  // cycle needed
    std::uint64_t free_run = 0;    // instructions in a row inside a FREE range
    std::uint32_t requested = 0;   // oracle bits asked for
    std::uint32_t oracles = 0;     // oracle bits in force (0 until activation)
    bool waiting = false;          // not yet active, and something to activate
    bool has_ranges = false;       // any range list non-empty
    bool batching = false;         // this instruction runs free: clock advances are dropped
    bool free_overrun = false;     // the current free run overran; it is timed until it ends

    [[nodiscard]] bool on(LimitOracle o) const noexcept { return (oracles & o) != 0; }
    // The block path and the fast path may run: no oracle requested and no
    // range list.
    [[nodiscard]] bool blocks_allowed() const noexcept { return requested == 0 && !has_ranges; }
    // The frame loop steps singly through the instrumented step.
    [[nodiscard]] bool steps_singly() const noexcept { return active && has_ranges; }
};

// The OR of the oracle bits named in a comma-separated list (pieces trimmed,
// empty pieces skipped, "all" = every oracle), or "unknown oracle {word}".
[[nodiscard]] std::expected<std::uint32_t, std::string> parse_oracle_list(std::string_view text);

// A FROM_POLL / FROM_CYCLE value: trimmed, decimal, one leading '+' allowed.
// The failure is "{short_name} {value}: {reason}".
[[nodiscard]] std::expected<std::uint64_t, std::string> parse_limit_number(std::string_view short_name,
                                                                          std::string_view value);

// A range file's text: "start end [name]" per line, hexadecimal, '#' starts
// a comment. Empty and reversed ranges are dropped, the rest sorted by start
// and, of overlapping ones, the earlier kept. Failures are "line {n}: ...".
[[nodiscard]] std::expected<std::vector<LimitRange>, std::string> parse_range_file(std::string_view text);

// The record from already read variables; the failure text is what follows
// "CORVANE_LIMIT_*: ".
[[nodiscard]] std::expected<Limits, std::string> limits_from_switches(const switches::LimitSwitches& sw);

// Reads the variables: the record, or the whole message
// "CORVANE_LIMIT_*: {failure}". A program that builds machines while it
// serves (the emulator host's boot, reset and state load) reads them this way
// and refuses a bad configuration, leaving any running machine as it was.
[[nodiscard]] std::expected<Limits, std::string> limits_from_env_checked();

// Reads the variables; a bad configuration prints the message of
// limits_from_env_checked on standard error and ends the process with
// status 1 before any machine runs.
[[nodiscard]] Limits limits_from_env();

// The range of `ranges` (sorted, disjoint) that holds `pc`, or null.
[[nodiscard]] const LimitRange* range_at(std::span<const LimitRange> ranges, std::uint32_t pc) noexcept;

// Activates the record once the port-1 controller has completed `from_poll`
// polls and the clock has reached `from_cycle`: the requested oracles come
// into force (the CD-ROM drive's timing oracle is `on(kOracleCd)`), the
// GPU's timing-free flag follows the gpu bit (its busy counters cleared when
// set), and "[limits] active at poll {p} cycle {c} oracles=[{names}]" goes
// to standard error. Either way the device horizon is dropped.
void limits_check_activation(Bus& bus);

// The activation line, without its line break.
[[nodiscard]] std::string limits_activation_line(std::uint64_t polls, std::uint64_t cycle, std::uint32_t oracles);

// Around one instruction at `pc` while the record steps singly: inside a
// FREE range the run counts and the instruction runs with `batching` set
// (until the run passes kFreeRunLimit, after which it is timed); outside
// every FREE range the run and its overrun are reset.
void limits_enter_step(Limits& limits, std::uint32_t pc) noexcept;
inline void limits_leave_step(Limits& limits) noexcept { limits.batching = false; }

}  // namespace corvane
