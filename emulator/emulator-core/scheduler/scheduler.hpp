#pragma once
// Event scheduler and video timing.
//
// All emulated time is the bus's `cycle` (CPU cycles). Devices are not ticked:
// they are brought up to `cycle` when looked at or when a deadline passes. The
// scheduler holds one deadline slot per event kind (re-scheduling a kind moves
// its deadline, so the set can never grow) and `next_due`, the earliest of
// them, so a caller decides with one comparison whether a pass is needed.
//
// Bus-facing API (the scheduler never sees the Bus type):
//   new_scheduler()                          construction, VBlank pending
//   sched_schedule / sched_cancel / sched_pop_due
//   run_due_events(sched, irq, video, now, full, hooks)
//       `hooks` is the bus glue's adapter for the devices a pass touches
//       (SPU, timers, GPU, serial port, DMA completions); the caller sets
//       device_horizon = 0 before the call.
//   set_video_standard(video, sched, now, pal)
//       after the GPU accepted GP1 0x08, pal = bit 3 of the written word.
//   spu_samples_due(cycle, next_spu_sample)
//       the n for spu_run_samples; 0 when nothing is due.

#include <array>
#include <cstdint>
#include <optional>

#include "emulator-core/common/types.hpp"

namespace corvane {

struct InterruptController;

// Event kinds; at most one pending event per kind. Kinds 1-3 and 11-13 carry
// no events, kind 15 is never taken by the pop loop. GpuListSteal is the
// next stretch of bus time a GPU linked list that loops takes from the
// processor (dma_controller.hpp).
enum class EventKind : std::uint8_t {
    SioPort = 0,
    GpuDma = 4,
    MdecOut = 5,
    SpuDma = 6,
    MdecIn = 7,
    GpuOtc = 8,
    CdrDma = 9,
    GpuListSteal = 10,
    VBlank = 14,
};

inline constexpr unsigned kEventKinds = 16;
inline constexpr std::uint32_t kEventKindMask = 0xFFFF;

// Video timing constants (CPU cycles and scan lines).
inline constexpr Cycle kNtscLineCycles = 2172;
inline constexpr Cycle kPalLineCycles = 2167;
inline constexpr Cycle kNtscLinesPerFrame = 263;
inline constexpr Cycle kPalLinesPerFrame = 314;
inline constexpr Cycle kNtscVBlankLine = 243;
inline constexpr Cycle kPalVBlankLine = 256;
inline constexpr Cycle kNtscFrameCycles = kNtscLineCycles * kNtscLinesPerFrame;  // 571,236
inline constexpr Cycle kPalFrameCycles = kPalLineCycles * kPalLinesPerFrame;     // 680,438
inline constexpr Cycle kNtscFirstVBlank = kNtscLineCycles * kNtscVBlankLine;     // 527,796
inline constexpr Cycle kPalFirstVBlank = kPalLineCycles * kPalVBlankLine;        // 554,752

// One SPU output sample every 768 cycles (44,100 per second).
inline constexpr Cycle kSpuSampleCycles = 768;

struct Scheduler {
    // Saved with the machine, in this order.
    std::array<Cycle, kEventKinds> deadline{};  // valid only while the kind's bit is pending
    std::uint32_t pending = 0;                  // bit k = kind k has a deadline (bits 0-15)
    Cycle next_due = kNever;                    // min deadline over pending kinds
    // Statistics, not saved: schedule operations and events removed (taken or
    // cancelled), both saturating.
    std::uint64_t scheduled = 0;
    std::uint64_t taken = 0;
};

// The bus fields that place the vertical blank. The root counters read
// `line_cycles_nominal`; the frame length comes from `line_cycles`.
struct VideoTiming {
    Cycle line_cycles_nominal = kNtscLineCycles;
    Cycle line_cycles = kNtscLineCycles;
    Cycle frame_cycles = kNtscFrameCycles;
};

struct DueEvent {
    std::uint8_t kind = 0;
    Cycle deadline = 0;
};

// A new machine's scheduler: only VBlank pending, at cycle 527,796.
[[nodiscard]] Scheduler new_scheduler() noexcept;

// Kind numbers are taken modulo 16; a saturated deadline is never due.
void sched_schedule(Scheduler& s, std::uint8_t kind, Cycle base, Cycle delay) noexcept;
inline void sched_schedule(Scheduler& s, EventKind kind, Cycle base, Cycle delay) noexcept {
    sched_schedule(s, static_cast<std::uint8_t>(kind), base, delay);
}
void sched_cancel(Scheduler& s, std::uint8_t kind) noexcept;
inline void sched_cancel(Scheduler& s, EventKind kind) noexcept {
    sched_cancel(s, static_cast<std::uint8_t>(kind));
}
// The earliest event due strictly before `now` whose kind is not in
// `excluded` (bit mask); lower kinds win ties. Removes it.
[[nodiscard]] std::optional<DueEvent> sched_pop_due(Scheduler& s, Cycle now,
                                                    std::uint32_t excluded) noexcept;

[[nodiscard]] bool sched_is_pending(const Scheduler& s, EventKind kind) noexcept;
// The kind's deadline while it is pending.
[[nodiscard]] std::optional<Cycle> sched_deadline(const Scheduler& s, EventKind kind) noexcept;

// What a pass of due events does to the devices the scheduler does not own.
class DueEventHooks {
public:
    // Run the SPU samples that are due (spu_catch_up).
    virtual void catch_up_spu() = 0;
    // Bring the root counters to `now` before a vertical blank is serviced.
    virtual void catch_up_timers(Cycle now) = 0;
    // The GPU's vertical-blank work (gpu_vblank); IRQ 0 is already raised.
    virtual void vertical_blank() = 0;
    // The serial-port step, SioPort already cancelled: sio_sync at `now`
    // (advance the port, raise IRQ 7 when latched, schedule its next event).
    virtual void service_sio(Cycle now) = 0;
    // Complete the DMA channel behind GpuDma, MdecOut, SpuDma, MdecIn, GpuOtc
    // or CdrDma; returns whether it produced a DMA interrupt edge. Also told
    // of a due GpuListSteal (no edge), which the caller serves after the pass.
    virtual bool complete_event(EventKind kind) = 0;

protected:
    ~DueEventHooks() = default;
};

// Services every due event at `now` (the clock does not move during a pass).
// The light pass (full = false) leaves SioPort and CdrDma to the next full
// pass.
void run_due_events(Scheduler& s, InterruptController& irq, const VideoTiming& video, Cycle now,
                    bool full, DueEventHooks& hooks);

// Switch between NTSC and PAL timing and re-place the next vertical blank.
// Writing the standard already in force changes nothing.
void set_video_standard(VideoTiming& video, Scheduler& s, Cycle now, bool pal) noexcept;

// Samples due at `cycle`: (cycle - next) / 768 + 1 once cycle >= next, else 0.
[[nodiscard]] constexpr std::uint64_t spu_samples_due(Cycle cycle, Cycle next_spu_sample) noexcept {
    return cycle >= next_spu_sample ? (cycle - next_spu_sample) / kSpuSampleCycles + 1 : 0;
}

}  // namespace corvane
