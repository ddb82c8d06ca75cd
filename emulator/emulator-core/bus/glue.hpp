#pragma once
// Bus-side device glue: bringing devices up to the current cycle, routing
// their interrupt requests into I_STAT, servicing due events, the full clock
// advance, the serial-port stub SIO1 and the narrow-store routing.

#include <cstdint>
#include <span>

#include "emulator-core/common/types.hpp"
#include "emulator-core/timers/timers.hpp"

namespace corvane {

struct Bus;
struct Sio1;

// Every device interrupt: count the line and set its I_STAT bit.
void bus_irq_raise(Bus& bus, unsigned line);

// Runs n SPU samples at 768-cycle steps, feeding CD audio in first.
void spu_run_samples(Bus& bus, std::uint64_t n);
// Runs the samples that are due; returns how many.
std::uint64_t spu_catch_up(Bus& bus);
// Turns a pending SPU interrupt request into IRQ 9.
void take_spu_irq(Bus& bus);

// The controller port brought to `cycle`, its IRQ 7 raised, its event placed.
void sio_sync(Bus& bus);
// Takes the GPU's interrupt acknowledge and request flags.
void gpu_irq_sync(Bus& bus);
// What the root counters read from the rest of the machine.
[[nodiscard]] TimerClock timer_clock(const Bus& bus);
void timers_catch_up_bus(Bus& bus);
void timers_catch_up_to(Bus& bus, Cycle now);
// Brings running DMA transfers to `cycle` (none run yet).
void dma_sync(Bus& bus);

// The part of sync_devices (timing.hpp) that runs once a deadline is due.
void sync_devices_slow(Bus& bus);
// Services every due event; the light pass leaves the serial port and the
// CD-ROM DMA to the next full pass.
void run_due_events(Bus& bus, bool full);
// Advances `cycle` by n with all device work.
void bus_advance(Bus& bus, std::uint32_t n);

// The processor's byte and halfword stores to I/O registers, with the whole
// store register `reg` (irq/narrow_store.hpp); false when the store is not
// claimed and goes on to bus_write8 / bus_write16.
bool narrow_store(Bus& bus, std::uint32_t phys, std::uint32_t reg, bool is_halfword);

// SIO1 stub registers; `phys` selects the register, byte writes mask mode
// with 0x7F.
[[nodiscard]] std::uint16_t sio1_read(const Sio1& sio1, std::uint32_t phys) noexcept;
void sio1_write(Sio1& sio1, std::uint32_t phys, std::uint32_t value, bool byte_write) noexcept;

// Bit c = CHCR bit 24 (busy) of DMA channel c.
[[nodiscard]] std::uint8_t dma_busy_mask(const Bus& bus) noexcept;
// The SPU DMA write port: one or two halfwords into sound RAM.
void spu_dma_write(Bus& bus, std::span<const std::uint16_t> halves);

}  // namespace corvane
