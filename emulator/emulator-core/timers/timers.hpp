#pragma once
// Root counters (timers 0-2 at 0x1F801100 + 16*i: counter +0, mode +4,
// target +8, +0xC reads 0 and ignores writes).
//
// The counters are not ticked per cycle: `timers_advance` brings them from
// `last_update` to a given cycle in closed form, split only at the line
// positions where blanking starts or ends and at the vertical-blank window.
// `next_timer_event` caches the first cycle at which an interrupt could
// happen (0 = look again at once).
//
// Bus-facing API (no Bus type here; the glue gathers a TimerClock):
//   TimerClock{line_cycles_nominal, dot_divider_for_width(gpu display width),
//              pending VBlank deadline or none, frame_cycles}
//   timers_catch_up(timers, irq, now, clock)       raises IRQ 4-6
//   timer_read32 / timer_read16 / timer_read8      after the glue caught up
//   timer_write(timers, irq, phys, value, now, clock)        word/halfword
//   timers_narrow_store(timers, irq, phys, lane_word, now, clock)
//       byte/halfword processor stores (also prints the mode-write trace)

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "emulator-core/common/types.hpp"

namespace corvane {

struct InterruptController;

inline constexpr std::uint32_t kTimersBase = 0x1F801100;
inline constexpr std::uint32_t kTimersEnd = 0x1F80112F;

// Mode register bits.
inline constexpr std::uint32_t kTimerSyncEnable = 1u << 0;
inline constexpr std::uint32_t kTimerResetAtTarget = 1u << 3;
inline constexpr std::uint32_t kTimerIrqAtTarget = 1u << 4;
inline constexpr std::uint32_t kTimerIrqAtMax = 1u << 5;
inline constexpr std::uint32_t kTimerRepeat = 1u << 6;
inline constexpr std::uint32_t kTimerToggle = 1u << 7;
inline constexpr std::uint32_t kTimerNoRequest = 1u << 10;
inline constexpr std::uint32_t kTimerReachedTarget = 1u << 11;
inline constexpr std::uint32_t kTimerReachedMax = 1u << 12;

struct RootCounter {
    // Saved with the machine, in this order.
    std::uint32_t counter = 0;          // 0-0xFFFF
    std::uint32_t mode = 0;
    std::uint16_t target = 0;
    // Timer 2: the remainder 0-7 of its clock / 8 source. Timers 0 and 1
    // have no such source and nothing reads theirs (a state of an earlier
    // build may hold a number in timer 0's, which its next mode write or
    // synchronising restart clears).
    std::uint64_t prescale = 0;
    std::uint64_t mode_written_at = 0;  // cycle of the last mode write
    std::uint64_t mode_writes = 0;      // saturating
    bool latched = false;               // sync mode 3 has seen its blank
    bool at_wrap = false;               // past the target, showing 0 one extra tick
    std::uint8_t freeze = 0;            // cycles during which the clock is ignored (after a write)
    // Cycles whose ticks go to the next catch-up, and those put off by the
    // previous catch-up: only a state saved by an earlier build holds any.
    std::uint8_t delay = 0;
    std::uint8_t deferred = 0;
    bool fired = false;                 // one-shot interrupt already raised
};

struct RootCounters {
    // Saved with the machine, in this order.
    std::array<RootCounter, 3> counters{};
    Cycle last_update = 0;
    // Lines from the vertical-blank event to timer 1's blank window.
    std::uint8_t vblank_offset_lines = 26;
    // Per timer, then for timer 0 on the dot clock: all 0, kept for the
    // saved layout; a read neither stops nor delays a counter.
    std::array<std::uint8_t, 4> read_latency{};
    // Not saved.
    std::uint64_t timer2_irqs = 0;
    Cycle next_timer_event = 0;
};

// What the counters need from the rest of the machine at a catch-up.
struct TimerClock {
    Cycle line_cycles = 2172;              // line_cycles_nominal
    std::uint32_t dot_divider = 10;        // dot_divider_for_width(...)
    std::optional<Cycle> vblank_deadline;  // pending VBlank event, if any
    Cycle frame_cycles = 571'236;
};

// Cycles per dot for the GPU's horizontal display width.
[[nodiscard]] std::uint32_t dot_divider_for_width(std::uint32_t width) noexcept;

// Advance all three counters to `now`; bit i of the result = timer i
// interrupted.
[[nodiscard]] std::uint8_t timers_advance(RootCounters& t, Cycle now, Cycle line_cycles,
                                          std::uint32_t dot_divider,
                                          std::optional<Cycle> vblank_deadline,
                                          Cycle frame_cycles) noexcept;
// Add n > 0 ticks; whether the timer interrupted.
[[nodiscard]] bool timer_add_ticks(RootCounter& c, std::uint64_t n) noexcept;

// timers_advance with the clock's inputs, raising IRQ 4 + i per timer.
void timers_catch_up(RootCounters& t, InterruptController& irq, Cycle now,
                     const TimerClock& clock) noexcept;

// The 32-bit value of the register containing `phys` (a mode read clears
// bits 11-12 afterwards; every read sets next_timer_event = 0). The glue
// catches up first.
[[nodiscard]] std::uint32_t timer_read_register(RootCounters& t, std::uint32_t phys) noexcept;
// Word read: the register's low half, open_bus's upper half.
[[nodiscard]] std::uint32_t timer_read32(RootCounters& t, std::uint32_t phys,
                                         std::uint32_t open_bus) noexcept;
// Low 16 bits of the register wherever the halfword falls in it.
[[nodiscard]] std::uint16_t timer_read16(RootCounters& t, std::uint32_t phys) noexcept;
// Byte phys & 3 of the register.
[[nodiscard]] std::uint8_t timer_read8(RootCounters& t, std::uint32_t phys) noexcept;

// Register write of `value` in its lane (word: as stored; halfword: zero
// extended). Catches up to `now` first and sets next_timer_event = 0.
void timer_write(RootCounters& t, InterruptController& irq, std::uint32_t phys,
                 std::uint32_t value, Cycle now, const TimerClock& clock) noexcept;
// The narrow-store path: as timer_write, printing the mode-write line first
// when CORVANE_TRACE_TIMERS is on.
void timers_narrow_store(RootCounters& t, InterruptController& irq, std::uint32_t phys,
                         std::uint32_t lane_word, Cycle now, const TimerClock& clock);
// The mode-write trace line, without its line break.
[[nodiscard]] std::string timer_trace_line(unsigned timer, std::uint32_t value, Cycle now,
                                           std::optional<Cycle> vblank_deadline,
                                           Cycle frame_cycles);

// Cycles a processor read of a root-counter register takes besides the
// load's own: 3 in all, whatever the instructions after it do (the
// console's counter loads took 3.01 to 3.02 cycles). Every counter keeps
// counting through a read, from every source, and timer 0 meets the
// line's blanks where they are: a loop that polls a counter waits as many
// ticks as it counts.
inline constexpr std::uint32_t kTimerReadCycles = 2;

}  // namespace corvane
