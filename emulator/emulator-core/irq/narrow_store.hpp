#pragma once
// The routing rule for the processor's byte and halfword stores to I/O
// registers. The processor drives the whole store register onto the data
// bus, shifted to the addressed lane (the lanes below it 0), and most
// registers latch what the bus carries: a byte store of a register holding
// 0x12345678 to a DMA address register latches the whole bus value,
// 0x12345678, which reads back as 0x345678. Word
// registers take that whole word, halfword devices (the SPU, the serial
// ports) their half of it; memory control, ram_size and the CD-ROM take the
// stored byte or halfword itself. Every processor byte/halfword store is
// offered here first; NarrowTarget::None means "not handled, continue with
// bus_write8 / bus_write16".
//
// This unit only decides where the store goes and with which address and
// value; the bus glue performs it (it owns the devices):
//   auto s = classify_narrow_store(phys, reg, is_halfword);
//   if (phys > 0x1F800FFF) device_horizon = 0;    // before anything else
//   switch (s.target) { ... }                     // effects per target below
//
// Values, for the store register r and its stored part v (r's low byte or
// halfword): `lane_word` = r << 8*(a&3) (32 bits), `lane_half` = the
// halfword (a&2) of lane_word, `raw` = v.
//   IrqStatus   catch up the SPU; irq_write_status(lane_word)
//               (a byte store to 0x1F801071 therefore clears bits 0-7 too)
//   IrqMask     irq_write_mask(lane_word)
//   Timers      timers_narrow_store(address = a, lane_word)
//   Dma         DMA word write of lane_word at address (= a & ~3)
//   MemControl  memory-control lane write at address (= a) of raw
//   RamSize     ram_size = raw (not shifted)
//   Sio0        sio_sync; port write of lane_half at address
//               (= a & 0x1F80104E); sio_sync
//   Sio1        SIO1 stub write of lane_half at address (= a & 0x1F80105E)
//   Cdrom       register write at a of raw's low byte, and for a halfword
//               again with raw's high byte; IRQ 2 after each when asked
//   Gpu1        catch up the timers to last_device_sync when behind, set
//               next_timer_event = 0, GP1 write of lane_word, gpu_irq_sync
//               (the video standard is not updated on this path)
//   Gpu0        GP0 write of lane_word, gpu_irq_sync
//   Mdec        MDEC write of lane_word at address (= a & ~3), then
//               mdec_in_dma_retry
//   Spu         catch up the SPU; SPU write of lane_half at address
//               (= a & 0x1F801DFE); IRQ 9 when the SPU asks
//   Swallowed   handled, nothing happens (a byte store to an odd SPU address)

#include <cstdint>

namespace corvane {

enum class NarrowTarget : std::uint8_t {
    None,
    IrqStatus,
    IrqMask,
    Timers,
    Dma,
    MemControl,
    RamSize,
    Sio0,
    Sio1,
    Cdrom,
    Gpu1,
    Gpu0,
    Mdec,
    Spu,
    Swallowed,
};

struct NarrowStore {
    NarrowTarget target = NarrowTarget::None;
    std::uint32_t address = 0;    // the address the target's write takes
    std::uint32_t lane_word = 0;  // the data bus: the register shifted to the lane
    std::uint32_t lane_half = 0;  // the halfword of the bus the address falls in
    std::uint32_t raw = 0;        // the stored byte or halfword itself
};

// phys: physical address of the store; reg: the whole store register.
[[nodiscard]] NarrowStore classify_narrow_store(std::uint32_t phys, std::uint32_t reg,
                                                bool is_halfword) noexcept;

}  // namespace corvane
