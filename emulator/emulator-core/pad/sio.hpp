#pragma once
// Serial port 0: the byte exchanger between the game and the controllers and
// memory cards. Slot 1 holds a pad and a card, slot 2 a card only. Each byte
// written to DATA is shifted out to the selected slot while one comes back;
// the device may acknowledge it with an /ACK pulse, which can raise IRQ 7.
// Everything is timed in CPU cycles; the port is advanced to the current
// cycle before every register access and when its next event falls due.
//
// Bus-facing API (no Bus type here):
//   new_sio()                                    construction
//   sio_sync(sio, sched, irq, cycle)             before and after every SIO0
//       register write, before every register read, and as the SioPort
//       event's handler (after cancelling it)
//   sio_write_register(sio, addr, value, cycle)  word and halfword writes
//   sio_write_data(sio, addr, value, cycle)      byte writes (DATA only)
//   sio_read(sio, addr)                          register reads, any width
//       (the glue truncates: a byte read takes the low byte)
//   insert_memory_card / take_changed_card / reset_controller_ports /
//   set_pad_buttons                              host side, between frames

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "emulator-core/common/types.hpp"
#include "emulator-core/pad/memory_card.hpp"
#include "emulator-core/pad/pad.hpp"

namespace corvane {

struct Scheduler;
struct InterruptController;

inline constexpr std::uint32_t kSioData = 0x1F801040;
inline constexpr std::uint32_t kSioStat = 0x1F801044;
inline constexpr std::uint32_t kSioMode = 0x1F801048;
inline constexpr std::uint32_t kSioCtrl = 0x1F80104A;
inline constexpr std::uint32_t kSioBaud = 0x1F80104E;

// CTRL bits.
inline constexpr std::uint16_t kSioCtrlSelect = 1u << 1;      // DTR
inline constexpr std::uint16_t kSioCtrlRxEnable = 1u << 2;
inline constexpr std::uint16_t kSioCtrlAcknowledge = 1u << 4;
inline constexpr std::uint16_t kSioCtrlReset = 1u << 6;
inline constexpr std::uint16_t kSioCtrlAckIrq = 1u << 12;
inline constexpr std::uint16_t kSioCtrlSlot2 = 1u << 13;

// Acknowledge timing when no device is selected.
inline constexpr Cycle kSioDefaultAckDelay = 328;
inline constexpr Cycle kSioDefaultAckLength = 92;
// Byte time when BAUD is 0.
inline constexpr Cycle kSioDefaultByteCycles = 1360;

enum class PortTarget : std::uint8_t { Controller = 0, MemoryCard = 1 };

struct PadPort {
    // Saved with the machine, in this order.
    std::optional<Pad> controller;
    std::optional<PortTarget> target;  // none: expecting an address byte
    // Not saved: a restored machine gets its card from the host.
    std::optional<MemoryCard> card;
};

struct Sio {
    // Saved with the machine, in this order.
    std::uint16_t mode = 0;              // MODE & 0x13F
    std::uint16_t control = 0;           // CTRL & 0xFFAF
    std::uint16_t baud = 0;
    std::optional<std::uint8_t> rx_byte; // one-byte receive buffer
    bool irq_to_deliver = false;         // IRQ edge, consumed by sio_sync
    bool ack_line = false;               // /ACK level (STAT bit 7)
    bool irq_flag = false;               // STAT bit 9
    std::uint8_t response_byte = 0xFF;   // the device's reply to the byte in flight
    bool response_pending = false;       // it goes to rx_byte at transfer end
    std::optional<std::uint8_t> tx_queued;  // written while a transfer was in flight
    bool ack_expected = false;           // the device acknowledged the byte in flight
    bool ack_irq_only = false;           // never set here; cleared by every transfer
    bool busy = false;                   // a transfer is in flight (TX busy)
    bool ack_pending = false;            // an acknowledge is scheduled at ack_at
    std::optional<Cycle> transfer_end;
    std::optional<Cycle> ack_at;
    std::optional<Cycle> ack_end;        // /ACK pulse in progress until then
    Cycle ack_delay = kSioDefaultAckDelay;
    Cycle ack_width = kSioDefaultAckLength;
    std::uint32_t exchange_index = 0;    // bytes started since selection, saturating
    std::array<PadPort, 2> ports{};
    bool selected = false;               // DTR latch (CTRL bit 1 as last written)
    // Strict byte spacing: never enabled by this system; held so a saved port
    // round-trips.
    bool spacing_check = false;
    std::optional<Cycle> spacing_until;
    bool exchange_broken = false;
    // Not saved.
    std::uint64_t activity = 0;          // register writes, DATA reads, events
    std::uint8_t card_command = 0;       // byte after 0x81 in the current exchange
};

// Slot 1: a new pad and a fresh card; slot 2: a fresh card, no pad.
[[nodiscard]] Sio new_sio();

// Register writes; return whether the address is one of the five registers.
bool sio_write_register(Sio& sio, std::uint32_t address, std::uint32_t value, Cycle now) noexcept;
bool sio_write_data(Sio& sio, std::uint32_t address, std::uint32_t value, Cycle now) noexcept;
// The register containing `address` (even-aligned); a DATA read takes the
// received byte.
[[nodiscard]] std::uint16_t sio_read(Sio& sio, std::uint32_t address) noexcept;

// Process every port event due up to `now`.
void sio_advance(Sio& sio, Cycle now) noexcept;
// The earliest of transfer end, acknowledge start and acknowledge end.
[[nodiscard]] std::optional<Cycle> sio_next_deadline(const Sio& sio) noexcept;
// sio_advance, raise IRQ 7 for a latched request, and schedule the SioPort
// event at the port's next deadline (not before `now`) or cancel it.
void sio_sync(Sio& sio, Scheduler& sched, InterruptController& irq, Cycle now) noexcept;

// Slot 1's card becomes a copy of `image` when it is exactly 131,072 bytes,
// otherwise a freshly formatted card. Slot 1's pad stays; slot 2 is untouched.
void insert_memory_card(Sio& sio, std::span<const std::uint8_t> image);
// Slot 1's image when a good write changed it since the last take.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> take_changed_card(Sio& sio);
// Slot 1 gets a new pad; its card stays.
void reset_controller_ports(Sio& sio) noexcept;
// The host's button word for slot 1 (bit set = pressed); ignored without a pad.
void set_pad_buttons(Sio& sio, std::uint16_t buttons) noexcept;

}  // namespace corvane
