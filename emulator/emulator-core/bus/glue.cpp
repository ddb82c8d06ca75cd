/*
 * Joins the separate devices to the Bus: it brings each one up to the current cycle, moves their
 * pending interrupts into the interrupt controller and routes byte and halfword stores to their
 * registers. Devices run lazily, so a store that changes a device's behaviour first catches that
 * device up where elapsed time matters. run_due_events hands the scheduler a set of hooks through
 * which due events reach the devices, and bus_advance moves the clock.
 */
#include "emulator-core/bus/glue.hpp"

#include <algorithm>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/bus/timing.hpp"
#include "emulator-core/cdrom/cd_audio.hpp"
#include "emulator-core/dma/dma_controller.hpp"
#include "emulator-core/dma/mdec_channels.hpp"
#include "emulator-core/irq/narrow_store.hpp"

namespace corvane {

namespace {
// Samples one catch-up makes at most: what the output queue holds.
constexpr std::uint64_t kSpuSamplesCaughtUp = kSpuQueueFrames;
}  // namespace

void bus_irq_raise(Bus& bus, unsigned line) { irq_raise(bus.irq, line); }

void take_spu_irq(Bus& bus) {
    if (bus.spu.irq_pending) {
        // Cleared before the raise, so one pending flag gives one raise however often this is
        // called.
        bus.spu.irq_pending = false;
        bus_irq_raise(bus, kIrqSpu);
    }
}

void spu_run_samples(Bus& bus, std::uint64_t n) {
    // CD audio first: CD-DA for these n frames while Play is set, then every
    // frame waiting in the drive's ring into the SPU's CD input.
    if (bus.cdrom.status_bits & 0x80) {
        cdda_render(bus.cdrom, n);
    }
    if (!bus.cdrom.audio_samples.frames.empty()) {
        spu_feed_cd_audio(bus.spu, bus.cdrom.audio_samples.frames);
        // The frames now belong to the SPU's input; left here they would be fed again on the next
        // call.
        bus.cdrom.audio_samples.frames.clear();
    }
    for (std::uint64_t i = 0; i < n; ++i) {
        const Cycle t = bus.next_spu_sample;
        // The due time moves on before the tick, which still gets the sample's own time in t.
        bus.next_spu_sample = sat_add(bus.next_spu_sample, kSpuSampleCycles);
        spu_tick(bus.spu, t);
        take_spu_irq(bus);
        // No further sample can be timed once the clock has saturated.
        if (bus.next_spu_sample == kNever) {
            break;
        }
    }
}

std::uint64_t spu_catch_up(Bus& bus) {
    std::uint64_t n = spu_samples_due(bus.cycle, bus.next_spu_sample);
    if (n > kSpuSamplesCaughtUp) {
        // Only a damaged restored record leaves the sample clock this far
        // behind: the samples nobody could still take are skipped, not made.
        bus.next_spu_sample = sat_add(bus.next_spu_sample, (n - kSpuSamplesCaughtUp) * kSpuSampleCycles);
        n = kSpuSamplesCaughtUp;
    }
    if (n != 0) {
        spu_run_samples(bus, n);
    }
    return n;
}


void sio_sync(Bus& bus) { sio_sync(bus.sio0, bus.scheduler, bus.irq, bus.cycle); }

void gpu_irq_sync(Bus& bus) {
    // Acknowledge before raise: with both pending, the line ends up raised. The other order would
    // wipe out the new interrupt.
    if (bus.gpu.irq_ack_pending) {
        bus.gpu.irq_ack_pending = false;
        irq_ack_line(bus.irq, kIrqGpu);
    }
    if (bus.gpu.irq_raise_pending) {
        bus.gpu.irq_raise_pending = false;
        bus_irq_raise(bus, kIrqGpu);
    }
}

// Gathers the video timing the timers count against. It is built afresh for each call because the
// display width, frame length and blanking deadline can change between calls.
TimerClock timer_clock(const Bus& bus) {
    TimerClock c;
    c.line_cycles = bus.video.line_cycles_nominal;
    c.dot_divider = dot_divider_for_width(bus.gpu.display_width);
    c.vblank_deadline = sched_deadline(bus.scheduler, EventKind::VBlank);
    c.frame_cycles = bus.video.frame_cycles;
    return c;
}

// Takes an explicit time because callers may need a point other than bus.cycle, such as an event's
// time or the last device sync.
void timers_catch_up_to(Bus& bus, Cycle now) { timers_catch_up(bus.timers, bus.irq, now, timer_clock(bus)); }

void timers_catch_up_bus(Bus& bus) { timers_catch_up_to(bus, bus.cycle); }

void dma_sync(Bus& bus) { dma_update_block_progress(bus); }

void sync_devices_slow(Bus& bus) {
    if (bus.limits.waiting) {
        limits_check_activation(bus);
    }
    if (bus.cycle >= bus.timers.next_timer_event) {
        timers_catch_up_bus(bus);
    }
    // The earlier of the two deadlines decides, since a pass over the events also catches up the
    // SPU.
    if (bus.cycle >= std::min(bus.next_spu_sample, bus.scheduler.next_due)) {
        run_due_events(bus, true);
    }
    // Strictly greater, unlike the checks above: at exactly next_event the drive is not yet
    // serviced.
    if (bus.cycle > bus.cdrom.next_event) {
        // The service call comes first so that it runs in any case; the line is raised only if it
        // reports something and the drive's interrupt is asserted afterwards.
        if (cdrom_service(bus.cdrom, bus.cycle) && cdrom_irq_asserted(bus.cdrom)) {
            bus_irq_raise(bus, kIrqCdrom);
        }
    }
}

namespace {

// Lets the scheduler's pass act on the devices of one Bus, which it refers to and does not own. A
// new object is made for each pass, so steal_due_ tells only about that pass.
class BusEventHooks final : public DueEventHooks {
public:
    explicit BusEventHooks(Bus& bus) : bus_(bus) {}
    void catch_up_spu() override { spu_catch_up(bus_); }
    void catch_up_timers(Cycle now) override { timers_catch_up_to(bus_, now); }
    void vertical_blank() override { gpu_vblank(bus_.gpu); }
    void service_sio(Cycle now) override { sio_sync(bus_.sio0, bus_.scheduler, bus_.irq, now); }
    bool complete_event(EventKind kind) override {
        switch (kind) {
            case EventKind::GpuDma:
                // The list steal may have come due earlier in this pass or still be waiting;
                // either way the list is noted before the channel completes.
                if (steal_due_ || sched_is_pending(bus_.scheduler, EventKind::GpuListSteal)) {
                    // A sleeping list that looped ran to the walk's node limit.
                    dma_note_list_cycle(bus_);
                }
                return dma_complete(bus_, kDmaChannelGpu);
            case EventKind::SpuDma: {
                // The result is held back because the SPU's own flags must be settled after
                // completion and before returning.
                const bool edge = dma_complete(bus_, kDmaChannelSpu);
                bus_.spu.dma_seen = false;
                take_spu_irq(bus_);
                return edge;
            }
            case EventKind::GpuOtc:
                return dma_complete(bus_, kDmaChannelOtc);
            case EventKind::CdrDma:
                return dma_complete(bus_, kDmaChannelCdrom);
            case EventKind::MdecOut:
                return mdec_out_dma_due(bus_);
            case EventKind::MdecIn:
                return mdec_in_dma_due(bus_);
            case EventKind::GpuListSteal:
                // Only noted here. run_due_events lets the list take the bus once the pass is
                // over.
                steal_due_ = true;
                return false;
            default:
                return false;
        }
    }
    [[nodiscard]] bool steal_due() const { return steal_due_; }

private:
    Bus& bus_;
    bool steal_due_ = false;
};

}  // namespace

void run_due_events(Bus& bus, bool full) {
    bus.device_horizon = 0;
    // Read before the pass, which may consume the event, because the deadline is needed
    // afterwards.
    const std::optional<Cycle> steal_at = sched_deadline(bus.scheduler, EventKind::GpuListSteal);
    BusEventHooks hooks(bus);
    corvane::run_due_events(bus.scheduler, bus.irq, bus.video, bus.cycle, full, hooks);
    if (hooks.steal_due() && steal_at) {
        // After the pass, so the pass saw the clock it was called at.
        gpu_list_takes_bus(bus, *steal_at);
    }
}

void bus_advance(Bus& bus, std::uint32_t n) {
    // While batching, the call returns without moving the clock or touching DMA.
    if (bus.limits.batching) {
        return;
    }
    // A GPU list being walked has its own way of advancing, used instead of the plain one.
    if (bus.gpu_list_walk) {
        gpu_ll_advance(bus, n);
    } else {
        advance_clock_plain(bus, n);
    }
    dma_retry_deferred_gpu(bus);
    // Placed last, so that it reflects the new clock and any transfer the retry has started.
    dma_place_horizon(bus);
}

// Carries out a byte or halfword store to a device register. classify_narrow_store picks the
// target and prepares the value in several forms, of which each case uses the one its device
// expects. Returns false, with nothing changed, when the address has no such target; a swallowed
// store has no device effect but still returns true.
bool narrow_store(Bus& bus, std::uint32_t phys, std::uint32_t reg, bool is_halfword) {
    const NarrowStore s = classify_narrow_store(phys, reg, is_halfword);
    if (s.target == NarrowTarget::None) {
        return false;
    }
    if (phys > 0x1F800FFF) {
        bus.device_horizon = 0;
    }
    switch (s.target) {
        case NarrowTarget::None:
        case NarrowTarget::Swallowed:
            break;
        case NarrowTarget::IrqStatus:
            // Interrupts from samples already due must be raised before the status write, or an
            // acknowledgement would miss them and they would appear after it.
            spu_catch_up(bus);
            irq_write_status(bus.irq, s.lane_word);
            break;
        case NarrowTarget::IrqMask:
            irq_write_mask(bus.irq, s.lane_word);
            break;
        case NarrowTarget::Timers:
            timers_narrow_store(bus.timers, bus.irq, s.address, s.lane_word, bus.cycle, timer_clock(bus));
            break;
        case NarrowTarget::Dma:
            // Block progress is settled under the old register values before the write replaces
            // them.
            dma_sync(bus);
            // Each channel owns 16 bytes of registers, so the address without its low four bits
            // names the channel. Touching the GPU or SPU channel discards its recorded block
            // progress.
            if ((s.address >> 4) == ((kDmaBase >> 4) + kDmaChannelGpu)) {
                bus.block_progress[0].reset();
            } else if ((s.address >> 4) == ((kDmaBase >> 4) + kDmaChannelSpu)) {
                bus.block_progress[1].reset();
            }
            if (dma_write_register(bus, s.address, s.lane_word)) {
                bus_irq_raise(bus, kIrqDma);
            }
            break;
        case NarrowTarget::MemControl:
            mem_control_write(bus.mem_control, s.address, s.raw, is_halfword ? 1 : 0);
            break;
        case NarrowTarget::RamSize:
            bus.mem_control.ram_size = s.raw;
            break;
        case NarrowTarget::Sio0:
            // The first sync handles what was due under the old register values, the second what
            // the write itself has caused.
            sio_sync(bus);
            sio_write_register(bus.sio0, s.address, s.lane_half, bus.cycle);
            sio_sync(bus);
            break;
        case NarrowTarget::Sio1:
            sio1_write(bus.sio1, s.address, s.lane_half, false);
            break;
        case NarrowTarget::Cdrom:
            if (cdrom_write_byte(bus.cdrom, phys, static_cast<std::uint8_t>(s.raw), bus.cycle)) {
                bus_irq_raise(bus, kIrqCdrom);
            }
            // The high byte of a halfword goes to the same port as the low one, after it, and
            // either can raise the interrupt.
            if (is_halfword && cdrom_write_byte(bus.cdrom, phys, static_cast<std::uint8_t>(s.raw >> 8), bus.cycle)) {
                bus_irq_raise(bus, kIrqCdrom);
            }
            break;
        case NarrowTarget::Gpu1:
            // GP1 can change the display settings timer_clock reads, so time up to the last device
            // sync is counted with the old ones.
            if (bus.timers.last_update < bus.last_device_sync) {
                timers_catch_up_to(bus, bus.last_device_sync);
            }
            // Zero makes the timer check in sync_devices_slow succeed on its next call, whatever
            // the cycle, so the next event is worked out again.
            bus.timers.next_timer_event = 0;
            if (gpu_write_register(bus.gpu, kGpuGp1, s.lane_word, bus.cycle)) {
                gpu_irq_sync(bus);
                dma_wake_gpu(bus);
            }
            break;
        case NarrowTarget::Gpu0:
            if (gpu_write_register(bus.gpu, kGpuGp0, s.lane_word, bus.cycle)) {
                gpu_irq_sync(bus);
                dma_wake_gpu(bus);
            }
            break;
        case NarrowTarget::Mdec:
            mdec_write_and_retry(bus, s.address, s.lane_word);
            break;
        case NarrowTarget::Spu:
            // Samples already due must be made with the old register values.
            spu_catch_up(bus);
            spu_write_register(bus.spu, s.address, static_cast<std::uint16_t>(s.lane_half), bus.cycle);
            take_spu_irq(bus);
            break;
    }
    return true;
}

// ---- SIO1 stub -----------------------------------------------------------

std::uint16_t sio1_read(const Sio1& sio1, std::uint32_t phys) noexcept {
    // Masking with 0xE drops bit 0, so an odd address selects the register below it: offset 0xB
    // reads the control register.
    switch ((phys - kSio1Base) & 0xE) {
        case 0x0:
            return sio1.data;
        case 0x4:
            return 5;  // transmit ready, transmit finished
        case 0x8:
            return sio1.mode;
        case 0xA:
            return sio1.ctrl;
        case 0xE:
            return sio1.baud;
        default:
            return 0;
    }
}

void sio1_write(Sio1& sio1, std::uint32_t phys, std::uint32_t value, bool byte_write) noexcept {
    switch ((phys - kSio1Base) & 0xE) {
        case 0x0:
            sio1.data = static_cast<std::uint8_t>(value);
            break;
        case 0x8:
            // Bit 7 is never kept, and a byte store also leaves bit 8 clear because the whole
            // register is replaced.
            sio1.mode = static_cast<std::uint16_t>(value & (byte_write ? 0x7F : 0x17F));
            break;
        case 0xA:
            // Bit 6 resets every register, and the written value is not stored.
            if (value & 0x40) {
                sio1 = Sio1{};
            } else {
                sio1.ctrl = static_cast<std::uint16_t>(value);
            }
            break;
        case 0xE:
            sio1.baud = static_cast<std::uint16_t>(value);
            break;
        default:
            break;
    }
}

std::uint8_t dma_busy_mask(const Bus& bus) noexcept {
    std::uint8_t mask = 0;
    for (unsigned c = 0; c < kDmaChannels; ++c) {
        // Bit 24 of the channel control marks a transfer as started or busy; channel c is reported
        // in bit c.
        if (bus.dma.channels[c].chcr & (1u << 24)) {
            mask = static_cast<std::uint8_t>(mask | (1u << c));
        }
    }
    return mask;
}

void spu_dma_write(Bus& bus, std::span<const std::uint16_t> halves) {
    for (std::uint16_t h : halves) {
        spu_dma_store(bus.spu, h);
    }
    // Called once after the last halfword, and also when the span is empty.
    spu_transfer_done(bus.spu);
}

}  // namespace corvane
