#pragma once
// A machine with the kernel's memory and the card driver started, for the
// memory-card tests: `serve` plays the part of the pad interrupt (one poll
// start per call) and of the card interrupt (K(33h) through the chain
// element, K(34h) on the early path), advancing the clock between bytes.

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <functional>
#include <string_view>
#include <vector>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/common/types.hpp"
#include "emulator-core/bus/glue.hpp"
#include "emulator-core/bus/peek_poke.hpp"
#include "emulator-core/bus/timing.hpp"
#include "emulator-core/hle/hle_card_driver.hpp"
#include "emulator-core/hle/hle_card_fs.hpp"
#include "emulator-core/hle/hle_kernel.hpp"
#include "emulator-core/pad/memory_card.hpp"

namespace corvane::card_testing {

inline constexpr std::uint32_t kBuf = 0x80100000;

// An event the card driver queued for delivery, as the kernel's queue
// (count at 0x0C00, entries from 0x0C08) holds it.
struct Queued {
    std::uint32_t event_class;
    std::uint32_t spec;
    bool operator==(const Queued&) const = default;
};

inline std::vector<Queued> queued(const Bus& bus) {
    std::vector<Queued> out;
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(peek_word(bus, 0x0C00), 8); ++i) {
        out.push_back({peek_word(bus, 0x0C08 + 8 * i), peek_word(bus, 0x0C0C + 8 * i)});
    }
    return out;
}

struct CardMachine {
    Bus bus = new_bus();
    std::uint32_t polls = 0;
    // The sector of every write request the driver started, in order.
    std::vector<std::uint32_t> writes;

    CardMachine() {
        prepare_kernel_memory(bus, 4, 16, 0x801FFF00);
        bus.hle_booted = true;
        card_init(bus, 1);
        card_start(bus);
    }

    MemoryCard& card(std::uint32_t p) { return *bus.sio0.ports[p].card; }

    // Advances the clock as the processor would, with the serial port's
    // events serviced when due.
    void tick(std::uint32_t n = 64) {
        charge_cycles(bus, n);
        if (bus.cycle >= bus.scheduler.next_due) {
            run_due_events(bus, true);
        }
    }

    bool running() const { return peek_word(bus, card_word::running) != 0; }
    bool pending() const {
        return peek_word(bus, card_word::pending) != 0 || peek_word(bus, card_word::pending + 4) != 0;
    }

    // One poll start and, when it started a transfer, the interrupt service
    // until the transfer ends.
    void serve() {
        card_poll_start(bus);
        if (running()) {
            const std::uint32_t p = peek_word(bus, card_word::running) - 1;
            if (peek_word(bus, card_word::pending + 4 * p) == kCardWrite) {
                writes.push_back(peek_word(bus, card_word::sector + 4 * p));
            }
        }
        ++polls;
        // A transfer still running one frame's time later is left to the
        // next poll, which times it out (a port without a card).
        const Cycle until = bus.cycle + 565'000;
        while (running() && bus.cycle < until) {
            tick();
            const bool irq = (bus.irq.irq_status & bus.irq.irq_mask & 0x80) != 0;
            if (irq && peek_word(bus, card_word::early) != 0) {
                kernel_card_early_byte(bus);
            } else if (kernel_card_check(bus)) {
                for (int wait = 0; !kernel_card_irq(bus); ++wait) {
                    tick();
                    if (wait > 100000) {
                        ADD_FAILURE() << "the end byte never came";
                        return;
                    }
                }
            }
        }
    }

    // Calls `step` until it finishes, serving the driver in between; the
    // step's value.
    std::uint32_t run(const std::function<CardStep()>& step) {
        for (int guard = 0; guard < 4000; ++guard) {
            const CardStep r = step();
            if (r.finished) {
                return r.value;
            }
            serve();
        }
        ADD_FAILURE() << "the step never finished";
        return 0xDEADBEEF;
    }

    // Serves until no request is pending and no transfer runs.
    void drain() {
        for (int guard = 0; guard < 4000 && (pending() || running()); ++guard) {
            serve();
        }
    }
};

// A formatted, not fresh card image (its flag byte reads 0).
inline std::vector<std::uint8_t> formatted_image() { return format_memory_card().image; }

// Writes directory frame `slot` + 1 of `image` with its checksum.
inline void put_entry(std::vector<std::uint8_t>& image, std::uint32_t slot, std::uint32_t state, std::uint32_t size,
                      std::uint16_t link, std::string_view name) {
    std::uint8_t* f = image.data() + 128 * (slot + 1);
    std::fill_n(f, 128, 0);
    store_le32(f, state);
    store_le32(f + 4, size);
    store_le16(f + 8, link);
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 20), f + 0x0A);
    f[127] = card_frame_checksum({f, 127});
}

inline MemoryCard card_from(const std::vector<std::uint8_t>& image) { return memory_card_from_image(image); }

inline std::vector<std::uint8_t> frame_of(const MemoryCard& card, std::uint32_t frame) {
    const auto at = card.image.begin() + static_cast<std::ptrdiff_t>(frame * 128);
    return {at, at + 128};
}

inline std::vector<std::uint8_t> guest_bytes(const Bus& bus, std::uint32_t at, std::uint32_t n) {
    std::vector<std::uint8_t> v;
    for (std::uint32_t i = 0; i < n; ++i) {
        v.push_back(peek_byte(bus, at + i).value_or(0xEE));
    }
    return v;
}

}  // namespace corvane::card_testing
