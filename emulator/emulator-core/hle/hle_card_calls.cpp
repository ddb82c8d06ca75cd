/*
 * Answers the memory-card rows of the call tables and carries on the operations that outlive their
 * call. A row returns a value, jumps into a kernel stub, or blocks and is run again later with its
 * progress kept in guest RAM. A background operation leaves its kind in the port's pending word;
 * each time the port driver finishes a request, card_async_step reads that word, issues the next
 * request or ends the operation by queueing events. The words that describe a file transfer exist
 * once for both ports, so two transfers must not overlap.
 */
#include "emulator-core/hle/hle_card_calls.hpp"

#include <algorithm>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/bus/peek_poke.hpp"
#include "emulator-core/hle/hle_card_device.hpp"
#include "emulator-core/hle/hle_card_driver.hpp"
#include "emulator-core/hle/hle_card_fs.hpp"
#include "emulator-core/hle/hle_events.hpp"
#include "emulator-core/hle/hle_exceptions.hpp"
#include "emulator-core/hle/hle_guest.hpp"

namespace corvane {

namespace {

using namespace hle_guest;

using namespace card_async;

// The result is dropped on purpose: when the queue is full the event is lost and the operation
// still ends normally.
void queue_card_event(Bus& bus, std::uint32_t event_class, std::uint32_t spec) {
    static_cast<void>(queue_event(bus, event_class, spec));
}

// These are the four specs card_event_spec can give. Every background start re-arms them, so that
// a delivery left over from an earlier operation is not taken for the new one's outcome.
void undeliver_card_events(Bus& bus) {
    for (const std::uint32_t spec : {0x0004u, 0x0100u, 0x2000u, 0x8000u}) {
        undeliver_event(bus, kCardCallEventClass, spec);
    }
}

// Runs once at the start and once after each finished frame: it counts the frame, then ends the
// transfer or requests the next one. With 3 frames, the start requests frame 0 and the third
// completion finds d equal to 3. The file position moves only at the end, so a failed transfer
// leaves it where it was.
void card_async_transfer_step(Bus& bus, std::uint32_t p) {
    const std::uint32_t f = word(bus, file_block);
    const std::uint32_t total_frames = word(bus, total);
    const std::uint32_t k = word(bus, pending + 4 * p);
    const std::uint32_t position = word(bus, f + fcb::position);
    // Used when no request could be issued. Unlike a frame that failed on the card, this leaves
    // the directory's valid word alone.
    const auto stop_with_error = [&] {
        set(bus, pending + 4 * p, 0);
        set(bus, in_flight, 0);
        queue_card_event(bus, kCardCallEventClass, 0x8000);
    };
    std::uint32_t d = word(bus, done);
    // On the first run nothing has been requested yet, and the result word still belongs to some
    // earlier request, so it must not be read.
    if (word(bus, in_flight) != 0) {
        const std::uint32_t c = word(bus, card_word::result + 4 * p);
        if (c != card_result::done) {
            set(bus, pending + 4 * p, 0);
            set(bus, in_flight, 0);
            set(bus, card_fs::valid + 4 * p, 0);
            queue_card_event(bus, kCardCallEventClass, card_event_spec(c));
            return;
        }
        ++d;
        set(bus, done, d);
    }
    // A transfer of 0 frames also ends here, on its first run and without a frame request.
    if (d == total_frames) {
        set(bus, f + fcb::position, position + 128 * total_frames);
        set(bus, in_flight, 0);
        // A read is complete at this point. A write still has to pass a card info request, and its
        // descriptor event waits for that result.
        if (k != kWrite) {
            set(bus, pending + 4 * p, 0);
            queue_card_event(bus, word(bus, f + fcb::descriptor), 0x0004);
            return;
        }
        set(bus, pending + 4 * p, kClosingProbe);
        // The position has already moved past the written frames and stays there even if this
        // probe is refused or fails.
        if (!card_request(bus, word(bus, f + fcb::unit), 0, 0, kCardInfo)) {
            set(bus, pending + 4 * p, 0);
            queue_card_event(bus, kCardCallEventClass, 0x8000);
        }
        return;
    }
    // Because the position stands still during the transfer, the frames done are added here: from
    // position 0, frame 2 is looked up at byte 256 of the file.
    const CardFind at = card_file_frame(bus, p, word(bus, f + fcb::first_sector), position + 128 * d);
    if (!at.found) {
        stop_with_error();
        return;
    }
    if (!card_request(bus, word(bus, f + fcb::unit), at.value, word(bus, card_async::buffer) + 128 * d,
                      k == kWrite ? kCardWrite : kCardRead)) {
        stop_with_error();
        return;
    }
    set(bus, in_flight, 1);
}

// _bu_init: loads both ports' directories with the write test; always 0.
std::optional<std::uint32_t> bu_init(Bus& bus) {
    // The port number lives in guest RAM, so a blocked call resumes with the port it was loading.
    // A normal run needs three passes: port 0, port 1, and the one that sees 2 and leaves. A
    // larger value found there ends the call at once and is reset to 0.
    for (int guard = 0; guard < 4; ++guard) {
        const std::uint32_t port = word(bus, bu_init_port);
        if (port >= 2) {
            break;
        }
        // Only the end of the load counts; its value is ignored, so a missing card does not keep
        // the other port from loading.
        const CardStep r = card_load_step(bus, port, true);
        if (!r.finished) {
            return std::nullopt;
        }
        set(bus, bu_init_port, port + 1);
    }
    set(bus, bu_init_port, 0);
    return 0;
}

// Returns 1 when the probe has started and 0 when the port is busy or the driver refuses; the
// card's state follows as an event from card_async_step. Bit 4 of the selector picks the port and
// becomes a byte offset directly: 0x10 gives 4, 0x00 gives 0.
std::uint32_t card_info(Bus& bus, std::uint32_t selector) {
    const std::uint32_t s = (selector >> 2) & 4;
    if (word(bus, pending + s) != 0 || word(bus, card_word::pending + s) != 0) {
        return 0;
    }
    undeliver_card_events(bus);
    set(bus, pending + s, kProbe);
    // A refused request gets no completion, so the kind has to be cleared here or the port would
    // stay busy for later calls.
    if (!card_request(bus, selector, 0, 0, kCardInfo)) {
        set(bus, pending + s, 0);
        return 0;
    }
    return 1;
}

// Here the port is an index, not a byte offset as in card_info. A load request that is already
// issued, such as one from bu_init, makes the port busy as well.
std::uint32_t card_load(Bus& bus, std::uint32_t selector) {
    const std::uint32_t p = (selector >> 4) & 1;
    if (word(bus, pending + 4 * p) != 0 || word(bus, card_word::pending + 4 * p) != 0 ||
        word(bus, card_fs::issued + 4 * p) != 0) {
        return 0;
    }
    undeliver_card_events(bus);
    set(bus, pending + 4 * p, kLoad);
    // The load can end on its very first step; its event is then queued here and the call still
    // answers 1. Otherwise card_async_step continues it.
    const CardStep r = card_load_step(bus, p, false);
    if (r.finished) {
        set(bus, pending + 4 * p, 0);
        queue_card_event(bus, kCardCallEventClass, card_event_spec(r.value));
    }
    return 1;
}

HleCallResult card_result_of_event(const EventCallResult& e) {
    switch (e.how) {
        case EventCallResult::How::Jump: return HleCallResult::jump(e.value);
        case EventCallResult::How::Blocked: return HleCallResult::blocked();
        case EventCallResult::How::Return: break;
    }
    return HleCallResult::ret(e.value);
}

// Ends a call that may have queued events: they are delivered first, and
// the caller then sees `result`; with none queued it returns `otherwise`.
HleCallResult deliver_then(Bus& bus, Regs& r, std::uint32_t result, std::uint32_t otherwise) {
    if (const auto e = deliver_queued_events(bus, r, r[31], result)) {
        return card_result_of_event(*e);
    }
    return HleCallResult::ret(otherwise);
}

// bufs_cb_0..4: one event, then the delivery with v0 as it stands.
HleCallResult bufs_callback(Bus& bus, Regs& r, std::uint32_t spec) {
    queue_card_event(bus, kCardCallEventClass, spec);
    // Passing r[2] as the result lets the interrupted code find its v0 unchanged after the
    // delivery.
    return deliver_then(bus, r, r[2], 0);
}

// StartCARD2 and StopCARD2 leave through system call 2, as StartPAD2.
HleCallResult leave_critical(Regs& r) {
    r[2] = 1;
    r[4] = 2;
    return HleCallResult::jump(hle_kernel_image_once().syscall_stub);
}

// An empty result means that this table has no such card row, which differs from a row that
// returned 0 or blocked.
std::optional<HleCallResult> card_call_a(Bus& bus, std::uint8_t fn, Regs& r) {
    switch (fn) {
        case 0x55:
        case 0x70:
            if (const auto v = bu_init(bus)) {
                return HleCallResult::ret(*v);
            }
            return HleCallResult::blocked();
        case 0xA7: return bufs_callback(bus, r, 0x0004);
        case 0xA8: return bufs_callback(bus, r, 0x8000);
        case 0xA9: return bufs_callback(bus, r, 0x0100);
        case 0xAA: return bufs_callback(bus, r, 0x2000);
        case 0xAE: return bufs_callback(bus, r, 0x8000);
        case 0xAB: return HleCallResult::ret(card_info(bus, r[4]));
        case 0xAC: return HleCallResult::ret(card_load(bus, r[4]));
        default: return std::nullopt;
    }
}

std::optional<HleCallResult> card_call_b(Bus& bus, std::uint8_t fn, Regs& r) {
    switch (fn) {
        case 0x20:
            undeliver_event(bus, r[4], r[5]);
            return HleCallResult::ret(0);
        case 0x4A: {
            card_init(bus, r[4]);
            HleCallResult res = HleCallResult::ret(0);
            res.flush = true;
            return res;
        }
        case 0x4B:
            card_start(bus);
            return leave_critical(r);
        case 0x4C:
            card_stop(bus);
            return leave_critical(r);
        // Only the selector is used; sector and buffer go in as 0 whatever the caller left in the
        // other argument registers.
        case 0x4D: return HleCallResult::ret(card_request(bus, r[4], 0, 0, kCardInfo) ? 1 : 0);
        case 0x4E: return HleCallResult::ret(card_request(bus, r[4], r[5], r[6], kCardWrite) ? 1 : 0);
        case 0x4F: return HleCallResult::ret(card_request(bus, r[4], r[5], r[6], kCardRead) ? 1 : 0);
        case 0x5D: {
            const CardWait w = card_wait_ready(bus, r[4]);
            return w.ready ? HleCallResult::ret(w.status) : HleCallResult::blocked();
        }
        default: return std::nullopt;
    }
}

std::optional<HleCallResult> card_call_kernel(Bus& bus, std::uint8_t fn, Regs& r) {
    switch (fn) {
        case 0x21: case 0x22: case 0x23: case 0x24: case 0x25: case 0x26: case 0x27:
        case 0x2A: case 0x2B: case 0x2C: {
            const CardStep s = dev_card_call(bus, fn, r);
            if (!s.finished) {
                return HleCallResult::blocked();
            }
            // The routine's value is handed over twice so that the caller gets it with or without
            // a delivery in between.
            return deliver_then(bus, r, s.value, s.value);
        }
        case 0x32: return HleCallResult::ret(kernel_card_check(bus) ? 1 : 0);
        case 0x33:
            if (!kernel_card_irq(bus)) {
                return HleCallResult::blocked();
            }
            // During a delivery v0 is kept as it stands; the 0 below is returned only when no
            // event was queued.
            if (const auto e = deliver_queued_events(bus, r, r[31], r[2])) {
                return card_result_of_event(*e);
            }
            return HleCallResult::ret(0);
        case 0x34:
            kernel_card_early_byte(bus);
            return HleCallResult::jump(hle_kernel_image_once().card_fast_rfe);
        default: return std::nullopt;
    }
}

}  // namespace

std::uint32_t card_event_spec(std::uint32_t result) {
    switch (result) {
        case card_result::done: return 0x0004;
        case card_result::timed_out: return 0x0100;
        case card_result::new_card: return 0x2000;
        default: return 0x8000;
    }
}

// Probes and loads do not count, since they leave the shared transfer words alone.
bool card_async_transfer_running(const Bus& bus) {
    for (std::uint32_t p = 0; p < 2; ++p) {
        const std::uint32_t k = word(bus, pending + 4 * p);
        if (k == kRead || k == kWrite || k == kClosingProbe) {
            return true;
        }
    }
    return false;
}

void undeliver_event(Bus& bus, std::uint32_t event_class, std::uint32_t spec) {
    // RAM holds at most 2 MiB / 28 distinct blocks; a larger size word (a
    // guest write) would only walk the mirrors again.
    const std::uint32_t n = std::min<std::uint32_t>(word(bus, 0x0124) / 28, 0x200000 / 28);
    // The word at 0x0124 is the table's size in bytes, so 448 means 16 blocks of 28. Within a
    // block, class, status, spec and mode stand at offsets 0, 4, 8 and 12.
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t b = word(bus, 0x0120) + 28 * i;
        if (word(bus, b + 4) == 0x4000 && word(bus, b + 12) == 0x2000 && word(bus, b) == event_class &&
            word(bus, b + 8) == spec) {
            set(bus, b + 4, 0x2000);
        }
    }
}

// Overwrites the shared transfer words, so no other transfer may be running. They must all be set
// before the first step, which reads them back from guest RAM. If that step finds no frame or is
// refused, the transfer has ended and its error event is queued before this returns.
void card_async_start(Bus& bus, std::uint32_t p, std::uint32_t fcb_addr, std::uint32_t frames,
                      std::uint32_t guest_buffer, bool write) {
    p &= 1;
    set(bus, file_block, fcb_addr);
    set(bus, done, 0);
    set(bus, total, frames);
    set(bus, card_async::buffer, guest_buffer);
    set(bus, in_flight, 0);
    set(bus, pending + 4 * p, write ? kWrite : kRead);
    undeliver_card_events(bus);
    card_reset_operation(bus);
    card_async_transfer_step(bus, p);
}

// Expects the finished request's result to be stored already. A pending word of 0 means the
// request was not made by a background operation, and nothing happens.
void card_async_step(Bus& bus, std::uint32_t p) {
    p &= 1;
    const std::uint32_t k = word(bus, pending + 4 * p);
    switch (k) {
        case kProbe:
            set(bus, pending + 4 * p, 0);
            queue_card_event(bus, kCardCallEventClass, card_event_spec(word(bus, card_word::result + 4 * p)));
            return;
        case kLoad: {
            // A load takes several requests, so the kind stays pending until the step reports its
            // end.
            const CardStep r = card_load_step(bus, p, false);
            if (r.finished) {
                set(bus, pending + 4 * p, 0);
                queue_card_event(bus, kCardCallEventClass, card_event_spec(r.value));
            }
            return;
        }
        case kRead:
        case kWrite:
            card_async_transfer_step(bus, p);
            return;
        case kClosingProbe: {
            set(bus, pending + 4 * p, 0);
            const std::uint32_t c = word(bus, card_word::result + 4 * p);
            if (c == card_result::done) {
                // The descriptor word serves as the event class here. Success gives this event and
                // then one of the card call class; a failed probe gives only the latter.
                queue_card_event(bus, word(bus, word(bus, file_block) + fcb::descriptor), 0x0004);
                queue_card_event(bus, kCardCallEventClass, 0x0004);
            } else {
                queue_card_event(bus, kCardCallEventClass, card_event_spec(c));
            }
            return;
        }
        default:
            return;
    }
}

std::optional<HleCallResult> hle_card_call(Bus& bus, std::uint8_t table, std::uint8_t function, Regs& regs) {
    switch (table) {
        case 0: return card_call_a(bus, function, regs);
        case 1: return card_call_b(bus, function, regs);
        case 3: return card_call_kernel(bus, function, regs);
        default: return std::nullopt;
    }
}

}  // namespace corvane
