/*
 * Carries single-frame card transfers over the emulated serial port, one byte at a time.
 * card_request files a request in its port's words; card_poll_start takes the ports in turn,
 * selects the card and sends the address byte. Each answer then arrives through kernel_card_irq or
 * kernel_card_early_byte, and card_protocol_step judges it and sends the next byte. card_finish
 * ends the transfer, frees the port and queues the event. The state is kept in guest RAM, where
 * card_word::running is the port number plus one, or 0 when idle.
 */
#include "emulator-core/hle/hle_card_driver.hpp"

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/bus/glue.hpp"
#include "emulator-core/bus/peek_poke.hpp"
#include "emulator-core/hle/hle_card_calls.hpp"
#include "emulator-core/hle/hle_events.hpp"
#include "emulator-core/hle/hle_exceptions.hpp"
#include "emulator-core/hle/hle_guest.hpp"
#include "emulator-core/hle/hle_pad.hpp"

namespace corvane {

namespace {

using namespace hle_guest;

constexpr std::uint32_t kData = 0x1F801040;
constexpr std::uint32_t kStat = 0x1F801044;
constexpr std::uint32_t kMode = 0x1F801048;
constexpr std::uint32_t kCtrl = 0x1F80104A;
constexpr std::uint32_t kBaud = 0x1F80104E;

constexpr std::uint32_t kPatchSlot = 0x0CF0;
// While this word holds kPatchNop, an info request sends one more byte before it finishes.
constexpr std::uint32_t kInfoPatchWord = 0x5D58;

void write_ctrl(Bus& bus, std::uint16_t v) { bus_write16(bus, kCtrl, kCtrl, v); }
std::uint16_t read_stat(Bus& bus) { return bus_read16(bus, kStat); }
// Bit 1 of the status register says that a received byte is waiting.
bool byte_ready(Bus& bus) { return (read_stat(bus) & 2) != 0; }
std::uint8_t read_data(Bus& bus) { return bus_read8(bus, kData); }
void write_data(Bus& bus, std::uint8_t v) { bus_write8(bus, kData, kData, v); }

// Mode and baud rate are set between the reset write and the final 0, which leaves no port
// selected until card_poll_start selects one.
void serial_reset(Bus& bus) {
    write_ctrl(bus, 0x0040);
    bus_write16(bus, kMode, kMode, 0x000D);
    bus_write16(bus, kBaud, kBaud, 0x0088);
    write_ctrl(bus, 0x0000);
}

// Clears the port's own interrupt request first and then bit 7 of I_STAT. A 0 bit written to
// I_STAT clears and a 1 leaves alone, so 0xFFFFFF7F touches no other source. Or-ing into the
// control register keeps the port selected.
void acknowledge_byte(Bus& bus) {
    write_ctrl(bus, static_cast<std::uint16_t>(bus_read16(bus, kCtrl) | 0x0010));
    bus_write32(bus, kIStat, kIStat, 0xFFFFFF7F);
}

// Chain 1's head is at [0x100] + 8; elements link through their first word.
void unlink_element(Bus& bus) {
    const std::uint32_t table = word(bus, 0x0100);
    if (table == 0) {
        return;
    }
    // Starting at the address of the head word lets the head and the later links be patched the
    // same way. The bound of 256 ends the walk if guest memory holds a circular list.
    std::uint32_t a = table + 8;
    for (int i = 0; i < 256; ++i) {
        const std::uint32_t n = word(bus, a);
        if (n == 0) {
            return;
        }
        if (n == kCardElement) {
            set(bus, a, word(bus, kCardElement));
            return;
        }
        a = n;
    }
}

// Puts the element at the head of the chain. It must not be linked already: linking it again while
// it is the head would make it point to itself, which is why card_start unlinks first.
void link_element(Bus& bus) {
    const std::uint32_t table = word(bus, 0x0100);
    if (table == 0) {
        return;
    }
    set(bus, kCardElement, word(bus, table + 8));
    set(bus, table + 8, kCardElement);
}

// The state stored here is the one that will handle the card's answer to this byte, not the one
// that sends it.
void card_send(Bus& bus, std::uint32_t state, std::uint8_t byte) {
    set(bus, card_word::state, state);
    write_data(bus, byte);
}

// Sends the next byte of the guest buffer and folds it into the checksum; an unreadable byte goes
// out as 0. early stays 1 while more data follows and drops to 0 with byte 128.
void card_send_data_byte(Bus& bus, std::uint32_t p, std::uint32_t state) {
    const std::uint32_t c = word(bus, card_word::data_count);
    const std::uint8_t b = peek_byte(bus, word(bus, card_word::buffer + 4 * p) + c).value_or(0);
    set(bus, card_word::checksum, word(bus, card_word::checksum) ^ b);
    set(bus, card_word::data_count, c + 1);
    set(bus, card_word::early, c + 1 < 128 ? 1 : 0);
    card_send(bus, state, b);
}

void advance_or_fail(Bus& bus, bool ok, std::uint32_t state) {
    if (ok) {
        card_send(bus, state, 0);
    } else {
        card_finish(bus, card_result::protocol_error);
    }
}

}  // namespace

// Handles the byte received in the given state and sends the next one. Serial exchange runs both
// ways at once, so the answer to a byte is judged one state later. Sector 0x3FF gives msb 0x03 and
// lsb 0xFF, and the checksum starts as 0xFC.
void card_protocol_step(Bus& bus, std::uint32_t p, std::uint32_t type, std::uint32_t state, std::uint8_t byte) {
    const std::uint32_t sector = word(bus, card_word::sector + 4 * p);
    const auto msb = static_cast<std::uint8_t>(sector >> 8);
    const auto lsb = static_cast<std::uint8_t>(sector);
    const auto fail = [&] { card_finish(bus, card_result::protocol_error); };
    if (type < kCardRead || type > kCardInfo) {
        fail();
        return;
    }
    const bool read = type == kCardRead;
    const bool write = type == kCardWrite;
    switch (state) {
        case 0:
            card_send(bus, 1, write ? 0x57 : 0x52);
            return;
        case 1:
            set(bus, card_word::last_flag, byte);
            // The card's flag byte. Bit 3 reports a new card and ends the transfer unless
            // new_card_allowed is set, which card_finish clears again, so the permission covers
            // one transfer. Bit 2 reports an error.
            if ((byte & 0x08) != 0 && word(bus, card_word::new_card_allowed) == 0) {
                card_finish(bus, card_result::new_card);
            } else if ((byte & 0x04) != 0) {
                card_finish(bus, card_result::card_error);
            } else {
                card_send(bus, 2, 0);
            }
            return;
        case 2:
            // An info request needs no more than the flag byte, so it is done here without naming
            // a sector.
            if (type == kCardInfo) {
                if (word(bus, kInfoPatchWord) == kPatchNop) {
                    card_send(bus, 3, 0);
                }
                card_finish(bus, card_result::done);
                return;
            }
            advance_or_fail(bus, byte == 0x5A, 3);
            return;
        default:
            break;
    }
    if (type == kCardInfo) {
        fail();
        return;
    }
    switch (state) {
        case 3:
            if (byte != 0x5D) {
                fail();
            } else {
                card_send(bus, 4, msb);
            }
            return;
        case 4:
            card_send(bus, 5, lsb);
            return;
        case 5:
            if (read) {
                card_send(bus, 6, 0);
            } else {
                set(bus, card_word::checksum, msb ^ lsb);
                set(bus, card_word::data_count, 0);
                card_send_data_byte(bus, p, 6);
            }
            return;
        default:
            break;
    }
    if (read) {
        // After two acknowledge bytes the card repeats the sector number, and a wrong echo ends
        // the read before the buffer is touched. States 10 to 137 store bytes 0 to 127, and 138
        // compares the checksum. The end byte, awaited in state 139, is left to kernel_card_irq.
        if (state == 6) {
            advance_or_fail(bus, byte == 0x5C, 7);
        } else if (state == 7) {
            advance_or_fail(bus, byte == 0x5D, 8);
        } else if (state == 8) {
            advance_or_fail(bus, byte == msb, 9);
        } else if (state == 9) {
            if (byte != lsb) {
                fail();
                return;
            }
            set(bus, card_word::checksum, msb ^ lsb);
            set(bus, card_word::data_count, 0);
            set(bus, card_word::early, 1);
            card_send(bus, 10, 0);
        } else if (state >= 10 && state <= 137) {
            poke_byte(bus, word(bus, card_word::buffer + 4 * p) + (state - 10), byte);
            set(bus, card_word::checksum, word(bus, card_word::checksum) ^ byte);
            set(bus, card_word::data_count, state - 9);
            set(bus, card_word::early, state < 137 ? 1 : 0);
            card_send(bus, state + 1, 0);
        } else if (state == 138) {
            advance_or_fail(bus, byte == word(bus, card_word::checksum), 139);
        } else {
            fail();
        }
        return;
    }
    // Write.
    if (state >= 6 && state <= 132) {
        card_send_data_byte(bus, p, state + 1);
    } else if (state == 133) {
        card_send(bus, 134, static_cast<std::uint8_t>(word(bus, card_word::checksum)));
    } else if (state == 134) {
        card_send(bus, 135, 0);
    } else if (state == 135) {
        advance_or_fail(bus, byte == 0x5C, 136);
    } else if (state == 136) {
        advance_or_fail(bus, byte == 0x5D, 137);
    } else {
        fail();
    }
}

namespace {

struct Running {
    std::uint32_t port;
    std::uint32_t type;
    std::uint32_t final_state;  // 0: none (info)
};

// Callers test running first: an idle 0 would come out as port (0 - 1) & 1 = 1.
Running running_transfer(const Bus& bus) {
    const std::uint32_t p = (word(bus, card_word::running) - 1) & 1;
    const std::uint32_t type = word(bus, card_word::pending + 4 * p);
    return {p, type, type == kCardRead ? 139u : type == kCardWrite ? 137u : 0u};
}

void receive_byte(Bus& bus, const Running& t) {
    // The acknowledge comes before the protocol step, since the step may send the next byte and a
    // later acknowledge could wipe out that byte's interrupt.
    acknowledge_byte(bus);
    const std::uint8_t byte = read_data(bus);
    card_protocol_step(bus, t.port, t.type, word(bus, card_word::state), byte);
}

struct Outcome {
    std::uint32_t status;
    std::uint32_t spec;
};

// Maps a result to the port status and the event to raise. No status here is 2, 4 or 8, the values
// card_wait_ready takes as unfinished, so a wait ends whatever the result.
Outcome outcome_of(std::uint32_t result) {
    switch (result) {
        case card_result::done: return {0x01, 0x0004};
        case card_result::timed_out: return {0x11, 0x0100};
        case card_result::new_card: return {0x01, 0x2000};
        case card_result::card_error: return {0x01, 0x8001};
        default: return {0x21, 0x8000};
    }
}

}  // namespace

// Writes a four-instruction call to card_early at kPatchSlot and puts both ports at rest. ori does
// not sign-extend, so the halves need no correction: a target of 0x80018000 gives 0x3C028001 and
// 0x34428000. The nop fills the delay slot of jalr.
void card_init(Bus& bus, std::uint32_t pad_enable) {
    const std::uint32_t target = hle_kernel_image_once().card_early;
    set(bus, kPatchSlot + 0, 0x3C020000 | (target >> 16));      // lui v0, hi
    set(bus, kPatchSlot + 4, 0x34420000 | (target & 0xFFFF));   // ori v0, v0, lo
    set(bus, kPatchSlot + 8, 0x0040F809);                       // jalr v0
    set(bus, kPatchSlot + 12, 0);                               // nop
    set(bus, card_word::pending, 0);
    set(bus, card_word::status, 1);
    set(bus, card_word::pending + 4, 0);
    set(bus, card_word::status + 4, 1);
    set(bus, card_word::running, 0);
    set(bus, card_word::state, 0);
    set(bus, card_word::early, 0);
    set(bus, card_word::new_card_allowed, 0);
    set(bus, card_word::initialised, 1);
    set(bus, kPadEnable, pad_enable != 0 ? 1 : 0);
}

// Unmasks interrupt 7 and links the card element into the chain. With next_port at 1, the first
// poll serves port 1.
void card_start(Bus& bus) {
    serial_reset(bus);
    bus_write32(bus, kIMask, kIMask, bus_read32(bus, kIMask, kIMask) | 0x80);
    unlink_element(bus);
    link_element(bus);
    install_pad_card_handler(bus);
    set(bus, card_word::next_port, 1);
    set(bus, card_word::polling, 1);
}

void card_stop(Bus& bus) {
    unlink_element(bus);
    set(bus, card_word::polling, 0);
    // Ending the transfer releases the port and raises the event, so a waiting guest is not left
    // hanging.
    if (word(bus, card_word::running) != 0) {
        card_finish(bus, card_result::timed_out);
    }
}

// Files the request without touching the serial port; card_poll_start begins it later. Returns
// false and changes nothing when the port still has a request pending or the sector is above 1024.
// An info request ignores the sector.
bool card_request(Bus& bus, std::uint32_t port, std::uint32_t sector, std::uint32_t buffer, std::uint32_t type) {
    if (type != kCardInfo && sector > 1024) {
        return false;
    }
    const std::uint32_t p = (port >> 4) & 1;
    if (word(bus, card_word::pending + 4 * p) != 0) {
        return false;
    }
    set(bus, card_word::pending + 4 * p, type);
    set(bus, card_word::sector + 4 * p, sector);
    set(bus, card_word::buffer + 4 * p, buffer);
    set(bus, card_word::port_arg + 4 * p, port);
    set(bus, card_word::status + 4 * p, type == kCardRead ? 2 : type == kCardWrite ? 4 : 8);
    return true;
}

CardWait card_wait_ready(const Bus& bus, std::uint32_t port) {
    const std::uint32_t status = word(bus, card_word::status + 4 * card_port_index(port));
    return {status != 2 && status != 4 && status != 8, status};
}

void card_poll_start(Bus& bus) {
    // A transfer still running at the next poll has used up its time and must be closed before its
    // words are reused.
    if (word(bus, card_word::running) != 0) {
        card_finish(bus, card_result::timed_out);
    }
    // The turn passes to the other port before the test for work, so an idle port cannot hold up
    // the other one.
    const std::uint32_t p = word(bus, card_word::next_port) & 1;
    set(bus, card_word::next_port, p ^ 1);
    if (word(bus, card_word::pending + 4 * p) == 0) {
        return;
    }
    // Takes back events left from an earlier transfer, so that they are not mistaken for the
    // outcome of this one.
    for (const std::uint32_t spec : {0x0004u, 0x0100u, 0x2000u, 0x8000u}) {
        undeliver_event(bus, kCardEventClass, spec);
    }
    set(bus, card_word::running, p + 1);
    set(bus, card_word::early, 0);
    set(bus, card_word::data_count, 0);
    set(bus, card_word::last_flag, 0);
    // The receive buffer holds one byte; the bound only guards the loop.
    for (int i = 0; i < 16 && byte_ready(bus); ++i) {
        static_cast<void>(read_data(bus));
    }
    bus_write32(bus, kIStat, kIStat, 0xFFFFFF7F);
    // Bit 13 selects the port: 0x1003 for port 0, 0x3003 for port 1. The 272 cycles then pass
    // before the first byte, and events falling due in that time are run here.
    write_ctrl(bus, static_cast<std::uint16_t>((p << 13) | 0x1003));
    bus_advance(bus, 272);
    if (bus.cycle >= bus.scheduler.next_due) {
        run_due_events(bus, true);
    }
    set(bus, card_word::state, 0);
    // The low four bits of the port argument are added to the address: 0x00 and 0x10 both send
    // 0x81, 0x02 sends 0x83.
    write_data(bus, static_cast<std::uint8_t>(0x81 + (word(bus, card_word::port_arg + 4 * p) & 0x0F)));
}

// Does nothing when no transfer runs, so a second call is harmless.
void card_finish(Bus& bus, std::uint32_t result) {
    const std::uint32_t run = word(bus, card_word::running);
    if (run == 0) {
        return;
    }
    if (result == card_result::timed_out) {
        serial_reset(bus);
    }
    // Every finish deselects the card, so the next pad poll starts on a
    // released port rather than talking to a card still in mid-command.
    write_ctrl(bus, 0);
    bus_write32(bus, kIStat, kIStat, 0xFFFFFF7F);
    set(bus, card_word::running, 0);
    set(bus, card_word::early, 0);
    set(bus, card_word::new_card_allowed, 0);
    const std::uint32_t p = (run - 1) & 1;
    const Outcome o = outcome_of(result);
    set(bus, card_word::status + 4 * p, o.status);
    set(bus, card_word::pending + 4 * p, 0);
    set(bus, card_word::result + 4 * p, result);
    set(bus, card_word::last_port_arg, word(bus, card_word::port_arg + 4 * p));
    // Runs after the result is stored and the running and pending words are cleared, so the step
    // finds the port free. The event is queued last.
    card_async_step(bus, p);
    queue_event(bus, kCardEventClass, o.spec);
}

bool kernel_card_check(Bus& bus) {
    const std::uint32_t stat = bus_read32(bus, kIStat, kIStat);
    const std::uint32_t mask = bus_read32(bus, kIMask, kIMask);
    // Bit 7 is shared with other traffic on the port, so the interrupt is claimed only while a
    // card transfer runs.
    return (stat & mask & 0x80) != 0 && word(bus, card_word::running) != 0;
}

// Returns false while the end byte is still awaited, either because the step has just reached the
// final state or because the byte has not arrived, and true otherwise.
bool kernel_card_irq(Bus& bus) {
    if (word(bus, card_word::running) == 0) {
        return true;
    }
    const Running t = running_transfer(bus);
    if (t.final_state != 0 && word(bus, card_word::state) == t.final_state) {
        if (!byte_ready(bus)) {
            return false;
        }
        // 0x47 is the card's report of success; another value here ends the transfer as a protocol
        // error.
        card_finish(bus, read_data(bus) == 0x47 ? card_result::done : card_result::protocol_error);
        return true;
    }
    if (!byte_ready(bus)) {
        return true;
    }
    receive_byte(bus, t);
    return !(word(bus, card_word::running) != 0 && t.final_state != 0 &&
             word(bus, card_word::state) == t.final_state);
}

// Takes a byte that is already waiting through the same path as the interrupt, and returns at once
// when idle or when nothing has arrived.
void kernel_card_early_byte(Bus& bus) {
    if (word(bus, card_word::running) != 0 && byte_ready(bus)) {
        receive_byte(bus, running_transfer(bus));
    }
}

}  // namespace corvane
