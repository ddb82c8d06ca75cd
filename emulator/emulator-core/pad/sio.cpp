/*
 * Exchanges bytes with the pads and memory cards for the serial port registers. A DATA write asks
 * the addressed device for its reply at once, but the reply stays in response_byte until the
 * transfer's end cycle. sio_advance then moves it to rx_byte and runs the acknowledge pulse, using
 * the cycles stored in Sio. CTRL writes select, release or reset the port, and a release makes the
 * next byte an address again. sio_sync connects this to the outside by raising the latched
 * interrupt and scheduling the next deadline. Register functions don't advance the port
 * themselves, so the caller must bring it up to the current cycle first.
 */
#include "emulator-core/pad/sio.hpp"

#include <algorithm>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/irq/interrupt_controller.hpp"
#include "emulator-core/scheduler/scheduler.hpp"

namespace corvane {

namespace {

constexpr std::uint16_t kModeMask = 0x13F;
// Drops bits 4 and 6, acknowledge and reset: they act once when written and read back as 0.
constexpr std::uint16_t kCtrlStoredMask = 0xFFAF;
constexpr std::uint8_t kPadAddress = 0x01;
constexpr std::uint8_t kCardAddress = 0x81;
constexpr std::uint8_t kCardRead = 0x52;

// The delay runs from the end of the transfer to the start of the pulse, the length from there to
// its end.
struct AckTiming {
    Cycle delay;
    Cycle length;
};

// Per-byte acknowledge timing, by bytes since selection.
constexpr AckTiming kPadTiming[8] = {
    {290, 100}, {311, 92}, {260, 92}, {254, 92}, {101, 92}, {320, 92}, {320, 92}, {325, 92},
};
// Indexed by slot, then by byte; the fifth entry also serves later bytes.
constexpr AckTiming kCardTiming[2][5] = {
    {{341, 44}, {309, 44}, {146, 48}, {146, 50}, {104, 44}},
    {{316, 74}, {177, 74}, {100, 80}, {122, 86}, {361, 68}},
};
// The byte after a read's sector address waits for the sector to be fetched.
constexpr AckTiming kCardReadFetch[2] = {{29'500, 44}, {22'600, 68}};

AckTiming pad_timing(std::uint32_t i) noexcept {
    return i < 8 ? kPadTiming[i] : AckTiming{kSioDefaultAckDelay, kSioDefaultAckLength};
}

AckTiming card_timing(unsigned slot, std::uint32_t i, std::uint8_t command) noexcept {
    // The bytes 0x81, 0x52, two fillers and two address bytes take indexes 0 to 5, so 6 is the
    // first one after the address.
    if (i == 6 && command == kCardRead) {
        return kCardReadFetch[slot];
    }
    return kCardTiming[slot][std::min<std::uint32_t>(i, 4)];
}

// Without a target the next byte is taken as an address. Either device may be absent, so each is
// tested before its own exchange is ended.
void release_port(PadPort& port) noexcept {
    port.target.reset();
    if (port.controller) {
        pad_release(*port.controller);
    }
    if (port.card) {
        card_release(*port.card);
    }
}

// Releases both slots, whichever one CTRL points at, and forgets the card command so that its
// fetch delay can't carry over.
void release_ports(Sio& sio) noexcept {
    for (PadPort& port : sio.ports) {
        release_port(port);
    }
    sio.card_command = 0;
}

// The first accepted address byte latches the target, and later bytes go to that device until the
// target is cleared.
ByteReply port_exchange(PadPort& port, std::uint8_t byte) noexcept {
    if (!port.target) {
        if (byte == kPadAddress && port.controller) {
            port.target = PortTarget::Controller;
            // The pad's address byte is answered here, so pad_exchange first sees the command
            // byte. A card gets its address byte passed on instead.
            pad_release(*port.controller);
            return {0xFF, true};
        }
        if (byte == kCardAddress && port.card) {
            port.target = PortTarget::MemoryCard;
            return card_exchange(*port.card, byte);
        }
        // The target stays empty, so the following byte is tried as an address too.
        return {0xFF, false};
    }
    if (*port.target == PortTarget::MemoryCard) {
        return port.card ? card_exchange(*port.card, byte) : ByteReply{};
    }
    return port.controller ? pad_exchange(*port.controller, byte) : ByteReply{};
}

// Works out the reply and its timing now, although both take effect later. For a queued byte,
// `now` is the previous transfer's end, which may lie before the caller's current cycle.
void start_transfer(Sio& sio, std::uint8_t byte, Cycle now) noexcept {
    const std::uint32_t i = sio.exchange_index;
    // Saturation keeps a very long exchange from wrapping to 0 and getting the first byte's timing
    // again.
    sio.exchange_index = sat_add(sio.exchange_index, std::uint32_t{1});
    sio.ack_irq_only = false;
    // With no slot selected the devices see nothing, and the 0xFF is received only if receive was
    // enabled.
    if ((sio.control & kSioCtrlSelect) == 0) {
        sio.response_byte = 0xFF;
        sio.response_pending = (sio.control & kSioCtrlRxEnable) != 0;
        sio.ack_expected = false;
        sio.ack_delay = kSioDefaultAckDelay;
        sio.ack_width = kSioDefaultAckLength;
    } else {
        const unsigned slot = (sio.control & kSioCtrlSlot2) != 0 ? 1 : 0;
        PadPort& port = sio.ports[slot];
        const ByteReply reply = port_exchange(port, byte);
        sio.response_byte = reply.value;
        sio.ack_expected = reply.ack;
        // Tested after the exchange, so the address byte 0x81 already gets card timing: 341 and 44
        // in slot 1.
        const bool card = port.target == PortTarget::MemoryCard;
        if (card && i == 1) {
            sio.card_command = byte;
        }
        const AckTiming timing = card ? card_timing(slot, i, sio.card_command) : pad_timing(i);
        sio.ack_delay = timing.delay;
        sio.ack_width = timing.length;
        sio.response_pending = true;
    }
    // Receive enable lasts for one transfer; an unselected byte after it is received only if CTRL
    // sets the bit again.
    sio.control = static_cast<std::uint16_t>(sio.control & ~kSioCtrlRxEnable);
    sio.busy = true;
    // Drops an acknowledge the previous byte had scheduled but not begun.
    sio.ack_pending = false;
    sio.ack_at.reset();
    // BAUD 0x88 is 136, giving 1360 cycles, the same as the default for 0.
    const Cycle byte_cycles = sio.baud != 0 ? Cycle{sio.baud} * 10 : kSioDefaultByteCycles;
    sio.transfer_end = sat_add(now, byte_cycles);
}

void write_data(Sio& sio, std::uint8_t byte, Cycle now) noexcept {
    if (sio.busy) {
        sio.tx_queued = byte;  // one slot: a later write replaces it
        return;
    }
    // A new byte cuts short any pulse still in progress from the last one.
    sio.ack_end.reset();
    sio.ack_line = false;
    start_transfer(sio, byte, now);
}

void write_ctrl(Sio& sio, std::uint16_t value) noexcept {
    // Reset overrides the other bits: written together with select, it still leaves the port
    // unselected and CTRL at 0. ack_delay and ack_width may keep old values because start_transfer
    // sets both before they are used.
    if ((value & kSioCtrlReset) != 0) {
        sio.irq_flag = false;
        sio.irq_to_deliver = false;
        sio.ack_line = false;
        sio.mode = 0;
        sio.control = 0;
        sio.baud = 0;
        sio.response_byte = 0xFF;
        sio.exchange_index = 0;
        sio.tx_queued.reset();
        sio.rx_byte.reset();
        sio.transfer_end.reset();
        sio.ack_pending = false;
        sio.ack_at.reset();
        sio.ack_end.reset();
        sio.response_pending = false;
        sio.ack_expected = false;
        sio.busy = false;
        release_ports(sio);
        sio.selected = false;
        return;
    }
    // Clearing irq_flag lets the next acknowledge raise an interrupt; a request not yet delivered
    // is withdrawn.
    if ((value & kSioCtrlAcknowledge) != 0) {
        sio.irq_flag = false;
        sio.irq_to_deliver = false;
    }
    const bool select = (value & kSioCtrlSelect) != 0;
    // Only the change from selected to unselected releases. Rewriting CTRL with select still set
    // leaves the exchange running, and a received byte or a set irq_flag survives the release.
    if (!select && sio.selected) {
        release_ports(sio);
        sio.exchange_index = 0;
        sio.ack_line = false;
        sio.tx_queued.reset();
        sio.transfer_end.reset();
        sio.ack_pending = false;
        sio.ack_at.reset();
        sio.ack_end.reset();
        sio.ack_expected = false;
        sio.busy = false;
    }
    sio.selected = select;
    sio.control = static_cast<std::uint16_t>(value & kCtrlStoredMask);
}

}  // namespace

Sio new_sio() {
    Sio sio;
    sio.ports[0].controller = new_pad();
    sio.ports[0].card = format_memory_card();
    sio.ports[1].card = format_memory_card();
    return sio;
}

bool sio_write_register(Sio& sio, std::uint32_t address, std::uint32_t value, Cycle now) noexcept {
    sio.activity = sat_add(sio.activity, std::uint64_t{1});
    switch (address & kPhysMask) {
        case kSioData: write_data(sio, static_cast<std::uint8_t>(value), now); return true;
        // STAT accepts the write but nothing changes.
        case kSioStat: return true;
        case kSioMode: sio.mode = static_cast<std::uint16_t>(value & kModeMask); return true;
        case kSioCtrl: write_ctrl(sio, static_cast<std::uint16_t>(value)); return true;
        case kSioBaud: sio.baud = static_cast<std::uint16_t>(value); return true;
        default: return false;
    }
}

bool sio_write_data(Sio& sio, std::uint32_t address, std::uint32_t value, Cycle now) noexcept {
    sio.activity = sat_add(sio.activity, std::uint64_t{1});
    if ((address & kPhysMask) != kSioData) {
        return false;
    }
    write_data(sio, static_cast<std::uint8_t>(value), now);
    return true;
}

std::uint16_t sio_read(Sio& sio, std::uint32_t address) noexcept {
    // Clearing bit 0 makes an odd address read the register that holds it, so 0x1F80104B reads
    // CTRL.
    switch (address & kPhysMask & ~1u) {
        case kSioData: {
            sio.activity = sat_add(sio.activity, std::uint64_t{1});
            if (!sio.rx_byte) {
                return 0xFF;
            }
            const std::uint8_t b = *sio.rx_byte;
            sio.rx_byte.reset();
            return b;
        }
        case kSioStat: {
            std::uint16_t stat = 0;
            // Bits 0 and 2 are set when nothing is queued and nothing is in flight, so an idle
            // port reads 0x5.
            stat |= sio.tx_queued ? 0 : 1u << 0;
            stat |= sio.rx_byte ? 1u << 1 : 0;
            stat |= sio.busy ? 0 : 1u << 2;
            stat |= sio.ack_line ? 1u << 7 : 0;
            stat |= sio.irq_flag ? 1u << 9 : 0;
            return stat;
        }
        case kSioMode: return sio.mode;
        case kSioCtrl: return sio.control;
        case kSioBaud: return sio.baud;
        default: return 0;
    }
}

void sio_advance(Sio& sio, Cycle now) noexcept {
    // A due transfer end goes first, then a due acknowledge start, then a due
    // acknowledge end, whatever their cycles. Each round removes one event and
    // a new transfer always ends later, so the loop ends.
    for (;;) {
        if (sio.transfer_end && *sio.transfer_end <= now) {
            const Cycle end = *sio.transfer_end;
            sio.transfer_end.reset();
            if (sio.response_pending) {
                // A received byte that was not read yet is replaced.
                sio.rx_byte = sio.response_byte;
            }
            sio.busy = false;
            if (sio.ack_expected) {
                sio.ack_pending = true;
                // Counted from the event's own cycle, not from `now`: an end at 2360 with delay
                // 290 gives 2650 however late the call comes.
                sio.ack_at = sat_add(end, sio.ack_delay);
            }
            // Must follow the acknowledge step above: start_transfer cancels what was just
            // scheduled, so a queued byte suppresses its predecessor's acknowledge.
            if (sio.tx_queued) {
                const std::uint8_t next = *sio.tx_queued;
                sio.tx_queued.reset();
                start_transfer(sio, next, end);
            }
        } else if (sio.ack_pending && sio.ack_at && *sio.ack_at <= now) {
            const Cycle start = *sio.ack_at;
            sio.ack_pending = false;
            sio.ack_at.reset();
            if (sio.ack_expected) {
                sio.ack_line = true;
                sio.ack_end = sat_add(start, sio.ack_width);
            }
            // The interrupt belongs to the start of the pulse. While irq_flag stays set, further
            // acknowledges latch no new request.
            if ((sio.control & kSioCtrlAckIrq) != 0 && !sio.irq_flag) {
                sio.irq_flag = true;
                sio.irq_to_deliver = true;
            }
            sio.ack_expected = false;
        } else if (sio.ack_end && *sio.ack_end <= now) {
            sio.ack_line = false;
            sio.ack_end.reset();
        } else {
            break;
        }
        sio.activity = sat_add(sio.activity, std::uint64_t{1});
    }
}

std::optional<Cycle> sio_next_deadline(const Sio& sio) noexcept {
    std::optional<Cycle> best = sio.transfer_end;
    auto consider = [&](std::optional<Cycle> c) {
        if (c && (!best || *c < *best)) {
            best = c;
        }
    };
    if (sio.ack_pending) {
        consider(sio.ack_at);
    }
    consider(sio.ack_end);
    return best;
}

void sio_sync(Sio& sio, Scheduler& sched, InterruptController& irq, Cycle now) noexcept {
    sio_advance(sio, now);
    if (sio.irq_to_deliver) {
        // Cleared on delivery, so one latched request raises the interrupt once.
        sio.irq_to_deliver = false;
        irq_raise(irq, kIrqSio);
    }
    if (const auto d = sio_next_deadline(sio)) {
        sched_schedule(sched, EventKind::SioPort, std::max(*d, now), 0);
    } else {
        // Removes an event left over from a transfer that was released or reset.
        sched_cancel(sched, EventKind::SioPort);
    }
}

void insert_memory_card(Sio& sio, std::span<const std::uint8_t> image) {
    PadPort& port = sio.ports[0];
    port.card = image.size() == kMemoryCardBytes ? memory_card_from_image(image) : format_memory_card();
    // The next byte must address a device again, so a new card is not entered in mid-exchange.
    port.target.reset();
}

std::optional<std::vector<std::uint8_t>> take_changed_card(Sio& sio) {
    PadPort& port = sio.ports[0];
    if (!port.card || !port.card->changed) {
        return std::nullopt;
    }
    // Clearing the flag makes the next call return nothing until the card changes again; the port
    // keeps its card and the caller gets a copy.
    port.card->changed = false;
    return port.card->image;
}

void reset_controller_ports(Sio& sio) noexcept {
    PadPort& port = sio.ports[0];
    port.controller = new_pad();
    port.target.reset();
}

void set_pad_buttons(Sio& sio, std::uint16_t buttons) noexcept {
    if (sio.ports[0].controller) {
        sio.ports[0].controller->buttons = buttons;
    }
}

}  // namespace corvane
