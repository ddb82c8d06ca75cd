#pragma once
// The kernel's controller driver: B(12h)-B(16h) and the pad and card
// interrupt routines K(30h)/K(31h). It polls both controller ports over
// SIO0 byte by byte, with deadlines on the bus clock kept in kernel words
// (0x0B80-0x0BA4), and leaves the reply bytes and a button word in guest
// memory. Registers are accessed with their side effects.

#include <cstdint>

namespace corvane {

struct Bus;

// B(12h): the two receive buffers; returns 1.
std::uint32_t pad_init_buffers(Bus& bus, std::uint32_t buf1, std::uint32_t size1, std::uint32_t buf2,
                               std::uint32_t size2);
// B(13h): sets the port up and links the pad element first on its chain; 1.
std::uint32_t pad_start(Bus& bus);
// B(14h): unlinks the pad element; 1.
std::uint32_t pad_stop(Bus& bus);
// B(15h): 2 when the type (0x20000000 or 0x20000001) is accepted, else 0
// with nothing changed. `sp` is the guest stack pointer (home slots of a2/a3).
std::uint32_t pad_init_type(Bus& bus, std::uint32_t type, std::uint32_t dest, std::uint32_t a2, std::uint32_t a3,
                            std::uint32_t sp);
// B(16h): the button word (second port << 16 | first), also stored at the
// address held in 0x0B90 (RAM word 0 when that is 0).
std::uint32_t pad_read_buttons(Bus& bus);
// The button word from the two fixed receive buffers.
[[nodiscard]] std::uint32_t pad_button_word(const Bus& bus);
// I_MASK |= 1, 0x0A5C := 0, the pad element first on its chain.
void install_pad_card_handler(Bus& bus);
// K(30h): whether the vertical blank is both requested and enabled.
[[nodiscard]] bool kernel_pad_card_check(Bus& bus);
// K(31h): advances the poll as far as the clock allows; false while it waits
// for a deadline, true when the poll has ended (or polling is off).
[[nodiscard]] bool kernel_pad_card_irq(Bus& bus);

}  // namespace corvane
