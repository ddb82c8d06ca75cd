/*
 * Serves the BIOS calls for root counters, events and threads, keeping the event and thread tables
 * in guest memory. Each call answers with a value to return, an address to jump to, or the notice
 * that the caller is blocked. Events raised natively wait in a small queue: deliver_queued_events
 * saves the return address and result, and kernel_event_next then hands out one event per visit
 * until the queue is empty and the saved return is taken.
 */
#include "emulator-core/hle/hle_events.hpp"

#include <algorithm>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/bus/peek_poke.hpp"
#include "emulator-core/hle/hle_bios.hpp"
#include "emulator-core/hle/hle_exceptions.hpp"
#include "emulator-core/hle/hle_guest.hpp"
#include "emulator-core/hle/hle_kernel.hpp"

namespace corvane {

namespace {

using namespace hle_guest;

constexpr std::uint32_t kEvcbSize = 28;
constexpr std::uint32_t kTcbSize = 192;
// Eight slots of 8 bytes from 0x0C08 end at 0x0C48, which holds the saved result, so a ninth slot
// would overwrite it.
constexpr std::uint32_t kQueueMax = 8;

EventCallResult ret(std::uint32_t v) { return {EventCallResult::How::Return, v}; }

std::uint32_t counter_reg(std::uint32_t n, std::uint32_t offset) { return 0x1F801100 + 16 * n + offset; }

void write16(Bus& bus, std::uint32_t address, std::uint16_t value) { bus_write16(bus, address, address, value); }

struct Table {
    std::uint32_t base;
    std::uint32_t count;
};

Table events(const Bus& bus) { return {peek_word(bus, 0x120), peek_word(bus, 0x124) / kEvcbSize}; }
Table threads(const Bus& bus) { return {peek_word(bus, 0x110), peek_word(bus, 0x114) / kTcbSize}; }

// The status word of the event the handle names, or nothing.
std::optional<std::uint32_t> event_status_address(const Bus& bus, std::uint32_t handle) {
    const Table t = events(bus);
    // The low half of the handle is the index and the tag above it is not checked: 0xF1000003
    // names block 3, with its status word at base + 28 * 3 + 4 = base + 88.
    const std::uint32_t index = handle & 0xFFFF;
    if (index >= t.count) {
        return std::nullopt;
    }
    return t.base + kEvcbSize * index + 4;
}

// The first block whose status word (at +4 in an event block, +0 in a
// thread block) is `status`, or 0xFFFFFFFF.
std::uint32_t first_with_status(const Bus& bus, Table t, std::uint32_t size, std::uint32_t status) {
    const std::uint32_t at = size == kEvcbSize ? 4 : 0;
    for (std::uint32_t i = 0; i < t.count; ++i) {
        if (peek_word(bus, t.base + size * i + at) == status) {
            return i;
        }
    }
    return 0xFFFFFFFF;
}

}  // namespace

std::optional<EventCallResult> hle_event_call_b(Bus& bus, std::uint8_t function, std::array<std::uint32_t, 32>& r) {
    const std::uint32_t a0 = r[4];
    switch (function) {
        case 0x02: {  // init_timer
            // The upper half is ignored here, so 0xF2000002 selects counter 2, while get_timer and
            // restart_timer compare the whole word and return 0 for it.
            const std::uint32_t n = a0 & 0xFFFF;
            if (n > 2) {
                return ret(0);
            }
            const std::uint32_t flags = r[6];
            // Bit 0 of the flags works inverted: flags 0 give mode 0x148, flags 0x1001 give 0x058.
            std::uint16_t mode = 0x48;
            if (flags & 0x10) mode |= 0x001;
            if ((flags & 1) == 0) mode |= 0x100;
            if (flags & 0x1000) mode |= 0x010;
            write16(bus, counter_reg(n, 4), 0);
            write16(bus, counter_reg(n, 8), static_cast<std::uint16_t>(r[5]));
            write16(bus, counter_reg(n, 4), mode);
            return ret(1);
        }
        case 0x03:  // get_timer
            if (a0 > 2) {
                return ret(0);
            }
            return ret(bus_read16(bus, counter_reg(a0, 0)));
        case 0x04:  // enable_timer_irq
        case 0x05: {  // disable_timer_irq
            // Counters 0 to 2 map to 0x10, 0x20 and 0x40, 3 to bit 0, and larger numbers to no
            // bit. For 3 the enable call changes the mask and still returns 0.
            const std::uint32_t bit = a0 < 3 ? 0x10u << a0 : a0 == 3 ? 1u : 0u;
            const std::uint32_t mask = bus_read32(bus, kIMask, kIMask);
            if (function == 0x04) {
                if (bit != 0) {
                    bus_write32(bus, kIMask, kIMask, mask | bit);
                }
                return ret(a0 < 3 ? 1 : 0);
            }
            bus_write32(bus, kIMask, kIMask, mask & ~bit);
            return ret(1);
        }
        case 0x06:  // restart_timer
            if (a0 > 2) {
                return ret(0);
            }
            write16(bus, counter_reg(a0, 0), 0);
            return ret(1);
        case 0x08: {  // OpenEvent
            const Table t = events(bus);
            const std::uint32_t i = first_with_status(bus, t, kEvcbSize, 0);
            if (i == 0xFFFFFFFF) {
                return ret(i);
            }
            const std::uint32_t e = t.base + kEvcbSize * i;
            poke_word(bus, e, a0);
            // Status 0 marks a free block, 0x1000 a disabled event, 0x2000 an enabled one and
            // 0x4000 one that has occurred. A new event starts disabled and needs EnableEvent.
            poke_word(bus, e + 4, 0x1000);
            poke_word(bus, e + 8, r[5]);
            poke_word(bus, e + 12, r[6]);
            poke_word(bus, e + 16, r[7]);
            return ret(0xF1000000 | i);
        }
        case 0x09:  // CloseEvent
            if (const auto s = event_status_address(bus, a0)) {
                poke_word(bus, *s, 0);
            }
            return ret(1);
        case 0x0A:  // WaitEvent
        case 0x0B: {  // TestEvent
            const auto s = event_status_address(bus, a0);
            if (!s) {
                return ret(0);
            }
            const std::uint32_t status = peek_word(bus, *s);
            if (status == 0x4000) {
                // Taking the event rearms it, so one occurrence satisfies one call. At 0x2000
                // WaitEvent blocks and TestEvent returns 0; for a free or disabled event both
                // return 0 at once.
                poke_word(bus, *s, 0x2000);
                return ret(1);
            }
            if (status == 0x2000 && function == 0x0A) {
                return EventCallResult{EventCallResult::How::Blocked, 0};
            }
            return ret(0);
        }
        case 0x0C:  // EnableEvent
        case 0x0D:  // DisableEvent
            // A status of 0 is left alone, or a closed block would look used and be lost to
            // OpenEvent. Enabling an event that is at 0x4000 puts it back to 0x2000 and drops the
            // occurrence.
            if (const auto s = event_status_address(bus, a0); s && peek_word(bus, *s) != 0) {
                poke_word(bus, *s, function == 0x0C ? 0x2000 : 0x1000);
            }
            return ret(1);
        case 0x0E: {  // OpenTh
            const Table t = threads(bus);
            const std::uint32_t i = first_with_status(bus, t, kTcbSize, 0x1000);
            if (i == 0xFFFFFFFF) {
                return ret(i);
            }
            const std::uint32_t tcb = t.base + kTcbSize * i;
            poke_word(bus, tcb, 0x4000);
            poke_word(bus, tcb + 4, 0x1000);
            // The saved registers start at +8, so 0x88 = 8 + 4 * 32 is the word after register 31
            // and takes the entry address. Stack and frame pointer start equal; registers not set
            // here keep what the block held.
            poke_word(bus, tcb + 0x88, a0);
            poke_word(bus, tcb + 8 + 4 * 29, r[5]);
            poke_word(bus, tcb + 8 + 4 * 30, r[5]);
            poke_word(bus, tcb + 8 + 4 * 28, r[6]);
            return ret(0xFF000000 | i);
        }
        case 0x0F: {  // CloseTh
            const Table t = threads(bus);
            const std::uint32_t i = a0 & 0xFFFF;
            if (i < t.count) {
                poke_word(bus, t.base + kTcbSize * i, 0x1000);
            }
            return ret(1);
        }
        case 0x10:  // ChangeTh: system call 3 with the TCB address
            r[5] = threads(bus).base + kTcbSize * (a0 & 0xFFFF);
            r[4] = 3;
            return EventCallResult{EventCallResult::How::Jump, hle_kernel_image_once().syscall_stub};
        default:
            return std::nullopt;
    }
}

std::optional<EventCallResult> hle_event_call_c(Bus& bus, std::uint8_t function, std::array<std::uint32_t, 32>& r) {
    switch (function) {
        case 0x04:
            return ret(first_with_status(bus, events(bus), kEvcbSize, 0));
        case 0x05:
            return ret(first_with_status(bus, threads(bus), kTcbSize, 0x1000));
        case 0x0A: {  // ChangeClearRCnt
            const std::uint32_t n = r[4];
            if (n > 3) {
                return ret(0);
            }
            // kernel_timer_irq reads the same four words to decide whether it acknowledges an
            // interrupt.
            const std::uint32_t old = peek_word(bus, 0x0A50 + 4 * n);
            poke_word(bus, 0x0A50 + 4 * n, r[5]);
            return ret(old);
        }
        default:
            return std::nullopt;
    }
}

void hle_set_conf(Bus& bus, std::uint32_t events_count, std::uint32_t threads_count, std::uint32_t stack) {
    // The pointer and the 48 words of the running thread's block are taken before the tables are
    // rebuilt, as the new ones may lie over the old.
    const std::uint32_t old_tcb = current_tcb_pointer(bus);
    std::array<std::uint32_t, 48> saved{};
    for (std::uint32_t i = 0; i < 48; ++i) {
        saved[i] = peek_word(bus, old_tcb + 4 * i);
    }
    init_kernel_control_blocks(bus, threads_count, events_count, stack);
    unlink_from_all_chains(bus, kSyscallElement);
    link_on_chain(bus, kSyscallElement, 0);
    enqueue_timer_and_vblank_irqs(bus, 1, false);
    init_def_int(bus, 3);
    const std::uint32_t new_tcb = current_tcb_pointer(bus);
    if (old_tcb != 0 && new_tcb != 0) {
        for (std::uint32_t i = 0; i < 48; ++i) {
            poke_word(bus, new_tcb + 4 * i, saved[i]);
        }
        // This follows the copy, which brings the old status word along: the block must read as in
        // use, or OpenTh could hand it out.
        poke_word(bus, new_tcb, 0x4000);
    }
}

void hle_get_conf(Bus& bus, std::uint32_t a0, std::uint32_t a1, std::uint32_t a2) {
    poke_word(bus, a0, peek_word(bus, 0x0A14));
    poke_word(bus, a1, peek_word(bus, 0x0A10));
    poke_word(bus, a2, peek_word(bus, 0x0A18));
}

EventCallResult kernel_timer_irq(Bus& bus, std::uint32_t n) {
    if (peek_word(bus, 0x0A50 + 4 * n) == 0) {
        return ret(0);
    }
    const std::uint32_t bit = n < 3 ? 0x10u << n : 1u;
    // Writing 0 to a status bit acknowledges it and 1 leaves it alone, so ~0x20 clears just
    // counter 1. The jump then leaves the exception at once; with the flag at 0 the interrupt
    // stays pending.
    bus_write32(bus, kIStat, kIStat, ~bit);
    return EventCallResult{EventCallResult::How::Jump, hle_kernel_image_once().return_from_exception};
}

bool queue_event(Bus& bus, std::uint32_t event_class, std::uint32_t spec) {
    const std::uint32_t count = peek_word(bus, 0x0C00);
    if (count >= kQueueMax) {
        return false;
    }
    poke_word(bus, 0x0C08 + 8 * count, event_class);
    poke_word(bus, 0x0C0C + 8 * count, spec);
    poke_word(bus, 0x0C00, count + 1);
    return true;
}

EventCallResult kernel_event_next(Bus& bus, std::array<std::uint32_t, 32>& r) {
    // A count past the queue's 8 slots (a guest write) is read as full.
    const std::uint32_t count = std::min(peek_word(bus, 0x0C00), kQueueMax);
    if (count == 0) {
        r[2] = peek_word(bus, 0x0C48);
        return EventCallResult{EventCallResult::How::Jump, peek_word(bus, 0x0C04)};
    }
    r[4] = peek_word(bus, 0x0C08);
    r[5] = peek_word(bus, 0x0C0C);
    // The head has been read, so the others move down a slot: from 3 events two are copied and the
    // count becomes 2. This comes before the jump, so an event queued during delivery goes behind
    // the rest.
    for (std::uint32_t i = 1; i < count; ++i) {
        poke_word(bus, 0x0C08 + 8 * (i - 1), peek_word(bus, 0x0C08 + 8 * i));
        poke_word(bus, 0x0C0C + 8 * (i - 1), peek_word(bus, 0x0C0C + 8 * i));
    }
    poke_word(bus, 0x0C00, count - 1);
    // Delivery returns to the stub and not to the guest's caller, so the next event can follow;
    // the empty case above ends the round.
    r[31] = 0x15F8;  // the K(3Eh) stub
    return EventCallResult{EventCallResult::How::Jump, hle_kernel_image_once().deliver_event};
}

std::optional<EventCallResult> deliver_queued_events(Bus& bus, std::array<std::uint32_t, 32>& r,
                                                     std::uint32_t return_address, std::uint32_t result) {
    if (peek_word(bus, 0x0C00) == 0) {
        return std::nullopt;
    }
    // Delivery needs the return address and result registers for itself, so both values wait in
    // guest memory until kernel_event_next finds the queue empty.
    poke_word(bus, 0x0C04, return_address);
    poke_word(bus, 0x0C48, result);
    return kernel_event_next(bus, r);
}

}  // namespace corvane
