/*
 * Serves the guest's file calls on a memory card as resumable steps. dev_card_call builds a Call
 * from the registers and picks a routine, which runs until a card request is outstanding and then
 * returns unfinished. Locals do not survive that return, so progress lives in guest RAM:
 * card_op::state tells a re-entered routine where to go on, and the cached directory, dirty_mask
 * and the frame counters hold the rest. Directory changes are made in the cache first and then
 * written back. Both ports share the operation words, so common_start tests for a busy port before
 * claiming them.
 */
#include "emulator-core/hle/hle_card_device.hpp"

#include <algorithm>
#include <optional>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/bus/peek_poke.hpp"
#include "emulator-core/hle/hle_card_calls.hpp"
#include "emulator-core/hle/hle_card_driver.hpp"
#include "emulator-core/hle/hle_files.hpp"
#include "emulator-core/hle/hle_guest.hpp"

namespace corvane {

namespace {

using namespace hle_guest;

using namespace card_fs;

constexpr std::uint32_t kNameLimit = 21;

// Stores the 16-bit link at byte 8 of a directory entry, low byte first. Writing bytes rather than
// a word leaves bytes 10 and 11 of the entry untouched.
void set_link(Bus& bus, std::uint32_t p, std::uint32_t slot, std::uint16_t v) {
    const std::uint32_t e = entry(p, slot) + 8;
    poke_byte(bus, e, static_cast<std::uint8_t>(v));
    poke_byte(bus, e + 1, static_cast<std::uint8_t>(v >> 8));
}

// The call being served: the file control block, its unit word and port.
struct Call {
    Bus& bus;
    std::uint32_t f;
    std::uint32_t unit;
    std::uint32_t p;

    // 0 means that no operation is under way. Other values belong to the routine that set them: 2
    // is the directory step in open but the write-back in erase.
    std::uint32_t op_state() const { return word(bus, card_op::state); }
    void set_state(std::uint32_t s) const { set(bus, card_op::state, s); }
    bool directory_valid() const { return word(bus, valid + 4 * p) != 0; }
    void invalidate() const { set(bus, valid + 4 * p, 0); }

    CardStep fail(std::uint32_t error) const {
        card_reset_operation(bus);
        set(bus, f + fcb::error, error);
        return CardStep::done(kFail);
    }
    CardStep finish(std::uint32_t value) const {
        card_reset_operation(bus);
        return CardStep::done(value);
    }
    // Loads the directory when it is not valid: nothing when it is ready,
    // else the answer to give (not finished, or failure with 16).
    std::optional<CardStep> load_directory() const {
        if (directory_valid()) {
            return std::nullopt;
        }
        const CardStep r = card_load_step(bus, p, false);
        if (!r.finished) {
            return r;
        }
        if (r.value != card_result::done) {
            return fail(card_error::busy);
        }
        return std::nullopt;
    }
    // Probe of frame 0: nothing when the call goes on, else its answer.
    std::optional<CardStep> probe(bool quiet_failure) const {
        const CardStep r = card_frame_op(bus, unit, 0, card_fs::buffer(p), false);
        if (!r.finished) {
            return r;
        }
        // A new card makes the cached directory worthless but is no failure: the call goes on, and
        // the caller's next step loads the directory afresh.
        if (r.value == card_result::new_card) {
            invalidate();
        } else if (r.value != card_result::done) {
            return quiet_failure ? finish(0) : fail(card_error::busy);
        }
        return std::nullopt;
    }
    CardFind find(std::uint32_t name_address, std::uint32_t state) const {
        const auto name = read_guest_cstring(bus, name_address, kNameLimit);
        return card_find_entry(bus, p, 0, state, name, false);
    }
    // The write-back of a changed directory (the last step of create,
    // erase, undelete and rename).
    std::optional<CardStep> write_back() const {
        const CardStep r = card_writeback_step(bus, p);
        if (!r.finished) {
            return r;
        }
        if (r.value != card_result::done) {
            // Some entries may have reached the card and others not, so the cache can no longer
            // stand for it. Clearing the valid word makes the next operation that needs the
            // directory load it again.
            invalidate();
            return fail(card_error::busy);
        }
        return std::nullopt;
    }
};

// The common start: false (with the answer in `out`) when the port is busy.
bool common_start(const Call& c, std::uint32_t first_state, CardStep& out, bool quiet) {
    // A re-entered routine passes straight through. Testing the port again would refuse it because
    // of its own outstanding frame request.
    if (c.op_state() != 0) {
        return true;
    }
    if (card_port_busy(c.bus, c.p)) {
        if (quiet) {
            out = CardStep::done(0);
        } else {
            out = c.fail(card_error::busy);
        }
        return false;
    }
    c.set_state(first_state);
    return true;
}

// State 1 probes the card, 2 loads the directory and looks up the name, 3 writes back a created
// file. In mode, 0x8000 skips the probe, 0x200 creates, and the upper half is the block count, so
// 0x30200 creates a file of three blocks.
CardStep open(const Call& c, std::uint32_t name_address, std::uint32_t mode) {
    CardStep out;
    if (!common_start(c, (mode & 0x8000) != 0 ? 2 : 1, out, false)) {
        return out;
    }
    if (c.op_state() == 1) {
        if (const auto r = c.probe(false)) {
            return *r;
        }
        c.set_state(2);
    }
    if (c.op_state() == 2) {
        if (const auto r = c.load_directory()) {
            return *r;
        }
        const CardFind existing = c.find(name_address, kFirst);
        if ((mode & 0x200) == 0) {
            if (!existing.found) {
                return c.fail(card_error::no_such_file);
            }
            set(c.bus, c.f + fcb::size, word(c.bus, entry(c.p, existing.value) + 4));
            set(c.bus, c.f + fcb::first_sector, existing.value);
            set(c.bus, c.f + fcb::position, 0);
            return c.finish(0);
        }
        const std::uint32_t n = mode >> 16;
        // The count is checked before the name, so mode 0x200 gives n = 0 and error 22 even when
        // the file exists.
        if (n < 1 || n > 15) {
            return c.fail(card_error::invalid);
        }
        if (existing.found) {
            return c.fail(card_error::exists);
        }
        const auto slots = card_free_blocks(c.bus, c.p, n);
        if (slots.size() < n) {
            return c.fail(card_error::no_space);
        }
        std::uint32_t mask = 0;
        // Builds the chain. Slots 1, 3 and 4 get the first, middle and last states and the links
        // 3, 4 and 0xFFFF, and mask ends as 0x1A. A one-block file is marked first, not last, but
        // still gets the 0xFFFF link.
        for (std::size_t i = 0; i < slots.size(); ++i) {
            const std::uint32_t s = slots[i];
            card_free_entry(c.bus, c.p, s);
            const bool first = i == 0;
            const bool last = i + 1 == slots.size();
            set(c.bus, entry(c.p, s), first ? kFirst : last ? kLast : kMiddle);
            set_link(c.bus, c.p, s, last ? 0xFFFF : static_cast<std::uint16_t>(slots[i + 1]));
            mask |= 1u << s;
        }
        set(c.bus, entry(c.p, slots[0]) + 4, n * 8192);
        card_store_name(c.bus, c.p, slots[0], read_guest_cstring(c.bus, name_address, kNameLimit));
        set(c.bus, dirty_mask, mask);
        set(c.bus, last_slot, slots[0]);
        set(c.bus, card_op::frames, slots[0]);
        // From here on a re-entry skips the block above, which would otherwise find the name it
        // has just stored and fail with 17.
        c.set_state(3);
    }
    if (c.op_state() == 3) {
        if (const auto r = c.write_back()) {
            return *r;
        }
        // The slot list is gone when the write-back finishes in a later call, so the first slot
        // comes back from card_op::frames. It must be read before finish clears that word.
        const std::uint32_t first = word(c.bus, card_op::frames);
        set(c.bus, c.f + fcb::size, word(c.bus, entry(c.p, first) + 4));
        set(c.bus, c.f + fcb::first_sector, first);
        set(c.bus, c.f + fcb::position, 0);
        return c.finish(0);
    }
    return c.fail(card_error::busy);
}

// Moves whole 128-byte frames and returns the byte count. The position in the control block keeps
// its starting value until the end, so position + 128 * d finds the next frame after a re-entry,
// and a failed transfer leaves the position unmoved.
CardStep transfer(const Call& c, std::uint32_t guest_buffer, std::uint32_t length, bool write) {
    if (c.op_state() == 0) {
        CardStep out;
        if (!common_start(c, 1, out, false)) {
            return out;
        }
        c.set_state(0);  // the checks below come first
        const std::uint32_t position = word(c.bus, c.f + fcb::position);
        const std::uint32_t size = word(c.bus, c.f + fcb::size);
        // Requiring position < size keeps size - position from wrapping below. An invalid
        // directory decides the error code, 16, even when the position is bad too.
        if ((position & 127) != 0 || position >= size || !c.directory_valid()) {
            return c.fail(c.directory_valid() ? card_error::invalid : card_error::busy);
        }
        const std::uint32_t n = std::min(size - position, length) >> 7;
        if (n == 0) {
            return c.fail(card_error::invalid);
        }
        c.set_state(1);
        set(c.bus, card_op::frames, n);
        set(c.bus, card_op::frames_done, 0);
        if ((word(c.bus, c.f + fcb::status) & 0x8000) != 0) {
            card_async_start(c.bus, c.p, c.f, n, guest_buffer, write);
            return CardStep::done(128 * n);
        }
    }
    const std::uint32_t position = word(c.bus, c.f + fcb::position);
    const std::uint32_t n = word(c.bus, card_op::frames);
    // Each pass submits a frame (and returns) or collects one and goes on,
    // so one call makes at most two passes.
    for (;;) {
        const std::uint32_t d = word(c.bus, card_op::frames_done);
        if (d == n) {
            set(c.bus, c.f + fcb::position, position + 128 * n);
            return c.finish(128 * n);
        }
        // The blocks of a file need not be adjacent, so the frame is looked up through the
        // directory every time. Offset 0 of a file in slot 2 is frame 64 * 3 = 192.
        const CardFind at = card_file_frame(c.bus, c.p, word(c.bus, c.f + fcb::first_sector), position + 128 * d);
        if (!at.found) {
            return c.fail(card_error::invalid);
        }
        const CardStep r = card_frame_op(c.bus, c.unit, at.value, guest_buffer + 128 * d, write);
        if (!r.finished) {
            return r;
        }
        if (r.value != card_result::done) {
            return c.fail(card_error::busy);
        }
        set(c.bus, card_op::frames_done, d + 1);
    }
}

// Erase (undelete false) and undelete.
CardStep erase(const Call& c, std::uint32_t name_address, bool undelete) {
    CardStep out;
    if (!common_start(c, 1, out, false)) {
        return out;
    }
    if (c.op_state() == 1) {
        if (const auto r = c.load_directory()) {
            return *r;
        }
        const CardFind found = c.find(name_address, undelete ? kDeletedFirst : kFirst);
        if (!found.found) {
            return c.fail(card_error::no_such_file);
        }
        const auto chain = card_block_chain(c.bus, c.p, found.value);
        // The whole chain is checked before the first change. A block that another file has taken
        // has a live state such as 0x51, below kDeletedFirst, and ends the call with 17 while the
        // cache is still intact.
        if (undelete) {
            for (const std::uint32_t s : chain) {
                const std::uint32_t state = word(c.bus, entry(c.p, s));
                if (state < kDeletedFirst || state > 0xA3) {
                    return c.fail(card_error::exists);
                }
            }
        }
        std::uint32_t mask = 0;
        // Erasing turns 0x51, 0x52 and 0x53 into 0xA1, 0xA2 and 0xA3, and undeleting turns them
        // back. Names, sizes and links are not touched, which is what makes undelete possible.
        for (const std::uint32_t s : chain) {
            const std::uint32_t state = word(c.bus, entry(c.p, s));
            set(c.bus, entry(c.p, s), undelete ? state - 0x50 : state + 0x50);
            mask |= 1u << s;
        }
        set(c.bus, dirty_mask, mask);
        set(c.bus, last_slot, found.value);
        c.set_state(2);
    }
    if (const auto r = c.write_back()) {
        return *r;
    }
    return c.finish(0);
}

// Changes just the entry of the file's first block, so one bit in dirty_mask is enough. Renaming a
// file to its own name fails with 17, since the search for the new name finds the file itself.
CardStep rename(const Call& c, std::uint32_t old_name, std::uint32_t new_name) {
    CardStep out;
    if (!common_start(c, 1, out, false)) {
        return out;
    }
    if (c.op_state() == 1) {
        if (const auto r = c.load_directory()) {
            return *r;
        }
        const CardFind found = c.find(old_name, kFirst);
        if (!found.found) {
            return c.fail(card_error::no_such_file);
        }
        if (c.find(new_name, kFirst).found) {
            return c.fail(card_error::exists);
        }
        card_store_name(c.bus, c.p, found.value, read_guest_cstring(c.bus, new_name, kNameLimit));
        set(c.bus, dirty_mask, 1u << found.value);
        c.set_state(2);
    }
    if (const auto r = c.write_back()) {
        return *r;
    }
    return c.finish(0);
}

// State 1 merely marks the operation as begun; card_format_step is called again on each entry
// until it finishes.
CardStep format(const Call& c) {
    CardStep out;
    if (!common_start(c, 1, out, false)) {
        return out;
    }
    const CardStep r = card_format_step(c.bus, c.p);
    if (!r.finished) {
        return r;
    }
    if (r.value != card_result::done) {
        return c.fail(card_error::busy);
    }
    return c.finish(0);
}

// Fills the 40-byte entry record at `record` from the first match at or
// after slot `from`; the record's address, or 0.
std::uint32_t fill_entry(Bus& bus, std::uint32_t p, std::uint32_t from, std::uint32_t record) {
    const auto pattern = read_guest_cstring(bus, card_op::pattern, kNameLimit);
    const std::uint32_t state = word(bus, card_op::find_mode) != 0 ? kDeletedFirst : kFirst;
    const CardFind found = card_find_entry(bus, p, from, state, pattern, true);
    // Without a match list_slot becomes 15, past the last slot, so a further nextfile also returns
    // 0. A match stores s + 1, and the next search starts behind it.
    if (!found.found) {
        set(bus, card_op::list_slot, 15);
        return 0;
    }
    const std::uint32_t s = found.value;
    const auto name = card_entry_name(bus, p, s);
    // After the name, offset 20 gets 0x50 for a live file or 0xA0 for a deleted one, and offset 32
    // the first frame of its block: slot 6 gives 64 * 7 = 448.
    for (std::uint32_t i = 0; i < 20; ++i) {
        poke_byte(bus, record + i, name[i]);
    }
    set(bus, record + 20, word(bus, entry(p, s)) == kFirst ? 0x50 : 0xA0);
    set(bus, record + 24, word(bus, entry(p, s) + 4));
    set(bus, record + 28, 0);
    set(bus, record + 32, 64 * (s + 1));
    set(bus, record + 36, 0);
    set(bus, card_op::list_slot, s + 1);
    return record;
}

CardStep firstfile(const Call& c, std::uint32_t pattern, std::uint32_t record) {
    if (c.op_state() == 0) {
        CardStep out;
        if (!common_start(c, 1, out, true)) {
            return out;
        }
        // Copies 20 bytes whatever the length of the string, with 0 for an unreadable byte; the
        // NUL behind them bounds later reads. The copy lets nextfile go on without a pattern
        // argument.
        for (std::uint32_t i = 0; i < 20; ++i) {
            poke_byte(c.bus, card_op::pattern + i, peek_byte(c.bus, pattern + i).value_or(0));
        }
        poke_byte(c.bus, card_op::pattern + 20, 0);
    }
    if (c.op_state() == 1) {
        if (const auto r = c.probe(true)) {
            return *r;
        }
        c.set_state(2);
    }
    // Spelled out rather than left to load_directory, whose failure would store error 16 and
    // return kFail; a listing answers 0 instead.
    if (!c.directory_valid()) {
        const CardStep r = card_load_step(c.bus, c.p, false);
        if (!r.finished) {
            return r;
        }
        if (r.value != card_result::done) {
            return c.finish(0);
        }
    }
    return c.finish(fill_entry(c.bus, c.p, 0, record));
}

// Works from the cache alone, with no card access and no change to card_op::state, so it finishes
// in one call.
CardStep nextfile(const Call& c, std::uint32_t record) {
    if (!c.directory_valid()) {
        return CardStep::done(0);
    }
    return CardStep::done(fill_entry(c.bus, c.p, word(c.bus, card_op::list_slot), record));
}

}  // namespace

void card_reset_operation(Bus& bus) {
    // Clears five words, 0x3BA8 to 0x3BB8. find_mode and list_slot lie beyond them and survive,
    // which nextfile depends on after firstfile has finished.
    for (std::uint32_t a = card_op::state; a <= dirty_mask; a += 4) {
        set(bus, a, 0);
    }
    set(bus, last_slot, 255);
}

bool card_port_busy(const Bus& bus, std::uint32_t p) {
    p &= 1;
    return word(bus, card_async::pending + 4 * p) != 0 || word(bus, card_word::pending + 4 * p) != 0 ||
           card_async_transfer_running(bus);
}

CardStep dev_card_call(Bus& bus, std::uint8_t kernel_fn, const std::array<std::uint32_t, 32>& r) {
    const std::uint32_t f = r[4];
    const std::uint32_t unit = peek_word(bus, f + fcb::unit);
    // Bit 4 of the unit word picks the port: unit 0x10 is port 1.
    const Call c{bus, f, unit, (unit >> 4) & 1};
    switch (kernel_fn) {
        case 0x21: return open(c, r[5], r[6]);
        case 0x22: return transfer(c, r[5], r[6], false);
        case 0x23: return transfer(c, r[5], r[6], true);
        case 0x24: return CardStep::done(0);
        case 0x25: return erase(c, r[5], false);
        case 0x26: return firstfile(c, r[5], r[6]);
        case 0x27: return nextfile(c, r[5]);
        case 0x2A: return format(c);
        // The new name is taken from a3; a2 is ignored.
        case 0x2B: return rename(c, r[5], r[7]);
        case 0x2C: return erase(c, r[5], true);
        default: return CardStep::done(kFail);
    }
}

}  // namespace corvane
