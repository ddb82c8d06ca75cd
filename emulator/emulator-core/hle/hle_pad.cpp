/*
 * Runs the kernel's controller poll as a state machine whose progress is kept in guest RAM, so a
 * call can stop at a deadline and a later call picks up there. kernel_pad_card_irq repeats
 * poll_step until a step has to wait or the second port ends, and then stores the button word from
 * the fixed buffers. Setup comes first: pad_init_buffers names the buffers, pad_start programs the
 * port and links the node, and pad_init_type does both. Some branches test kernel words against
 * kPatchNop, so guest patches change the course of the poll.
 */
#include "emulator-core/hle/hle_pad.hpp"

#include <algorithm>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/bus/peek_poke.hpp"
#include "emulator-core/hle/hle_card_driver.hpp"
#include "emulator-core/hle/hle_guest.hpp"

namespace corvane {

namespace {

using namespace hle_guest;

constexpr std::uint32_t kPadSioData = 0x1F801040;
constexpr std::uint32_t kPadSioStat = 0x1F801044;
constexpr std::uint32_t kPadSioMode = 0x1F801048;
constexpr std::uint32_t kPadSioCtrl = 0x1F80104A;
constexpr std::uint32_t kPadSioBaud = 0x1F80104E;

constexpr std::uint32_t kNode = 0x3160;
constexpr std::uint32_t kPadOutput = 0x0A30;  // + 8P
constexpr std::uint32_t kPadStopped = 0x0A5C;
constexpr std::uint32_t kRecvBuf = 0x0B80;    // + 4P
constexpr std::uint32_t kRecvSize = 0x0B88;   // + 4P
constexpr std::uint32_t kButtonDest = 0x0B90;
constexpr std::uint32_t kState = 0x0B94;
constexpr std::uint32_t kPort = 0x0B98;
constexpr std::uint32_t kIndex = 0x0B9C;
constexpr std::uint32_t kLeft = 0x0BA0;
constexpr std::uint32_t kDeadline = 0x0BA4;
constexpr std::uint32_t kFixedBuf[2] = {0x0BB0, 0x0BD4};

void ctrl(Bus& bus, std::uint16_t v) { bus_write16(bus, kPadSioCtrl, kPadSioCtrl, v); }

// I_STAT and I_MASK word reads also land on the open bus.
std::uint32_t read_irq(Bus& bus, std::uint32_t a) {
    const std::uint32_t v = bus_read32(bus, a, a);
    bus.open_bus = v;
    return v;
}

std::uint32_t now(const Bus& bus) { return static_cast<std::uint32_t>(bus.cycle); }
// The signed difference keeps the test right when the 32-bit clock wraps: at 0xFFFFFFF0 with a
// deadline of 0x10 it is -32, so the wait goes on. Deadlines must lie less than 2^31 cycles ahead.
bool before(const Bus& bus, std::uint32_t deadline) { return static_cast<std::int32_t>(now(bus) - deadline) < 0; }
void deadline_in(Bus& bus, std::uint32_t delta) { set(bus, kDeadline, now(bus) + delta); }

void unlink_node(Bus& bus) {
    const std::uint32_t h = word(bus, 0x0100);
    if (h == 0) {
        return;
    }
    // `a` is the address of the link being examined: first the head slot of chain 2 (8 bytes per
    // chain), then the first word of an element. The head so needs no special case. The limit of
    // 256 ends the walk on a looped chain.
    std::uint32_t a = h + 16;
    for (int i = 0; i < 256; ++i) {
        const std::uint32_t n = word(bus, a);
        if (n == 0) {
            return;
        }
        if (n == kNode) {
            set(bus, a, word(bus, kNode));
            return;
        }
        a = n;
    }
}

// The node must not be at the head already, or it would link to itself; install_pad_card_handler
// therefore unlinks it first.
void insert_node(Bus& bus) {
    const std::uint32_t h = word(bus, 0x0100);
    if (h == 0) {
        return;
    }
    set(bus, kNode, word(bus, h + 16));
    set(bus, h + 16, kNode);
}

std::uint16_t port_halfword(const Bus& bus, std::uint32_t b) {
    const auto byte = [&](std::uint32_t i) -> std::uint32_t { return peek_byte(bus, b + i).value_or(0); };
    if (byte(0) != 0) {
        return 0xFFFF;
    }
    if (byte(1) == 0x41) {
        return static_cast<std::uint16_t>((byte(2) << 8) | byte(3));
    }
    if (byte(1) == 0x23) {
        // Buttons are active low, so the OR marks these bits as released; bytes 5 and 6 then pull
        // bits 6 and 7 low from 0x11 up. With bytes 2 and 3 zero, values 0x10 and 0x11 give 0x07C7
        // & ~0x80 = 0x0747.
        std::uint32_t v = (byte(2) << 8) | byte(3) | 0x07C7;
        if (byte(5) >= 0x11) {
            v &= ~0x40u;
        }
        if (byte(6) >= 0x11) {
            v &= ~0x80u;
        }
        return static_cast<std::uint16_t>(v);
    }
    return 0xFFFF;
}

// Ends the current port; true when the poll goes on with the second port.
bool end_port(Bus& bus) {
    ctrl(bus, 0);
    set(bus, kState, 0);
    if (word(bus, kPort) == 0) {
        set(bus, kPort, 1);
        return true;
    }
    set(bus, kPort, 0);
    return false;
}

enum class Poll : std::uint8_t { Wait, Again, Ended };

// The error path; the patched kernel word at 0x4964 makes it wait in
// state 4 with the other port selected.
Poll port_error(Bus& bus, std::uint32_t buf, std::uint32_t p) {
    if (buf != 0) {
        poke_byte(bus, buf, 0xFF);
    }
    if (word(bus, 0x4964) == kPatchNop) {
        ctrl(bus, p == 1 ? 0x0002 : 0x2002);
        deadline_in(bus, 100);
        set(bus, kState, 4);
        return Poll::Again;
    }
    return end_port(bus) ? Poll::Again : Poll::Ended;
}

// State 0 selects the port, 1 sends the first byte, 2 acknowledges, 3 takes the reply and sends
// the next byte, and 4 lets a delay run out. States 2 and 3 alternate for each byte. Wait leaves
// the kernel words as they were, Again asks for another step at once, and Ended means the second
// port is done.
Poll poll_step(Bus& bus) {
    const std::uint32_t s = word(bus, kState);
    const std::uint32_t p = word(bus, kPort) & 1;
    const std::uint32_t buf = word(bus, kRecvBuf + 4 * p);
    const std::uint16_t sel = p == 1 ? 0x2000 : 0;
    const std::uint32_t d = word(bus, kDeadline);
    switch (s) {
        case 0:
            if (buf == 0) {
                return end_port(bus) ? Poll::Again : Poll::Ended;
            }
            ctrl(bus, 0x0002 | sel);
            deadline_in(bus, 1088);
            set(bus, kState, 1);
            return Poll::Again;
        case 1:
            if (before(bus, d)) {
                return Poll::Wait;
            }
            ctrl(bus, 0x1003 | sel);
            set(bus, kLeft, 2);
            bus_write8(bus, kPadSioData, kPadSioData, 0x01);
            set(bus, kIndex, 0);
            deadline_in(bus, 100);
            set(bus, kState, 2);
            return Poll::Again;
        case 2:
            if (before(bus, d)) {
                return Poll::Wait;
            }
            ctrl(bus, static_cast<std::uint16_t>(bus_read16(bus, kPadSioCtrl) | 0x0010));
            // A zero bit clears its request and the ones leave the others alone. Bit 7 has to be
            // cleared before state 3, which could otherwise take an earlier byte's request for the
            // answer to this one.
            bus_write32(bus, kIStat, kIStat, 0xFFFFFF7F);
            deadline_in(bus, 2176);
            set(bus, kState, 3);
            return Poll::Again;
        case 3: {
            const std::uint16_t stat = bus_read16(bus, kPadSioStat);
            const std::uint32_t istat = read_irq(bus, kIStat);
            const std::uint32_t r = word(bus, kLeft);
            // A device acknowledges each byte but its last, so with nothing left to send the
            // received byte alone is enough. Asking for bit 7 there too would run into the
            // deadline.
            const bool ready = (stat & 2) != 0 && (r == 0 || (istat & 0x80) != 0);
            if (!ready) {
                return before(bus, d) ? Poll::Wait : port_error(bus, buf, p);
            }
            const std::uint8_t x = bus_read8(bus, kPadSioData);
            const std::uint32_t i = word(bus, kIndex);
            std::uint32_t left = r;
            if (i == 1) {
                poke_byte(bus, buf + 1, x);
                // The low nibble of the ID counts halfwords, and 0 counts as 16. For 0x41 `left`
                // is 3 (0x5A and two data bytes), and the port ends at index 4. For nibble 0 it is
                // 33, and the port ends at index 34, which writes buf + 33, the last byte of a
                // 34-byte buffer.
                left = (x & 0x0F) != 0 ? (x & 0x0Fu) * 2 + 1 : 33;
                set(bus, kLeft, left);
            } else if (i == 2) {
                if (x != 0x5A) {
                    return port_error(bus, buf, p);
                }
            } else if (i >= 3 && i <= 34) {
                poke_byte(bus, buf + i - 1, x);
            }
            if (left != 0) {
                set(bus, kLeft, left - 1);
                const std::uint32_t next = i + 1;
                std::uint8_t out = 0;
                if (next == 1) {
                    out = 0x42;
                } else if (next >= 3) {
                    const std::uint32_t o = word(bus, kPadOutput + 8 * p);
                    out = o == 0 ? 0 : peek_byte(bus, o + i - 2).value_or(0);
                    if (word(bus, 0x47A8) == kPatchNop && out != 0) {
                        out = 1;
                    }
                }
                bus_write8(bus, kPadSioData, kPadSioData, out);
                set(bus, kIndex, next);
                deadline_in(bus, 100);
                set(bus, kState, 2);
                return Poll::Again;
            }
            // Success is marked last, so after a failed poll has left 0xFF here, port_halfword
            // goes on rejecting the buffer until a whole reply is in.
            poke_byte(bus, buf, 0);
            return end_port(bus) ? Poll::Again : Poll::Ended;
        }
        default:
            if (before(bus, d)) {
                return Poll::Wait;
            }
            return end_port(bus) ? Poll::Again : Poll::Ended;
    }
}

}  // namespace

std::uint32_t pad_init_buffers(Bus& bus, std::uint32_t buf1, std::uint32_t size1, std::uint32_t buf2,
                               std::uint32_t size2) {
    set(bus, kRecvBuf, buf1);
    set(bus, kRecvSize, size1);
    // The size is stored whole, but at most 256 bytes are cleared. A cleared fixed buffer reads as
    // 0xFFFF, no buttons, because ID 0 matches neither form in port_halfword.
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(size1, 256); ++i) {
        poke_byte(bus, buf1 + i, 0);
    }
    set(bus, kRecvBuf + 4, buf2);
    set(bus, kRecvSize + 4, size2);
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(size2, 256); ++i) {
        poke_byte(bus, buf2 + i, 0);
    }
    for (std::uint32_t a = 0x0A30; a <= 0x0A3C; a += 4) {
        set(bus, a, 0);
    }
    set(bus, kState, 0);
    set(bus, kPort, 0);
    set(bus, kPadEnable, 1);
    return 1;
}

std::uint32_t pad_start(Bus& bus) {
    // Bit 6 resets the port, so this comes before mode and baud are written. The reload of 0x88 is
    // 136 cycles a bit, or 1088 for eight bits, which fits in the 2176 cycles that state 3 allows.
    ctrl(bus, 0x0040);
    bus_write16(bus, kPadSioMode, kPadSioMode, 0x000D);
    bus_write16(bus, kPadSioBaud, kPadSioBaud, 0x0088);
    ctrl(bus, 0x0000);
    set(bus, kState, 0);
    set(bus, kPort, 0);
    install_pad_card_handler(bus);
    return 1;
}

std::uint32_t pad_stop(Bus& bus) {
    unlink_node(bus);
    set(bus, kPadStopped, 1);
    return 1;
}

std::uint32_t pad_init_type(Bus& bus, std::uint32_t type, std::uint32_t dest, std::uint32_t a2, std::uint32_t a3,
                            std::uint32_t sp) {
    if (type != 0x20000000 && type != 0x20000001) {
        return 0;
    }
    pad_init_buffers(bus, kFixedBuf[0], 34, kFixedBuf[1], 34);
    pad_start(bus);
    set(bus, kButtonDest, dest);
    set(bus, sp + 8, a2);
    set(bus, sp + 12, a3);
    return 2;
}

// Reads the fixed buffers whatever kRecvBuf holds, so replies that go to other buffers given to
// pad_init_buffers don't show up here.
std::uint32_t pad_button_word(const Bus& bus) {
    return (static_cast<std::uint32_t>(port_halfword(bus, kFixedBuf[1])) << 16) | port_halfword(bus, kFixedBuf[0]);
}

std::uint32_t pad_read_buttons(Bus& bus) {
    const std::uint32_t w = pad_button_word(bus);
    set(bus, word(bus, kButtonDest), w);
    return w;
}

void install_pad_card_handler(Bus& bus) {
    bus_write32(bus, kIMask, kIMask, read_irq(bus, kIMask) | 1);
    set(bus, kPadStopped, 0);
    unlink_node(bus);
    insert_node(bus);
}

bool kernel_pad_card_check(Bus& bus) {
    const std::uint32_t stat = read_irq(bus, kIStat);
    const std::uint32_t mask = read_irq(bus, kIMask);
    return (stat & mask & 1) != 0;
}

bool kernel_pad_card_irq(Bus& bus) {
    if (word(bus, kPadEnable) != 0) {
        // Every step changes the state or waits, so the loop ends within
        // two ports of 37 exchanges each; the bound only guards that.
        for (int step = 0; step < 1024; ++step) {
            const Poll p = poll_step(bus);
            if (p == Poll::Wait) {
                // Leaving here skips the button word, the vertical blank acknowledge and the card
                // poll, so these run only once the pad poll has ended or when polling is off.
                return false;
            }
            if (p == Poll::Ended) {
                break;
            }
        }
        if (const std::uint32_t dest = word(bus, kButtonDest); dest != 0) {
            set(bus, dest, pad_button_word(bus));
        }
    }
    if (word(bus, 0x0A1C) != 0 && word(bus, 0x49FC) == kPatchNop) {
        bus_write32(bus, kIStat, kIStat, 0xFFFFFFFE);
    }
    if (word(bus, 0x3B00) != 0) {
        card_poll_start(bus);
    }
    return true;
}

}  // namespace corvane
