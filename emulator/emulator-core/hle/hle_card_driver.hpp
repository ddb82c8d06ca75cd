#pragma once
// The kernel's memory-card port driver: one 128-byte sector at a time
// between guest RAM and a card, spoken byte by byte over SIO0 from the card
// interrupt (the chain element's K(32h)/K(33h) and the early path
// card_early -> K(34h) -> card_fast_rfe). A request is recorded by
// card_request and started at the next poll of its port (card_poll_start,
// after every completed pad poll while polling is on); it ends with a result
// code, a port status and the event 0xF0000011 in the deferred queue. All
// state is kernel words in guest RAM (0x3B00-0x3B5C).

#include <cstdint>

#include "emulator-core/hle/hle_kernel.hpp"

namespace corvane {

struct Bus;

// Result codes of a finished request (word 0x3B38 + 4p).
namespace card_result {
inline constexpr std::uint32_t done = 1;
inline constexpr std::uint32_t timed_out = 2;
inline constexpr std::uint32_t new_card = 3;
inline constexpr std::uint32_t card_error = 4;
inline constexpr std::uint32_t protocol_error = 5;
}  // namespace card_result

// Request types (word 0x3B18 + 4p).
inline constexpr std::uint32_t kCardRead = 1;
inline constexpr std::uint32_t kCardWrite = 2;
inline constexpr std::uint32_t kCardInfo = 3;

// Kernel words of the driver.
namespace card_word {
inline constexpr std::uint32_t polling = 0x3B00;
inline constexpr std::uint32_t initialised = 0x3B04;
inline constexpr std::uint32_t next_port = 0x3B08;
inline constexpr std::uint32_t status = 0x3B10;   // + 4p
inline constexpr std::uint32_t pending = 0x3B18;  // + 4p
inline constexpr std::uint32_t sector = 0x3B20;   // + 4p
inline constexpr std::uint32_t buffer = 0x3B28;   // + 4p
inline constexpr std::uint32_t port_arg = 0x3B30; // + 4p
inline constexpr std::uint32_t result = 0x3B38;   // + 4p
inline constexpr std::uint32_t running = 0x3B40;  // port + 1, 0 when idle
inline constexpr std::uint32_t state = 0x3B44;
inline constexpr std::uint32_t checksum = 0x3B48;
inline constexpr std::uint32_t early = 0x3B4C;
inline constexpr std::uint32_t data_count = 0x3B50;
inline constexpr std::uint32_t last_flag = 0x3B54;
inline constexpr std::uint32_t new_card_allowed = 0x3B58;
inline constexpr std::uint32_t last_port_arg = 0x3B5C;
}  // namespace card_word

inline constexpr std::uint32_t kCardEventClass = 0xF0000011;

// B(4Ah): installs the call of card_early in the handler's patch slot and
// resets the driver's words. The caller reports flush_code 1.
void card_init(Bus& bus, std::uint32_t pad_enable);
// B(4Bh): resets the serial port, links the card element first on chain 1,
// starts the pad service and turns polling on (port 1 first).
void card_start(Bus& bus);
// B(4Ch): unlinks the card element, polling off, a running transfer ends
// with result 2.
void card_stop(Bus& bus);

// Records a request; false (nothing changed) when the sector is above 1024
// for a read or write, or the port already holds one.
[[nodiscard]] bool card_request(Bus& bus, std::uint32_t port, std::uint32_t sector, std::uint32_t buffer,
                                std::uint32_t type);

struct CardWait {
    bool ready = false;
    std::uint32_t status = 0;
};
// B(5Dh): ready unless the port's status is 2, 4 or 8.
[[nodiscard]] CardWait card_wait_ready(const Bus& bus, std::uint32_t port);
// The port index of a B(5Ch)/B(5Dh) argument: itself below 2, else bit 4.
[[nodiscard]] constexpr std::uint32_t card_port_index(std::uint32_t port) { return port < 2 ? port : (port >> 4) & 1; }

// The memory-card step after a completed pad poll.
void card_poll_start(Bus& bus);
// Ends the running transfer with `result` (nothing when none runs).
void card_finish(Bus& bus, std::uint32_t result);

// One byte received from the card while the transfer of port p (a request
// of `type`) is in protocol state `state`: checks it, stores read data and
// sends the next byte, or finishes the transfer.
void card_protocol_step(Bus& bus, std::uint32_t port, std::uint32_t type, std::uint32_t state, std::uint8_t byte);

// K(32h): whether IRQ7 is requested and enabled while a transfer runs.
[[nodiscard]] bool kernel_card_check(Bus& bus);
// K(33h): false while the end byte has not arrived (the guest re-enters
// the stub); true when the interrupt is done.
[[nodiscard]] bool kernel_card_irq(Bus& bus);
// K(34h): one received byte on the early path; execution then goes on at
// card_fast_rfe.
void kernel_card_early_byte(Bus& bus);

}  // namespace corvane
