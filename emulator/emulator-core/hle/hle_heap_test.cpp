#include "emulator-core/hle/hle_heap.hpp"

#include <gtest/gtest.h>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/bus/peek_poke.hpp"

namespace corvane {
namespace {

constexpr std::uint32_t A = 0x80100000;

std::uint32_t header(const Bus& bus, std::uint32_t payload) { return peek_word(bus, payload - 4); }

TEST(HleHeap, InitRoundsAndRejectsSmallHeaps) {
    Bus bus = new_bus();
    heap_init(bus, HeapIndex::User, A, 0x1000);
    EXPECT_EQ(peek_word(bus, 0xA00), A);
    EXPECT_EQ(peek_word(bus, 0xA04), A + 0x1000);
    EXPECT_EQ(peek_word(bus, A), 0xFFDu);
    heap_init(bus, HeapIndex::User, A + 1, 8);  // start A+4, end A+8: too small
    EXPECT_EQ(peek_word(bus, 0xA00), 0u);
    EXPECT_EQ(peek_word(bus, 0xA04), 0u);
    EXPECT_EQ(heap_alloc(bus, HeapIndex::User, 4), 0u);
    heap_init(bus, HeapIndex::Kernel, A, 0x100);
    EXPECT_EQ(peek_word(bus, 0xA08), A);
}

TEST(HleHeap, AllocationSizesSplitsAndWholeBlocks) {
    struct Case {
        std::uint32_t request;
        std::uint32_t header;        // of the allocated block
        std::uint32_t next_header;   // the word after it, 0 when none
    };
    const Case cases[] = {
        {0, 4, 0xFF5},       // below 5 bytes: 4
        {3, 4, 0xFF5},
        {5, 8, 0xFF1},
        {0xFF0, 0xFF0, 9},   // remainder 0xC splits off a free block of 8
        {0xFF8, 0xFFC, 0},   // remainder 4 < 8: the whole block
        {0xFFC, 0xFFC, 0},
    };
    for (const Case& c : cases) {
        Bus bus = new_bus();
        heap_init(bus, HeapIndex::User, A, 0x1000);
        const std::uint32_t p = heap_alloc(bus, HeapIndex::User, c.request);
        ASSERT_EQ(p, A + 4) << c.request;
        EXPECT_EQ(header(bus, p), c.header) << c.request;
        if (c.next_header != 0) {
            EXPECT_EQ(peek_word(bus, p + c.header), c.next_header) << c.request;
        }
    }
    Bus bus = new_bus();
    heap_init(bus, HeapIndex::User, A, 0x1000);
    EXPECT_EQ(heap_alloc(bus, HeapIndex::User, 0x1000), 0u);  // larger than the heap
    EXPECT_EQ(heap_alloc(bus, HeapIndex::User, 0xFFD), 0u);   // rounds past the block
}

TEST(HleHeap, FreeBlocksMergeOnlyWhenAnAllocationWalksThem) {
    Bus bus = new_bus();
    heap_init(bus, HeapIndex::User, A, 0x1000);
    const std::uint32_t p1 = heap_alloc(bus, HeapIndex::User, 16);
    const std::uint32_t p2 = heap_alloc(bus, HeapIndex::User, 16);
    const std::uint32_t p3 = heap_alloc(bus, HeapIndex::User, 16);
    const std::uint32_t p4 = heap_alloc(bus, HeapIndex::User, 16);
    heap_free(bus, p1);
    heap_free(bus, p2);
    heap_free(bus, p4);
    EXPECT_EQ(header(bus, p1), 17u);
    EXPECT_EQ(header(bus, p2), 17u);
    // 36 bytes do not fit in p1 alone but in p1 merged with p2.
    EXPECT_EQ(heap_alloc(bus, HeapIndex::User, 36), p1);
    EXPECT_EQ(header(bus, p1), 36u);
    EXPECT_EQ(header(bus, p4), 17u);  // past the block that fitted: unchanged
    (void)p3;
    // A request that fits the first free block leaves the following free
    // block separate.
    heap_free(bus, p1);
    EXPECT_EQ(heap_alloc(bus, HeapIndex::User, 8), p1);
    EXPECT_EQ(header(bus, p1), 8u);
    EXPECT_EQ(peek_word(bus, p1 + 8), (36u - 8 - 4) | 1);
    EXPECT_EQ(header(bus, p4), 17u);
}

TEST(HleHeap, FreeCallocRealloc) {
    Bus bus = new_bus();
    heap_init(bus, HeapIndex::User, A, 0x1000);
    heap_free(bus, 0);  // nothing
    EXPECT_EQ(peek_word(bus, A), 0xFFDu);
    // A pointer into the middle of a block marks whatever word precedes it.
    poke_word(bus, A + 0x100, 0x40);
    heap_free(bus, A + 0x104);
    EXPECT_EQ(peek_word(bus, A + 0x100), 0x41u);

    const std::uint32_t p = heap_alloc(bus, HeapIndex::User, 8);
    poke_word(bus, p, 0x11111111);
    poke_word(bus, p + 4, 0x22222222);
    const std::uint32_t q = heap_realloc(bus, p, 12);
    ASSERT_NE(q, 0u);
    EXPECT_EQ(peek_word(bus, q), 0x11111111u);
    EXPECT_EQ(peek_word(bus, q + 4), 0x22222222u);
    EXPECT_EQ(header(bus, p) & 1, 1u);  // the old block is freed
    EXPECT_EQ(heap_realloc(bus, q, 0), 0u);
    EXPECT_EQ(header(bus, q) & 1, 1u);
    EXPECT_EQ(heap_realloc(bus, 0, 4), A + 4);
    EXPECT_EQ(heap_realloc(bus, A + 4, 0x2000), 0u);  // no room: p stays allocated
    EXPECT_EQ(header(bus, A + 4) & 1, 0u);

    for (std::uint32_t i = 0; i < 64; ++i) {
        poke_byte(bus, A + 0x200 + i, 0xEE);
    }
    heap_init(bus, HeapIndex::User, A + 0x1FC, 0x100);
    const std::uint32_t c = heap_calloc(bus, 4, 8);
    ASSERT_EQ(c, A + 0x200);
    for (std::uint32_t i = 0; i < 32; ++i) {
        EXPECT_EQ(peek_byte(bus, c + i), std::uint8_t{0});
    }
    EXPECT_EQ(peek_byte(bus, c + 36), std::uint8_t{0xEE});
}

}  // namespace
}  // namespace corvane
