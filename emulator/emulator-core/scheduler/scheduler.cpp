#include "emulator-core/scheduler/scheduler.hpp"

#include <bit>

#include "emulator-core/irq/interrupt_controller.hpp"

namespace corvane {

namespace {

// How many frames behind its deadline the vertical blank is caught up one by
// one (run_due_events).
constexpr Cycle kVBlankCatchUpFrames = 64;

constexpr std::uint8_t kind_index(std::uint8_t kind) noexcept {
    return kind & (kEventKinds - 1);
}

constexpr std::uint8_t kind_index(EventKind kind) noexcept {
    return kind_index(static_cast<std::uint8_t>(kind));
}

// Minimum deadline over the pending kinds; bits above 15 (only possible in a
// restored record) are never looked at.
Cycle earliest(const Scheduler& s) noexcept {
    Cycle m = kNever;
    for (std::uint32_t bits = s.pending & kEventKindMask; bits != 0; bits &= bits - 1) {
        const auto k = static_cast<unsigned>(std::countr_zero(bits));
        if (s.deadline[k] < m) {
            m = s.deadline[k];
        }
    }
    return m;
}

void remove(Scheduler& s, std::uint8_t k) noexcept {
    s.pending &= ~(1u << k);
    s.next_due = earliest(s);
    s.taken = sat_add(s.taken, std::uint64_t{1});
}

}  // namespace

Scheduler new_scheduler() noexcept {
    Scheduler s;
    sched_schedule(s, EventKind::VBlank, 0, kNtscFirstVBlank);
    return s;
}

void sched_schedule(Scheduler& s, std::uint8_t kind, Cycle base, Cycle delay) noexcept {
    const std::uint8_t k = kind_index(kind);
    const Cycle d = sat_add(base, delay);
    const bool was_pending = (s.pending & (1u << k)) != 0;
    const Cycle old = s.deadline[k];
    s.deadline[k] = d;
    s.pending |= 1u << k;
    if (was_pending && old == s.next_due && d > old) {
        s.next_due = earliest(s);
    } else if (d < s.next_due) {
        s.next_due = d;
    }
    s.scheduled = sat_add(s.scheduled, std::uint64_t{1});
}

void sched_cancel(Scheduler& s, std::uint8_t kind) noexcept {
    const std::uint8_t k = kind_index(kind);
    if ((s.pending & (1u << k)) != 0) {
        remove(s, k);
    }
}

std::optional<DueEvent> sched_pop_due(Scheduler& s, Cycle now, std::uint32_t excluded) noexcept {
    if (now <= s.next_due) {
        return std::nullopt;
    }
    int best = -1;
    Cycle best_deadline = kNever;
    for (std::uint32_t bits = s.pending & ~excluded & kEventKindMask; bits != 0; bits &= bits - 1) {
        const auto k = std::countr_zero(bits);
        // Strictly smaller: on a tie the lower kind, found first, stays.
        if (best < 0 || s.deadline[static_cast<unsigned>(k)] < best_deadline) {
            best = k;
            best_deadline = s.deadline[static_cast<unsigned>(k)];
        }
    }
    if (best < 0 || best >= 15 || best_deadline >= now) {
        return std::nullopt;
    }
    remove(s, static_cast<std::uint8_t>(best));
    return DueEvent{static_cast<std::uint8_t>(best), best_deadline};
}

bool sched_is_pending(const Scheduler& s, EventKind kind) noexcept {
    return (s.pending & (1u << kind_index(kind))) != 0;
}

std::optional<Cycle> sched_deadline(const Scheduler& s, EventKind kind) noexcept {
    if (!sched_is_pending(s, kind)) {
        return std::nullopt;
    }
    return s.deadline[kind_index(kind)];
}

void run_due_events(Scheduler& s, InterruptController& irq, const VideoTiming& video, Cycle now,
                    bool full, DueEventHooks& hooks) {
    hooks.catch_up_spu();

    // The vertical blank is serviced already at its deadline, and catches up
    // as many frames as have passed.
    if (auto d = sched_deadline(s, EventKind::VBlank); d && *d <= now) {
        hooks.catch_up_timers(now);
        // A running machine services every blank within a frame of its
        // deadline. Only a restored record can put the deadline many frames
        // behind the clock (2^50 cycles once took 18 s of blanks here): it
        // moves on by an even number of frames, so the field keeps its
        // parity, and the last two frames are serviced.
        if (video.frame_cycles != 0) {
            const Cycle behind = (now - *d) / video.frame_cycles;
            if (behind > kVBlankCatchUpFrames) {
                const Cycle skipped = (behind - 2) & ~Cycle{1};
                sched_cancel(s, EventKind::VBlank);
                sched_schedule(s, EventKind::VBlank, *d, skipped * video.frame_cycles);
            }
        }
        while (auto vb = sched_deadline(s, EventKind::VBlank)) {
            if (*vb > now) {
                break;
            }
            sched_cancel(s, EventKind::VBlank);
            irq_raise(irq, kIrqVBlank);
            hooks.vertical_blank();
            // A zero frame length (only from a damaged restored record) would
            // never move the deadline past now.
            sched_schedule(s, EventKind::VBlank, *vb, video.frame_cycles == 0 ? 1 : video.frame_cycles);
        }
    }

    if (full) {
        // service_sio leaves the port with no event due at `now`, so this
        // runs at most twice.
        while (auto d = sched_deadline(s, EventKind::SioPort)) {
            if (*d > now) {
                break;
            }
            sched_cancel(s, EventKind::SioPort);
            hooks.service_sio(now);
        }
    }

    const std::uint32_t excluded =
        full ? 0u
             : (1u << kind_index(EventKind::SioPort)) | (1u << kind_index(EventKind::CdrDma));
    bool dma_edge = false;
    while (auto ev = sched_pop_due(s, now, excluded)) {
        switch (static_cast<EventKind>(ev->kind)) {
            case EventKind::GpuDma:
            case EventKind::MdecOut:
            case EventKind::SpuDma:
            case EventKind::MdecIn:
            case EventKind::GpuOtc:
            case EventKind::CdrDma:
            case EventKind::GpuListSteal:
                dma_edge = hooks.complete_event(static_cast<EventKind>(ev->kind)) || dma_edge;
                break;
            default:
                // Kinds without a handler are simply removed.
                break;
        }
    }

    if (full) {
        if (auto d = sched_deadline(s, EventKind::CdrDma); d && *d <= now) {
            sched_cancel(s, EventKind::CdrDma);
            dma_edge = hooks.complete_event(EventKind::CdrDma) || dma_edge;
        }
    }

    if (dma_edge) {
        irq_raise(irq, kIrqDma);
    }
}

void set_video_standard(VideoTiming& video, Scheduler& s, Cycle now, bool pal) noexcept {
    const Cycle n = pal ? kPalLineCycles : kNtscLineCycles;
    const Cycle lines = pal ? kPalLinesPerFrame : kNtscLinesPerFrame;
    const Cycle vblank_line = pal ? kPalVBlankLine : kNtscVBlankLine;
    if (video.line_cycles_nominal == n) {
        return;
    }

    Cycle line_cycles = 0;
    Cycle frame_cycles = 0;
    Cycle delay = 0;
    if (now == 0) {
        line_cycles = n;
        frame_cycles = pal ? kPalFrameCycles : kNtscFrameCycles;
        delay = pal ? kPalFirstVBlank : kNtscFirstVBlank;
    } else {
        // Which standard the current timing describes, if any.
        Cycle cur_vblank_line = 0;
        Cycle cur_lines = 0;
        bool consistent = false;
        if (video.frame_cycles == sat_mul(video.line_cycles, kNtscLinesPerFrame)) {
            consistent = true;
            cur_vblank_line = kNtscVBlankLine;
            cur_lines = kNtscLinesPerFrame;
        } else if (video.frame_cycles == sat_mul(video.line_cycles, kPalLinesPerFrame)) {
            consistent = true;
            cur_vblank_line = kPalVBlankLine;
            cur_lines = kPalLinesPerFrame;
        }
        line_cycles = consistent ? video.line_cycles : n;
        frame_cycles = sat_mul(line_cycles, lines);

        Cycle t = 0;  // current line
        Cycle r = 0;  // cycles into it
        const auto pending = sched_deadline(s, EventKind::VBlank);
        if (consistent && pending) {
            const Cycle old_frame = video.frame_cycles == 0 ? 1 : video.frame_cycles;
            const Cycle old_line = video.line_cycles == 0 ? 1 : video.line_cycles;
            // Distance from the last vertical blank at or before now, found by
            // stepping the pending one back by whole frames.
            Cycle since = 0;
            if (*pending <= now) {
                since = now - *pending;
            } else {
                since = (old_frame - (*pending - now) % old_frame) % old_frame;
            }
            t = ((cur_vblank_line + (since / old_line) % cur_lines) % cur_lines) % lines;
            r = since % old_line;
        }
        const Cycle lines_ahead = t < vblank_line ? vblank_line - t : vblank_line + lines - t;
        delay = sat_add(sat_sub(sat_mul(lines_ahead, line_cycles), r), 4);
    }

    video.line_cycles_nominal = n;
    video.line_cycles = line_cycles;
    video.frame_cycles = frame_cycles;
    sched_schedule(s, EventKind::VBlank, now, delay);
}

}  // namespace corvane
