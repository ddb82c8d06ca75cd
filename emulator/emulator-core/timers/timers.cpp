/*
 * Brings three root counters up to a given cycle in one step instead of ticking them cycle by
 * cycle. timers_advance takes the stretch since last_update, removes the cycles each counter must
 * sit out, turns the rest into ticks for its clock source and sync mode, and passes them to
 * timer_add_ticks, which moves the counter and decides on interrupts. It then works out
 * next_timer_event, the cycle by which the next catch-up is due. Register writes catch up first;
 * register reads return the state of the last catch-up, so bring the timers up to date before
 * reading.
 */
#include "emulator-core/timers/timers.hpp"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "emulator-core/irq/interrupt_controller.hpp"
#include "emulator-core/switches/switches.hpp"

namespace corvane {

namespace {

// Line positions (cycle mod line length) where the active part of a scan
// line starts and ends; the rest of the line is horizontal blank.
constexpr Cycle kActiveStart = 386;
constexpr Cycle kActiveEnd = 2016;

// Timer 1's vertical-blank window: 58 lines on a 314-line frame, else 20.
constexpr Cycle kTallFrameLines = 314;
constexpr Cycle kTallWindowLines = 58;
constexpr Cycle kShortWindowLines = 20;

constexpr std::uint32_t kSourceBit0 = 1u << 8;
// Set as the counter reaches its events, kept across mode writes and cleared by reading the mode
// register.
constexpr std::uint32_t kStickyBits = kTimerReachedTarget | kTimerReachedMax;

constexpr bool sync_on(std::uint32_t mode) noexcept {
    return (mode & kTimerSyncEnable) != 0;
}
constexpr unsigned sync_mode(std::uint32_t mode) noexcept {
    return (mode >> 1) & 3;
}
constexpr unsigned clock_source(std::uint32_t mode) noexcept {
    return (mode >> 8) & 3;
}
// While any of these is nonzero, cycles and ticks do not match one to one, so next_event makes no
// forecast.
constexpr bool pipeline_busy(const RootCounter& c) noexcept {
    return c.freeze != 0 || c.delay != 0 || c.deferred != 0;
}
// With sync on, modes 0 and 3 stop timer 2, while modes 1 and 2 let it run freely.
constexpr bool timer2_counting(std::uint32_t mode) noexcept {
    return !sync_on(mode) || sync_mode(mode) == 1 || sync_mode(mode) == 2;
}
// Sync mode 3 after its blank counts freely.
constexpr bool sync_gated(const RootCounter& c) noexcept {
    return sync_on(c.mode) && !(sync_mode(c.mode) == 3 && c.latched);
}

// Geometry of one scan line for the dot and horizontal-blank clocks.
struct Line {
    Cycle length = 1;           // L, at least 1
    std::uint64_t divider = 1;  // D, at least 1
    std::uint64_t dots = 0;     // G, dots in a whole line
};

// `line` must not be 0; timers_advance raises it to 1. The totals for short frames equal 3413 / d,
// but tall frames lose one or two dots at most dividers, hence the table: divider 4 gives 851
// instead of 853.
std::uint64_t line_dot_total(std::uint64_t d, Cycle line, Cycle frame) noexcept {
    const bool tall = frame / line >= 288;
    switch (d) {
        case 4: return tall ? 851 : 853;
        case 5: return tall ? 681 : 682;
        case 7: return tall ? 486 : 487;
        case 8: return 426;
        case 10: return tall ? 340 : 341;
        default: return d > 3413 ? 0 : 3413 / d;
    }
}

// Dots between line positions x <= y <= L; a stretch reaching the line's end
// counts up to the line's dot total.
std::uint64_t dots_in_line(const Line& ln, Cycle x, Cycle y) noexcept {
    // The video clock runs at 11/7 of the processor clock. Rounding positions rather than lengths
    // lets adjoining stretches add up without losing dots. With divider 8, 386 to 2016 is 22176 /
    // 56 - 4246 / 56 = 396 - 75 = 321 dots.
    const std::uint64_t per = 7 * ln.divider;
    const std::uint64_t hi = y >= ln.length ? ln.dots : y * 11 / per;
    // Near the line's end the rounded start can exceed the fixed dot total, so the difference is
    // held at 0.
    return sat_sub(hi, x * 11 / per);
}

// Dots of the stretch [from, to), summed line by line.
std::uint64_t dots_between(const Line& ln, Cycle from, Cycle to) noexcept {
    if (to <= from) {
        return 0;
    }
    const Cycle k0 = from / ln.length;
    const Cycle x0 = from % ln.length;
    const Cycle k1 = to / ln.length;
    const Cycle x1 = to % ln.length;
    if (k0 == k1) {
        return dots_in_line(ln, x0, x1);
    }
    // The rest of the first line, then the whole lines between, then the start of the last. k1 is
    // greater than k0 here, so k1 - k0 - 1 cannot wrap.
    std::uint64_t total = dots_in_line(ln, x0, ln.length);
    total = sat_add(total, sat_mul(k1 - k0 - 1, ln.dots));
    return sat_add(total, dots_in_line(ln, 0, x1));
}

// Horizontal-blank ticks of (from, to]: how many times the stretch contains
// line position min(L - 1, 2016).
std::uint64_t hblank_ticks(const Line& ln, Cycle from, Cycle to) noexcept {
    // Taking L - 1 for short lines keeps one tick in each line. With L = 2172, the stretch (2000,
    // 4200] holds positions 2016 and 4188: upto gives 2 - 0 = 2 ticks. The open start stops
    // back-to-back catch-ups from counting one tick twice.
    const Cycle p = std::min(ln.length - 1, kActiveEnd);
    auto upto = [&](Cycle z) -> std::uint64_t { return z >= p ? (z - p) / ln.length + 1 : 0; };
    return to <= from ? 0 : upto(to) - upto(from);
}

void sync_reset(RootCounter& c) noexcept {
    c.counter = 0;
    c.prescale = 0;
}

// Mode 0 merely pauses the counter, so the edge does nothing to it.
void sync_edge(RootCounter& c) noexcept {
    const unsigned sm = sync_mode(c.mode);
    if (sm == 1 || sm == 2) {
        sync_reset(c);
    } else if (sm == 3) {
        c.latched = true;
    }
}

// Zero ticks must leave the counter alone: timer_add_ticks would still pull a value above its
// target down to the target.
bool add(RootCounter& c, std::uint64_t ticks) noexcept {
    return ticks != 0 && timer_add_ticks(c, ticks);
}

// The counting stretch of one timer after the write freeze and the put-off
// cycles: [start, start + length). Cycles put off now are counted at the
// next catch-up. Only a state saved by an earlier build, whose reads put
// ticks off, holds any; nothing in this build puts ticks off.
struct Stretch {
    Cycle start = 0;
    Cycle length = 0;
    Cycle end_with_deferred = 0;  // last_update + elapsed + the old deferred cycles
};

// The freeze uses up cycles first, then the delay. Cycles taken by the delay become the new
// deferred count, while the old deferred cycles are added to the length. With last = 100, elapsed
// = 10 and a freeze of 2, counting starts at 102 and lasts 8. Each call consumes this state, so it
// must run once per counter per catch-up.
Stretch run_pipeline(RootCounter& c, Cycle last, Cycle elapsed) noexcept {
    const Cycle g = std::min<Cycle>(c.freeze, elapsed);
    c.freeze = static_cast<std::uint8_t>(c.freeze - g);
    const Cycle m = std::min<Cycle>(c.delay, elapsed - g);
    c.delay = static_cast<std::uint8_t>(c.delay - m);
    const Cycle old_deferred = c.deferred;
    c.deferred = static_cast<std::uint8_t>(m);
    Stretch s;
    s.start = last + g + m;
    s.length = elapsed - g - m + old_deferred;
    s.end_with_deferred = sat_add(sat_add(last, elapsed), old_deferred);
    return s;
}

// Returns true when the ticks request an interrupt. With sync on, the stretch is walked in pieces
// cut at 386, 2016 and the line's end, so each piece lies wholly in the active part or wholly in
// the blank.
bool advance_timer0(RootCounter& c, const Line& ln, const Stretch& s) noexcept {
    const bool dot = (c.mode & kSourceBit0) != 0;
    const Cycle end = sat_add(s.start, s.length);
    if (!sync_on(c.mode)) {
        return add(c, dot ? dots_between(ln, s.start, end) : s.length);
    }
    const unsigned sm = sync_mode(c.mode);
    bool irq = false;
    for (Cycle pos = s.start; pos < end;) {
        const Cycle x = pos % ln.length;
        Cycle cut = ln.length;
        if (x < kActiveStart && kActiveStart < ln.length) {
            cut = kActiveStart;
        } else if (x >= kActiveStart && x < kActiveEnd && kActiveEnd < ln.length) {
            cut = kActiveEnd;
        }
        // `cut` is greater than x and pos is below end, so each piece is at least one cycle long
        // and the loop ends.
        const Cycle y = x + std::min(cut - x, end - pos);
        const bool active = x >= kActiveStart && x < kActiveEnd;
        // Mode 0 pauses in the blank, mode 1 counts throughout, mode 2 counts in the blank, and
        // mode 3 waits for the latch.
        const bool counts = sm == 0 ? active : sm == 1 ? true : sm == 2 ? !active : c.latched;
        if (counts) {
            // add stays on the left of ||, since it must move the counter even when irq is already
            // true.
            irq = add(c, dot ? dots_in_line(ln, x, y) : y - x) || irq;
        }
        // The blank's end is the synchronising edge: modes 1 and 2 start
        // again from 0 there (mode 2 thus reads 0 outside the blank), and
        // mode 3 runs freely from there on.
        if (!active && y == kActiveStart) {
            sync_edge(c);
        }
        pos += y - x;
    }
    return irq;
}

// Half-open, and empty by default: without a vertical-blank deadline both windows drop out of
// timer 1's walk.
struct Window {
    Cycle start = 0;
    Cycle end = 0;
    [[nodiscard]] bool empty() const noexcept { return end <= start; }
    [[nodiscard]] bool contains(Cycle t) const noexcept { return t >= start && t < end; }
};

// The synchronised walk starts at `last`, not at s.start, so a window that opens during frozen
// cycles still resets or latches the counter.
bool advance_timer1(RootCounter& c, const Line& ln, const Stretch& s, Cycle last,
                    std::optional<Cycle> window_start, Cycle frame) noexcept {
    const bool hb = (c.mode & kSourceBit0) != 0;
    if (!sync_on(c.mode)) {
        const Cycle end = sat_add(s.start, s.length);
        return add(c, hb ? hblank_ticks(ln, s.start, end) : s.length);
    }

    // The window ahead starts at window_start, the one behind a frame
    // earlier; a window before cycle 0 keeps only its part from 0 on.
    std::array<Window, 2> windows{};
    if (window_start) {
        const Cycle lines = frame / ln.length == kTallFrameLines ? kTallWindowLines : kShortWindowLines;
        const Cycle length = sat_mul(lines, ln.length);
        const Cycle w = *window_start;
        windows[0] = Window{w, sat_add(w, length)};
        const Cycle back = std::max(frame, ln.length);
        if (w >= back) {
            windows[1] = Window{w - back, sat_add(w - back, length)};
        } else {
            // If w is back - 1000, the earlier window would have opened 1000 cycles before cycle
            // 0, leaving [0, length - 1000). If it closed before cycle 0, the subtraction stops at
            // 0 and the window is empty.
            windows[1] = Window{0, sat_sub(sat_add(w, length), back)};
        }
    }

    const unsigned sm = sync_mode(c.mode);
    bool irq = false;
    const Cycle end = s.end_with_deferred;
    for (Cycle pos = last; pos < end;) {
        bool inside = false;
        Cycle next = end;
        for (const Window& w : windows) {
            if (w.empty()) {
                continue;
            }
            // `next` becomes the nearest window edge after pos, so the piece [pos, next) is wholly
            // inside or wholly outside the blank.
            inside = inside || w.contains(pos);
            if (w.start > pos && w.start < next) {
                next = w.start;
            }
            if (w.end > pos && w.end < next) {
                next = w.end;
            }
        }
        const bool counts = sm == 0 ? !inside : sm == 1 ? true : sm == 2 ? inside : c.latched;
        // Frozen cycles take part in the walk but are not counted.
        const Cycle from = std::max(pos, s.start);
        if (counts && next > from) {
            irq = add(c, hb ? hblank_ticks(ln, from, next) : next - from) || irq;
        }
        // Counting comes before the edge, so ticks up to the window's start go to the old count. A
        // start that falls exactly on the end of the stretch is handled now; the next walk then
        // begins inside the window and does not repeat it.
        if (!inside) {
            for (const Window& w : windows) {
                if (!w.empty() && next == w.start) {
                    sync_edge(c);
                    break;
                }
            }
        }
        pos = next;
    }
    return irq;
}

bool advance_timer2(RootCounter& c, const Stretch& s) noexcept {
    if (!timer2_counting(c.mode)) {
        return false;
    }
    std::uint64_t ticks = s.length;
    // Sources 2 and 3 tick once per eight cycles, and prescale carries the remainder to the next
    // call: 13 cycles with 5 carried make 18, which is 2 ticks with 2 left over.
    if (clock_source(c.mode) >= 2) {
        const std::uint64_t total = sat_add(s.length, c.prescale);
        ticks = total / 8;
        c.prescale = total % 8;
    }
    return add(c, ticks);
}

// A one-shot timer that has fired stays silent until a mode write clears `fired`.
bool can_interrupt(const RootCounter& c) noexcept {
    return (c.mode & (kTimerIrqAtTarget | kTimerIrqAtMax)) != 0 &&
           ((c.mode & kTimerRepeat) != 0 || !c.fired);
}

// Ticks until the counter next reaches the target or 0xFFFF.
std::uint64_t ticks_to_event(const RootCounter& c) noexcept {
    // Must agree with timer_add_ticks. In reset mode a counter at or above its target needs a full
    // lap of t + 2 ticks, and one in the extra zero position needs t + 1.
    const std::uint64_t t = c.target;
    if ((c.mode & kTimerResetAtTarget) != 0 && t > 0) {
        if (c.at_wrap) {
            return t + 1;
        }
        return c.counter < t ? t - c.counter : t + 2;
    }
    // The overflow event falls on the tick that leaves 0xFFFF, so a counter at 0xFFFE is two ticks
    // away.
    std::uint64_t u = sat_sub(0x10000, c.counter);
    if (c.counter < t) {
        u = std::min(u, t - c.counter);
    }
    return u;
}

// Returns an absolute cycle. A result of 0 means due at once and is used where the tick rate
// cannot be foretold; nothing can be earlier, so the remaining timers need no look.
Cycle next_event(const RootCounters& t, Cycle now, Cycle line, Cycle frame) noexcept {
    Cycle u = kNever;
    const RootCounter& t0 = t.counters[0];
    if (can_interrupt(t0)) {
        if (sync_on(t0.mode) || pipeline_busy(t0) || (t0.mode & kSourceBit0) != 0) {
            return 0;
        }
        u = ticks_to_event(t0);
    }
    const RootCounter& t1 = t.counters[1];
    if (can_interrupt(t1)) {
        if (pipeline_busy(t1) || sync_gated(t1)) {
            return 0;
        }
        std::uint64_t ticks = ticks_to_event(t1);
        if ((t1.mode & kSourceBit0) != 0) {
            // The first blank tick may come at any point of the current line, so just ticks - 1
            // whole lines are certain. Three ticks give two lines: the forecast may be early but
            // must not be late.
            ticks = sat_mul(sat_sub(ticks, 1), line);
        }
        u = std::min(u, ticks);
    } else if (sync_gated(t1)) {
        // Even with no interrupt possible, timer 1 needs regular catch-ups, because advance_timer1
        // knows two blank windows and would miss the edges of others in a longer stretch.
        u = std::min(u, frame / 2);
    }
    const RootCounter& t2 = t.counters[2];
    if (can_interrupt(t2)) {
        if (pipeline_busy(t2)) {
            return 0;
        }
        if (timer2_counting(t2.mode)) {
            std::uint64_t ticks = ticks_to_event(t2);
            if (clock_source(t2.mode) >= 2) {
                // Cycles already held in prescale shorten the wait: one tick with 5 held is 3
                // cycles away.
                ticks = sat_sub(sat_mul(ticks, 8), t2.prescale);
            }
            u = std::min(u, ticks);
        }
    }
    return sat_add(now, u);
}

// Timer index and register (0 counter, 1 mode, 2 target, 3 none) of an
// address in the root-counter range.
struct RegisterRef {
    unsigned timer = 0;
    unsigned reg = 0;
};

std::optional<RegisterRef> decode(std::uint32_t phys) noexcept {
    if (phys < kTimersBase || phys > kTimersEnd) {
        return std::nullopt;
    }
    // Each timer takes 16 bytes and each register 4, so kTimersBase + 0x14 is timer 1's mode. The
    // register number relies on a base aligned to 16 bytes.
    return RegisterRef{(phys - kTimersBase) >> 4, (phys >> 2) & 3};
}

// Returns true when the controller should see a request. kTimerNoRequest set means the line is
// idle. In toggle mode each hit flips it and the fall from idle requests, so every second hit is
// silent.
bool interrupt_on(RootCounter& c, std::uint32_t enable_bit) noexcept {
    if ((c.mode & enable_bit) == 0) {
        return false;
    }
    const bool repeat = (c.mode & kTimerRepeat) != 0;
    if (c.fired && !repeat) {
        return false;
    }
    if (!repeat) {
        c.fired = true;
    }
    if ((c.mode & kTimerToggle) != 0) {
        const bool was_high = (c.mode & kTimerNoRequest) != 0;
        c.mode ^= kTimerNoRequest;
        return was_high;
    }
    c.mode |= kTimerNoRequest;
    return true;
}

}  // namespace

// Unlisted widths, 256 among them, get divider 10.
std::uint32_t dot_divider_for_width(std::uint32_t width) noexcept {
    switch (width) {
        case 320: return 8;
        case 368:
        case 384: return 7;
        case 512: return 5;
        case 640: return 4;
        default: return 10;
    }
}

// Applies any number of ticks in one step and reports at most one request, however many laps they
// cover.
bool timer_add_ticks(RootCounter& c, std::uint64_t n) noexcept {
    bool target_hit = false;
    bool max_hit = false;
    const std::uint64_t t = c.target;
    if ((c.mode & kTimerResetAtTarget) != 0 && t > 0) {
        // Positions 0..t, then one more shown as 0: t + 2 in all.
        const std::uint64_t period = t + 2;
        // With target 3, a counter at 2 and 3 ticks pass through 3 and the extra zero to 0: (2 +
        // 3) % 5 = 0. The target is hit because r is 1. A counter above the target is treated as
        // standing on it.
        const std::uint64_t p = c.at_wrap ? t + 1 : std::min<std::uint64_t>(c.counter, t);
        // A counter standing on its target has already reported it, so the next hit is a whole lap
        // away.
        const std::uint64_t r = p < t ? t - p : p == t ? t + 2 : t + 1;
        const std::uint64_t q = (p + n % period) % period;
        c.at_wrap = q == t + 1;
        c.counter = c.at_wrap ? 0 : static_cast<std::uint32_t>(q);
        target_hit = n >= r;
    } else {
        c.at_wrap = false;
        const std::uint64_t old = c.counter;
        const std::uint64_t sum = old + (n & 0xFFFF);
        c.counter = static_cast<std::uint32_t>(sum & 0xFFFF);
        target_hit = old < t && t <= c.counter;
        // Uses the full n, since the masked sum hides whole laps. From 0xFFF0, 0x20 ticks leave
        // 0x0010, and 0x20 > 0xF marks the overflow.
        max_hit = old > 0xFFFF || n > 0xFFFF - old;
    }
    bool irq = false;
    if (target_hit) {
        c.mode |= kTimerReachedTarget;
        irq = interrupt_on(c, kTimerIrqAtTarget) || irq;
    }
    if (max_hit) {
        c.mode |= kTimerReachedMax;
        irq = interrupt_on(c, kTimerIrqAtMax) || irq;
    }
    return irq;
}

// Returns a mask with bit n set when timer n requests an interrupt. A `now` at or before
// last_update changes nothing, so repeated calls for one cycle are harmless.
std::uint8_t timers_advance(RootCounters& t, Cycle now, Cycle line_cycles,
                            std::uint32_t dot_divider, std::optional<Cycle> vblank_deadline,
                            Cycle frame_cycles) noexcept {
    if (now <= t.last_update) {
        return 0;
    }
    const Cycle last = t.last_update;
    const Cycle elapsed = now - last;
    Line ln;
    // A zero length or divider would lead to division by zero further down.
    ln.length = line_cycles == 0 ? 1 : line_cycles;
    ln.divider = dot_divider == 0 ? 1 : dot_divider;
    ln.dots = line_dot_total(ln.divider, ln.length, frame_cycles);

    // Start of timer 1's blank window: a fixed number of lines after the
    // vertical-blank event. Before the event, the previous frame's window
    // still applies until the counters have passed its start.
    std::optional<Cycle> window_start;
    if (vblank_deadline) {
        const Cycle v = *vblank_deadline;
        if (t.vblank_offset_lines == 0) {
            window_start = v;
        } else {
            const Cycle h = sat_mul(ln.length, t.vblank_offset_lines);
            if (now < v) {
                const Cycle previous = sat_add(sat_sub(v, frame_cycles), h);
                // Once `last` has reached the previous start, the window ahead is v + h, and
                // advance_timer1 finds the previous one by stepping back a frame.
                window_start = last >= previous ? sat_add(v, h) : previous;
            } else {
                window_start = sat_add(v, h);
            }
        }
    }

    std::uint8_t fired = 0;
    {
        RootCounter& c = t.counters[0];
        if (advance_timer0(c, ln, run_pipeline(c, last, elapsed))) {
            fired |= 1;
        }
    }
    {
        RootCounter& c = t.counters[1];
        if (advance_timer1(c, ln, run_pipeline(c, last, elapsed), last, window_start, frame_cycles)) {
            fired |= 2;
        }
    }
    {
        RootCounter& c = t.counters[2];
        if (advance_timer2(c, run_pipeline(c, last, elapsed))) {
            fired |= 4;
            t.timer2_irqs = sat_add(t.timer2_irqs, std::uint64_t{1});
        }
    }
    t.last_update = now;
    // Comes last because the forecast reads the counters as they stand after this advance.
    t.next_timer_event = next_event(t, now, ln.length, frame_cycles);
    return fired;
}

void timers_catch_up(RootCounters& t, InterruptController& irq, Cycle now,
                     const TimerClock& clock) noexcept {
    const std::uint8_t fired = timers_advance(t, now, clock.line_cycles, clock.dot_divider,
                                              clock.vblank_deadline, clock.frame_cycles);
    for (unsigned i = 0; i < 3; ++i) {
        if ((fired & (1u << i)) != 0) {
            irq_raise(irq, kIrqTimer0 + i);
        }
    }
}

std::uint32_t timer_read_register(RootCounters& t, std::uint32_t phys) noexcept {
    const auto ref = decode(phys);
    if (!ref) {
        return 0;
    }
    // Makes the timer event due at once; the read itself moves no counter.
    t.next_timer_event = 0;
    RootCounter& c = t.counters[ref->timer];
    switch (ref->reg) {
        case 0: return c.counter;
        case 1: {
            const std::uint32_t v = c.mode;
            // The caller still gets the flags, as v was copied before they were cleared.
            c.mode &= ~kStickyBits;
            return v;
        }
        case 2: return c.target;
        default: return 0;
    }
}

std::uint32_t timer_read32(RootCounters& t, std::uint32_t phys, std::uint32_t open_bus) noexcept {
    // The registers drive the low 16 bits; the upper half comes from the open bus value.
    return (timer_read_register(t, phys) & 0xFFFFu) | (open_bus & 0xFFFF0000u);
}

std::uint16_t timer_read16(RootCounters& t, std::uint32_t phys) noexcept {
    return static_cast<std::uint16_t>(timer_read_register(t, phys));
}

std::uint8_t timer_read8(RootCounters& t, std::uint32_t phys) noexcept {
    // The byte offset picks the lane, but a one-byte read of the mode register still clears both
    // flags.
    return static_cast<std::uint8_t>(timer_read_register(t, phys) >> (8 * (phys & 3)));
}

void timer_write(RootCounters& t, InterruptController& irq, std::uint32_t phys,
                 std::uint32_t value, Cycle now, const TimerClock& clock) noexcept {
    const auto ref = decode(phys);
    if (!ref) {
        return;
    }
    // Cycles already elapsed must be counted, and their interrupts raised, under the old settings.
    // The forecast is cleared afterwards because the catch-up sets it.
    timers_catch_up(t, irq, now, clock);
    t.next_timer_event = 0;
    RootCounter& c = t.counters[ref->timer];
    switch (ref->reg) {
        case 0:
            c.counter = value & 0xFFFF;
            c.at_wrap = false;
            c.delay = 0;
            c.deferred = 0;
            // The next 2 or 3 cycles after a counter write are not counted; run_pipeline uses them
            // up.
            c.freeze = (c.mode & kTimerResetAtTarget) != 0 ? 2 : 3;
            break;
        case 1:
            // The two reached flags survive the write and the written request bit is ignored. The
            // line starts idle, so the first toggle hit makes a request.
            c.mode = (c.mode & kStickyBits) | (value & ~(kStickyBits | kTimerNoRequest)) | kTimerNoRequest;
            c.counter = 0;
            c.prescale = 0;
            c.mode_written_at = now;
            c.mode_writes = sat_add(c.mode_writes, std::uint64_t{1});
            c.delay = 0;
            c.deferred = 0;
            c.latched = false;
            c.at_wrap = false;
            c.fired = false;
            c.freeze = 2;
            break;
        case 2:
            // A new target neither restarts nor freezes the count.
            c.target = static_cast<std::uint16_t>(value);
            break;
        default:
            break;
    }
}

std::string timer_trace_line(unsigned timer, std::uint32_t value, Cycle now,
                             std::optional<Cycle> vblank_deadline, Cycle frame_cycles) {
    char buf[160];
    const int n = std::snprintf(buf, sizeof buf,
                                "[timers] mode-write t%u value=%04x cycle=%" PRIu64
                                " next-vblank=%" PRIu64 " period=%" PRIu64,
                                timer, static_cast<unsigned>(value & 0xFFFF), now,
                                vblank_deadline.value_or(kNever), frame_cycles);
    // snprintf returns the length it wanted, which may exceed the buffer, or a negative number on
    // failure; the result is clipped to 159 characters or left empty.
    return std::string(buf, n > 0 ? std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buf - 1) : 0);
}

void timers_narrow_store(RootCounters& t, InterruptController& irq, std::uint32_t phys,
                         std::uint32_t lane_word, Cycle now, const TimerClock& clock) {
    static const bool trace = switches::trace_timers();
    const auto ref = decode(phys);
    if (trace && ref && ref->reg == 1) {
        const std::string line =
            timer_trace_line(ref->timer, lane_word, now, clock.vblank_deadline, clock.frame_cycles);
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    // The lane word is stored as a full register write, and decode drops the low two address bits,
    // so the byte offset has no effect here.
    timer_write(t, irq, phys, lane_word, now, clock);
}

}  // namespace corvane
