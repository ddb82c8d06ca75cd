/*
 * Runs a first-fit heap whose bookkeeping lives in guest memory. A two-word descriptor holds the
 * heap's start and end, and between them blocks lie end to end, each a 4-byte header followed by
 * its payload. The header is the payload size with bit 0 set while the block is free. Freeing only
 * sets that bit; heap_alloc joins free neighbours later, as it walks.
 */
#include "emulator-core/hle/hle_heap.hpp"

#include <algorithm>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/bus/peek_poke.hpp"

namespace corvane {

void heap_init(Bus& bus, HeapIndex heap, std::uint32_t address, std::uint32_t size) {
    const std::uint32_t d = heap_descriptor(heap);
    const std::uint32_t start = (address + 3) & ~3u;
    const std::uint32_t end = (address + size) & ~3u;
    // A region without room for a header and some payload gets a zero descriptor, and heap_alloc
    // then returns 0.
    if (end < start || end <= start + 4) {
        poke_word(bus, d, 0);
        poke_word(bus, d + 4, 0);
        return;
    }
    poke_word(bus, d, start);
    poke_word(bus, d + 4, end);
    // One free block spans the region: address 0x1001 with size 0x20 gives start 0x1004, end
    // 0x1020 and header 0x19.
    poke_word(bus, start, (end - start - 4) | 1);
}

std::uint32_t heap_alloc(Bus& bus, HeapIndex heap, std::uint32_t size) {
    const std::uint32_t d = heap_descriptor(heap);
    const std::uint32_t start = peek_word(bus, d);
    const std::uint32_t end = peek_word(bus, d + 4);
    if (start == 0 || end <= start || size > end - start) {
        return 0;
    }
    const std::uint32_t request = size < 5 ? 4 : size;
    const std::uint32_t want = (request + 3) & ~3u;
    if (start + 4 > end) {
        return 0;
    }
    // Each step moves forward by at least 4 bytes, so the walk ends.
    std::uint64_t h = start;
    while (h + 4 <= end) {
        const auto at = static_cast<std::uint32_t>(h);
        std::uint32_t header = peek_word(bus, at);
        std::uint64_t z = header & ~1u;
        if ((header & 1) == 0) {
            h += 4 + z;
            continue;
        }
        std::uint64_t next = h + 4 + z;
        while (next + 4 <= end) {
            const std::uint32_t nh = peek_word(bus, static_cast<std::uint32_t>(next));
            if ((nh & 1) == 0) {
                break;
            }
            z += 4 + (nh & ~1u);
            next = h + 4 + z;
        }
        z = std::min<std::uint64_t>(z, end - 4 - h);
        if (z >= want) {
            const std::uint64_t r = z - want;
            // A split needs 4 bytes for the new header and at least 4 of payload. From z = 24, a
            // want of 16 leaves a free block of 4, while a want of 20 hands out all 24.
            if (r < 8) {
                poke_word(bus, at, static_cast<std::uint32_t>(z));
            } else {
                poke_word(bus, at, want);
                poke_word(bus, static_cast<std::uint32_t>(h + 4 + want), static_cast<std::uint32_t>(r - 4) | 1);
            }
            return at + 4;
        }
        // Stores the merged size even though it is too small, so later walks cross these blocks in
        // one step.
        poke_word(bus, at, static_cast<std::uint32_t>(z) | 1);
        h += 4 + z;
    }
    return 0;
}

void heap_free(Bus& bus, std::uint32_t payload) {
    if (payload == 0) {
        return;
    }
    // Guest words are little-endian, so the header's first byte holds the free bit.
    const std::uint8_t low = peek_byte(bus, payload - 4).value_or(0);
    poke_byte(bus, payload - 4, static_cast<std::uint8_t>(low | 1));
}

std::uint32_t heap_calloc(Bus& bus, std::uint32_t count, std::uint32_t size) {
    const std::uint32_t total = count * size;
    const std::uint32_t p = heap_alloc(bus, HeapIndex::User, total);
    if (p != 0 && p < p + total) {
        for (std::uint32_t i = 0; i < total; ++i) {
            poke_byte(bus, p + i, 0);
        }
    }
    return p;
}

std::uint32_t heap_realloc(Bus& bus, std::uint32_t payload, std::uint32_t size) {
    if (payload == 0) {
        return heap_alloc(bus, HeapIndex::User, size);
    }
    if (size == 0) {
        heap_free(bus, payload);
        return 0;
    }
    const std::uint32_t q = heap_alloc(bus, HeapIndex::User, size);
    // On failure the old block stays allocated and still belongs to the caller.
    if (q == 0) {
        return 0;
    }
    const std::uint32_t n = std::min<std::uint32_t>(size, 0x200000);
    for (std::uint32_t i = 0; i < n; ++i) {
        poke_byte(bus, q + i, peek_byte(bus, payload + i).value_or(0));
    }
    heap_free(bus, payload);
    return q;
}

}  // namespace corvane
