/*
 * Keeps a copy of a card's directory and broken-frame list in guest RAM, and loads, formats and
 * writes it back through the sector driver without blocking. The step functions hold their
 * progress in guest words, so a caller repeats a step with the same arguments until it reports
 * finished; card_frame_op turns one driver request into such a step. The lookups by name, chain
 * and file offset read only this copy, so they depend on a completed load. Changed entries stay in
 * the copy until card_writeback_step writes the slots marked in dirty_mask.
 */
#include "emulator-core/hle/hle_card_fs.hpp"

#include <algorithm>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/bus/peek_poke.hpp"
#include "emulator-core/hle/hle_card_driver.hpp"
#include "emulator-core/hle/hle_guest.hpp"

namespace corvane {

namespace {

using namespace hle_guest;

using namespace card_fs;

// An address that cannot be read counts as 0, so the readers built on this have no failure path of
// their own.
std::uint8_t byte_at(const Bus& bus, std::uint32_t a) { return peek_byte(bus, a).value_or(0); }

std::uint16_t half_at(const Bus& bus, std::uint32_t a) {
    return static_cast<std::uint16_t>(byte_at(bus, a) | (byte_at(bus, a + 1) << 8));
}

void set_half(Bus& bus, std::uint32_t a, std::uint16_t v) {
    poke_byte(bus, a, static_cast<std::uint8_t>(v));
    poke_byte(bus, a + 1, static_cast<std::uint8_t>(v >> 8));
}

// The link is the number of the next slot, counted from 0. The end of a chain is stored as 0xFFFF,
// and callers take any value from 15 up as the end.
std::uint32_t next_link(const Bus& bus, std::uint32_t p, std::uint32_t slot) {
    return half_at(bus, entry(p, slot) + 8);
}

void zero_bytes(Bus& bus, std::uint32_t at, std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; ++i) {
        poke_byte(bus, at + i, 0);
    }
}

// XOR of bytes 0 to 126; byte 127 is left out because it holds the result. A frame with only 'M'
// and 'C' gives 0x4D ^ 0x43 = 0x0E.
std::uint8_t guest_checksum(const Bus& bus, std::uint32_t at) {
    std::uint8_t x = 0;
    for (std::uint32_t i = 0; i < 127; ++i) {
        x ^= byte_at(bus, at + i);
    }
    return x;
}

// Must come after the last change to the frame, or sealed() will refuse it when it is read back.
void seal(Bus& bus, std::uint32_t at) { poke_byte(bus, at + 127, guest_checksum(bus, at)); }
bool sealed(const Bus& bus, std::uint32_t at) { return byte_at(bus, at + 127) == guest_checksum(bus, at); }

// The whole first word is compared, so stray bits in its upper bytes make a directory frame
// invalid too.
bool directory_state(std::uint32_t s) { return (s >= kFirst && s <= kLast) || (s >= kFree && s <= 0xA3); }

// Ends a load with `code`: the cache is cleared and the load starts over.
CardStep end_load(Bus& bus, std::uint32_t p, std::uint32_t code) {
    // Clearing also drops the valid word, so a failed load leaves no half-filled directory in use,
    // and the next call begins again at frame 0.
    card_clear_cache(bus, p);
    set(bus, load_state + 4 * p, 0);
    set(bus, load_frame + 4 * p, 0);
    return CardStep::done(code);
}

}  // namespace

std::uint8_t card_frame_checksum(std::span<const std::uint8_t> frame) {
    std::uint8_t x = 0;
    for (std::size_t i = 0; i < std::min<std::size_t>(frame.size(), 127); ++i) {
        x ^= frame[i];
    }
    return x;
}

// The first call issues the request, later calls only ask whether it is over, and the call that
// finds it over returns the driver's result code. While a request is out, the frame and buffer
// arguments are not looked at, so the caller must keep them the same.
CardStep card_frame_op(Bus& bus, std::uint32_t device_word, std::uint32_t frame, std::uint32_t guest_buffer,
                       bool write) {
    // Bit 4 of the device word becomes the byte offset of the port's words: 0x00 gives 0 and 0x10
    // gives 4.
    const std::uint32_t s = (device_word >> 2) & 4;
    if (word(bus, issued + s) != 0) {
        if (word(bus, card_word::pending + s) != 0) {
            return CardStep::pending();
        }
        set(bus, issued + s, 0);
        return CardStep::done(word(bus, card_word::result + s));
    }
    // A refusal, for a frame above 1024 or a port that already holds a request, finishes at once.
    // The issued word stays 0, so the next call tries again.
    if (!card_request(bus, device_word, frame, guest_buffer, write ? kCardWrite : kCardRead)) {
        return CardStep::done(card_result::protocol_error);
    }
    set(bus, issued + s, 1);
    return CardStep::pending();
}

// State 0 reads frame 0, state 1 writes frame 63 as a test, state 2 reads directory frames 1 to
// 15, state 3 reads the broken-frame list in frames 16 to 35, and state 4 formats. The valid word
// is set by this function only after frame 35.
CardStep card_load_step(Bus& bus, std::uint32_t p, bool write_test) {
    p &= 1;
    const std::uint32_t dw = p << 4;
    const std::uint32_t b = card_fs::buffer(p);
    // Each pass either waits on the card or moves to the next state or
    // frame; 37 frames and a format bound the passes of one call.
    for (int pass = 0; pass < 256; ++pass) {
        const std::uint32_t state = word(bus, load_state + 4 * p);
        const std::uint32_t c = word(bus, load_frame + 4 * p);
        if (state == 0 || state == 1) {
            // Set only when a request is about to go out, because the driver clears it when a
            // transfer ends. From state 2 on it is not set, so a card that reports itself as new
            // there ends the load with new_card.
            if (word(bus, issued + 4 * p) == 0) {
                set(bus, card_word::new_card_allowed, 1);
            }
            // In state 1 the buffer still holds frame 0 from the read before, so the write test
            // puts a copy of that frame into frame 63.
            const CardStep r = card_frame_op(bus, dw, state == 0 ? 0 : 63, b, state == 1);
            if (!r.finished) {
                return r;
            }
            if (r.value != card_result::done) {
                return end_load(bus, p, r.value);
            }
            if (state == 1) {
                set(bus, load_frame + 4 * p, 1);
                set(bus, load_state + 4 * p, 2);
            } else if (byte_at(bus, b) == 'M' && byte_at(bus, b + 1) == 'C') {
                if (write_test) {
                    set(bus, load_state + 4 * p, 1);
                } else {
                    set(bus, load_frame + 4 * p, 1);
                    set(bus, load_state + 4 * p, 2);
                }
            } else if (c == 0 && word(bus, auto_format) != 0) {
                set(bus, load_frame + 4 * p, 1);
                set(bus, load_state + 4 * p, 4);
            } else {
                // Reached when formatting is off, or when 'MC' is still missing after a format.
                // The format branch leaves load_frame at 1, so the test for 0 stops a second
                // format and an endless loop.
                return end_load(bus, p, card_result::new_card);
            }
        } else if (state == 2 || state == 3) {
            const CardStep r = card_frame_op(bus, dw, c, b, false);
            if (!r.finished) {
                return r;
            }
            if (r.value != card_result::done) {
                return end_load(bus, p, r.value);
            }
            if (state == 2) {
                if (!directory_state(word(bus, b)) || !sealed(bus, b)) {
                    return end_load(bus, p, card_result::protocol_error);
                }
                // Frame 1 fills slot 0 and frame 15 fills slot 14. The modulo keeps the index
                // inside the table even if the guest has changed the count. Only the first 32
                // bytes are kept, since the rest of the frame is not used here.
                const std::uint32_t e = entry(p, (c - 1) % 15);
                for (std::uint32_t i = 0; i < 32; ++i) {
                    poke_byte(bus, e + i, byte_at(bus, b + i));
                }
                if (c >= 15) {
                    set(bus, load_frame + 4 * p, 16);
                    set(bus, load_state + 4 * p, 3);
                } else {
                    set(bus, load_frame + 4 * p, c + 1);
                }
            } else {
                if (!sealed(bus, b)) {
                    return end_load(bus, p, card_result::protocol_error);
                }
                set(bus, broken + 80 * p + 4 * ((c - 16) % 20), word(bus, b));
                // Frames 16 to 35 fill list places 0 to 19, so the load is complete after frame
                // 35.
                if (c >= 35) {
                    set(bus, valid + 4 * p, 1);
                    set(bus, load_state + 4 * p, 0);
                    set(bus, load_frame + 4 * p, 0);
                    return CardStep::done(card_result::done);
                }
                set(bus, load_frame + 4 * p, c + 1);
            }
        } else {
            // After a successful format the load goes back to state 0 and reads everything from
            // the card again.
            const CardStep r = card_format_step(bus, p);
            if (!r.finished) {
                return r;
            }
            if (r.value != card_result::done) {
                return end_load(bus, p, r.value);
            }
            set(bus, load_state + 4 * p, 0);
        }
    }
    return CardStep::pending();
}

// Writes 37 frames, one per count value, and keeps the count in guest RAM between calls. Any
// failure sets it back to 0, so a later format starts from the first frame.
CardStep card_format_step(Bus& bus, std::uint32_t p) {
    p &= 1;
    const std::uint32_t b = card_fs::buffer(p);
    for (int pass = 0; pass < 64; ++pass) {
        std::uint32_t f = word(bus, format_count + 4 * p);
        if (f > 37) {  // not a count this step left: start over
            f = 0;
        }
        if (f == 37) {
            set(bus, format_count + 4 * p, 0);
            // The copy is built directly to match what was written. Clearing must come first,
            // because it also resets the valid word that is set at the end.
            card_clear_cache(bus, p);
            for (std::uint32_t s = 0; s < 15; ++s) {
                card_free_entry(bus, p, s);
            }
            set(bus, valid + 4 * p, 1);
            return CardStep::done(card_result::done);
        }
        // Counts 0 to 19 give frames 16 to 35, 20 to 34 give 1 to 15, 35 gives 63 and 36 gives 0.
        // Frame 0 with its 'MC' comes last, so a blank card whose format breaks off is not taken
        // for a formatted one.
        const std::uint32_t frame = f < 20 ? 16 + f : f < 35 ? f - 19 : f == 35 ? 63 : 0;
        // The frame is built anew on each call, also while its write is still pending; the count
        // has not moved, so the bytes come out the same.
        zero_bytes(bus, b, 128);
        if (frame == 0 || frame == 63) {
            poke_byte(bus, b, 'M');
            poke_byte(bus, b + 1, 'C');
        } else if (frame <= 15) {
            poke_byte(bus, b, kFree);
            set_half(bus, b + 8, 0xFFFF);
        } else {
            set(bus, b, 0xFFFFFFFF);
        }
        seal(bus, b);
        const CardStep r = card_frame_op(bus, p << 4, frame, b, true);
        if (!r.finished) {
            return r;
        }
        if (r.value != card_result::done) {
            set(bus, format_count + 4 * p, 0);
            card_clear_cache(bus, p);
            return r;
        }
        set(bus, format_count + 4 * p, f + 1);
    }
    return CardStep::pending();
}

// Writes one marked slot after another, lowest first, but holds last_slot back until the others
// are done: mask 0x0B with last_slot 0 writes slots 1, 3 and then 0. Both words are shared by the
// two ports, so a write-back must finish on one port before the other starts.
CardStep card_writeback_step(Bus& bus, std::uint32_t p) {
    p &= 1;
    const std::uint32_t b = card_fs::buffer(p);
    for (int pass = 0; pass < 32; ++pass) {
        const std::uint32_t mask = word(bus, dirty_mask);
        const std::uint32_t last = word(bus, last_slot);
        std::uint32_t e = 15;
        for (std::uint32_t s = 0; s < 15; ++s) {
            if ((mask >> s & 1) != 0 && s != last) {
                e = s;
                break;
            }
        }
        // A last_slot of 255 means that no slot is held back; the comparison with 15 also keeps
        // the shift within range.
        if (e == 15 && last < 15 && (mask >> last & 1) != 0) {
            e = last;
        }
        if (e == 15) {
            set(bus, last_slot, 255);
            return CardStep::done(card_result::done);
        }
        zero_bytes(bus, b, 128);
        for (std::uint32_t i = 0; i < 32; ++i) {
            poke_byte(bus, b + i, byte_at(bus, entry(p, e) + i));
        }
        seal(bus, b);
        // Slot 0 lives in frame 1. Its mark is removed only after the write succeeds, so a pending
        // call picks the same slot again.
        const CardStep r = card_frame_op(bus, p << 4, e + 1, b, true);
        if (!r.finished) {
            return r;
        }
        // One failure drops the marks of all remaining slots, so calling again does not resume the
        // write-back.
        if (r.value != card_result::done) {
            set(bus, dirty_mask, 0);
            return r;
        }
        set(bus, dirty_mask, mask & ~(1u << e));
    }
    return CardStep::pending();
}

// Follows one link per 8 KB of offset, then picks the 128-byte frame within the block. Slot 2
// linked to 4 with offset 0x2100 takes one step to slot 4 and gives 4 * 64 + 2 + 64 = 322; the
// extra 64 skips the block that holds the directory.
CardFind card_file_frame(const Bus& bus, std::uint32_t p, std::uint32_t slot, std::uint32_t offset) {
    p &= 1;
    if (slot >= 15) {
        return {};
    }
    for (std::uint32_t i = 0; i < offset >> 13; ++i) {
        const std::uint32_t link = next_link(bus, p, slot);
        if (link >= 15) {
            return {};
        }
        slot = link;
    }
    std::uint32_t frame = slot * 64 + ((offset >> 7) & 63) + 64;
    // A frame in place k of the broken list is replaced by frame 36 + k, so 322 in place 3 leads
    // to frame 39.
    for (std::uint32_t k = 0; k < 20; ++k) {
        if (word(bus, broken + 80 * p + 4 * k) == frame) {
            frame = 36 + k;
            break;
        }
    }
    return {true, frame};
}

// The first slot is in the result even when it is out of range. A link back to a slot already
// collected ends the walk, so a damaged chain gives at most 15 slots.
std::vector<std::uint32_t> card_block_chain(const Bus& bus, std::uint32_t p, std::uint32_t first) {
    std::vector<std::uint32_t> chain{first};
    if (first >= 15) {
        return chain;
    }
    for (;;) {
        const std::uint32_t link = next_link(bus, p & 1, chain.back());
        if (link >= 15 || std::find(chain.begin(), chain.end(), link) != chain.end()) {
            return chain;
        }
        chain.push_back(link);
    }
}

// May return fewer than wanted, so the caller has to compare the size. Nothing is reserved: the
// slots stay free until their entries are changed.
std::vector<std::uint32_t> card_free_blocks(const Bus& bus, std::uint32_t p, std::uint32_t wanted) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t s = 0; s < 15 && out.size() < wanted; ++s) {
        const std::uint32_t state = word(bus, entry(p & 1, s));
        if (state >= kFree && state <= 0xA3) {
            out.push_back(s);
        }
    }
    return out;
}

bool card_name_matches(std::span<const std::uint8_t> name, std::span<const std::uint8_t> pattern, bool star) {
    std::size_t n = 0;
    while (n < name.size() && n < 21 && name[n] != 0) {
        ++n;
    }
    if (pattern.empty()) {
        return n == 0;
    }
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const std::uint8_t c = pattern[i];
        if (star && c == '*') {
            return true;
        }
        if (i < n) {
            if (c != '?' && c != name[i]) {
                return false;
            }
        } else if (c == '?') {
            return true;
        } else if (c != 0) {
            return false;
        }
    }
    // Every pattern character fitted, but a name longer than the pattern is still no match.
    return n <= pattern.size();
}

// To continue a search, pass the slot found plus 1. A start above 14 comes back unchanged, while a
// search that runs out reports 15.
CardFind card_find_entry(const Bus& bus, std::uint32_t p, std::uint32_t from, std::uint32_t state,
                         std::span<const std::uint8_t> pattern, bool star) {
    if (from > 14) {
        return {false, from};
    }
    for (std::uint32_t s = from; s < 15; ++s) {
        if (word(bus, entry(p & 1, s)) != state) {
            continue;
        }
        const auto name = card_entry_name(bus, p, s);
        if (card_name_matches(name, pattern, star)) {
            return {true, s};
        }
    }
    return {false, 15};
}

std::array<std::uint8_t, 21> card_entry_name(const Bus& bus, std::uint32_t p, std::uint32_t slot) {
    std::array<std::uint8_t, 21> name{};
    for (std::uint32_t i = 0; i < 21; ++i) {
        name[i] = byte_at(bus, entry(p & 1, slot) + 0x0A + i);
    }
    return name;
}

// Keeps at most 20 characters and fills the rest with zeros, so nothing of a longer old name
// remains. The byte at 0x1E is always the terminator. The slot is not marked for write-back here.
void card_store_name(Bus& bus, std::uint32_t p, std::uint32_t slot, std::span<const std::uint8_t> name) {
    const std::uint32_t e = entry(p & 1, slot);
    for (std::uint32_t i = 0; i < 20; ++i) {
        poke_byte(bus, e + 0x0A + i, i < name.size() ? name[i] : 0);
    }
    poke_byte(bus, e + 0x1E, 0);
}

void card_clear_cache(Bus& bus, std::uint32_t p) {
    p &= 1;
    // 15 entries of 32 bytes lie one after another, 480 bytes per port.
    zero_bytes(bus, entry(p, 0), 480);
    for (std::uint32_t k = 0; k < 20; ++k) {
        set(bus, broken + 80 * p + 4 * k, 0xFFFFFFFF);
    }
    set(bus, valid + 4 * p, 0);
}

// Frees the slot only in guest RAM and does not follow its link, so the other blocks of a file
// need a call each.
void card_free_entry(Bus& bus, std::uint32_t p, std::uint32_t slot) {
    const std::uint32_t e = entry(p & 1, slot);
    zero_bytes(bus, e, 32);
    set(bus, e, kFree);
    set_half(bus, e + 8, 0xFFFF);
}

// Ends at the zero byte, at an unreadable address or at the limit, and the result does not tell
// which of them it was.
std::vector<std::uint8_t> read_guest_cstring(const Bus& bus, std::uint32_t address, std::uint32_t limit) {
    std::vector<std::uint8_t> out;
    for (std::uint32_t i = 0; i < limit; ++i) {
        const auto b = peek_byte(bus, address + i);
        if (!b || *b == 0) {
            break;
        }
        out.push_back(*b);
    }
    return out;
}

}  // namespace corvane
