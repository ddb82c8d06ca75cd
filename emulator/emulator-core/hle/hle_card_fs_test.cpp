// The memory-card file system: directory load, format and write-back over
// the port driver and the emulated card, and the cache-level routines.

#include "emulator-core/hle/hle_card_fs.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "emulator-core/hle/hle_card_test_support.hpp"

namespace corvane {
namespace {

using card_testing::CardMachine;
using card_testing::put_entry;
namespace cfs = card_fs;

// Builds the vector through a string_view, so a literal's closing NUL is not part of it:
// bytes("AB") holds two bytes. The patterns and names below therefore end at the vector's size and
// not at a terminator.
std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

// A load with the write test, on a card whose fresh flag is still set. The load itself has to fill
// port 0's part of the cache and leave port 1's valid word alone.
TEST(HleCardFs, FreshCardLoadsWithTheWriteTest) {
    CardMachine m;  // both ports hold the landed fresh card
    ASSERT_TRUE(m.card(0).fresh);
    EXPECT_EQ(m.run([&] { return card_load_step(m.bus, 0, true); }), card_result::done);
    EXPECT_EQ(peek_word(m.bus, cfs::valid), 1u);
    EXPECT_EQ(peek_word(m.bus, cfs::valid + 4), 0u);
    for (std::uint32_t s = 0; s < 15; ++s) {
        EXPECT_EQ(peek_word(m.bus, cfs::entry(0, s)), cfs::kFree);
        // The link is only the low half of the word at +8; the name starts at +0x0A and shares the
        // upper half, hence the mask.
        EXPECT_EQ(peek_word(m.bus, cfs::entry(0, s) + 8) & 0xFFFF, 0xFFFFu);
    }
    // One word for each of the 20 broken-list frames, 16 to 35; 0xFFFFFFFF marks an entry that
    // names no frame.
    for (std::uint32_t k = 0; k < 20; ++k) {
        EXPECT_EQ(peek_word(m.bus, cfs::broken + 4 * k), 0xFFFFFFFFu);
    }
    // The write test copied the header to frame 63; the card is no longer new.
    EXPECT_EQ(m.writes, (std::vector<std::uint32_t>{63}));
    EXPECT_EQ(card_testing::frame_of(m.card(0), 63), card_testing::frame_of(m.card(0), 0));
    EXPECT_FALSE(m.card(0).fresh);
    // Both progress words must return to 0, since a later load of this port reads them to tell
    // where it stands.
    EXPECT_EQ(peek_word(m.bus, cfs::load_state), 0u);
    EXPECT_EQ(peek_word(m.bus, cfs::load_frame), 0u);
}

// Each case spoils one thing in an otherwise good image, so the code that comes back belongs to
// that check alone.
TEST(HleCardFs, LoadFailuresClearTheCache) {
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        std::uint32_t code;
    };
    // put_entry computes a valid checksum, so the state 0 entry can be rejected for its state
    // only. The directory case flips the checksum byte of frame 3 (slot 2), while the broken-list
    // case flips a data byte of frame 20 and leaves its checksum as it was.
    const Case cases[] = {
        {"no header", [](auto& img) { img[0] = 0; }, card_result::new_card},
        {"directory state 0", [](auto& img) { put_entry(img, 4, 0x00, 0, 0xFFFF, ""); }, card_result::protocol_error},
        {"directory checksum", [](auto& img) { img[128 * 3 + 127] ^= 1; }, card_result::protocol_error},
        {"broken-list checksum", [](auto& img) { img[128 * 20 + 5] ^= 1; }, card_result::protocol_error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CardMachine m;
        auto img = card_testing::formatted_image();
        c.damage(img);
        m.card(0) = card_testing::card_from(img);
        // Something cached from before must go.
        poke_word(m.bus, cfs::entry(0, 0), cfs::kFirst);
        EXPECT_EQ(m.run([&] { return card_load_step(m.bus, 0, false); }), c.code);
        EXPECT_EQ(peek_word(m.bus, cfs::valid), 0u);
        // A cleared entry reads 0 and not kFree, so a failed load cannot be mistaken for an empty
        // but usable directory.
        EXPECT_EQ(peek_word(m.bus, cfs::entry(0, 0)), 0u);
        EXPECT_EQ(peek_word(m.bus, cfs::load_state), 0u);
    }
}

// Runs on port 1, so the per-port words are the ones at +4. An all-zero image has no "MC" header,
// which is what makes the load turn to formatting.
TEST(HleCardFs, AutoFormatFormatsABlankCardThenLoadsIt) {
    CardMachine m;
    m.card(1) = card_testing::card_from(std::vector<std::uint8_t>(kMemoryCardBytes, 0));
    poke_word(m.bus, cfs::auto_format, 1);
    EXPECT_EQ(m.run([&] { return card_load_step(m.bus, 1, false); }), card_result::done);
    // Expected order: the broken list, the 15 directory frames, the write-test frame, then frame
    // 0. If the format of a blank card stops early, the header is still absent and the card still
    // counts as unformatted.
    std::vector<std::uint32_t> order;
    for (std::uint32_t f = 16; f <= 35; ++f) order.push_back(f);
    for (std::uint32_t f = 1; f <= 15; ++f) order.push_back(f);
    order.push_back(63);
    order.push_back(0);
    EXPECT_EQ(m.writes, order);  // the header last
    EXPECT_EQ(card_testing::frame_of(m.card(1), 0), card_testing::frame_of(format_memory_card(), 0));
    EXPECT_EQ(card_testing::frame_of(m.card(1), 7), card_testing::frame_of(format_memory_card(), 7));
    const auto broken_frame = card_testing::frame_of(m.card(1), 20);
    EXPECT_EQ(load_le32(&broken_frame[0]), 0xFFFFFFFFu);
    // The whole 128-byte frame can be passed because the checksum covers the first 127 bytes only
    // and leaves out the byte it is compared with.
    EXPECT_EQ(broken_frame[127], card_frame_checksum(broken_frame));
    EXPECT_EQ(peek_word(m.bus, cfs::valid + 4), 1u);
    EXPECT_EQ(peek_word(m.bus, cfs::format_count + 4), 0u);
}

TEST(HleCardFs, ACardStillBlankAfterItsFormatEndsWith3) {
    // The load's frame counter stays 1 across the format, so a card that
    // shows no header afterwards is not formatted a second time.
    CardMachine m;
    m.card(0) = card_testing::card_from(std::vector<std::uint8_t>(kMemoryCardBytes, 0));
    poke_word(m.bus, cfs::auto_format, 1);
    poke_word(m.bus, cfs::load_frame, 1);  // as the load leaves it after a format
    EXPECT_EQ(m.run([&] { return card_load_step(m.bus, 0, false); }), card_result::new_card);
    EXPECT_TRUE(m.writes.empty());
    EXPECT_EQ(peek_word(m.bus, cfs::valid), 0u);
    EXPECT_EQ(peek_word(m.bus, cfs::load_state), 0u);
    EXPECT_EQ(peek_word(m.bus, cfs::load_frame), 0u);
}

// Slot s lives in frame s + 1, so dirty slots 2, 5 and 7 mean frames 3, 6 and 8. With last_slot at
// 2 the ascending order 3, 6, 8 becomes 6, 8, 3.
TEST(HleCardFs, WriteBackWritesTheLastSlotLast) {
    CardMachine m;
    m.card(0) = card_testing::card_from(card_testing::formatted_image());
    ASSERT_EQ(m.run([&] { return card_load_step(m.bus, 0, false); }), card_result::done);
    poke_word(m.bus, cfs::entry(0, 5) + 4, 0x1234);
    poke_word(m.bus, cfs::dirty_mask, (1u << 2) | (1u << 5) | (1u << 7));
    poke_word(m.bus, cfs::last_slot, 2);
    EXPECT_EQ(m.run([&] { return card_writeback_step(m.bus, 0); }), card_result::done);
    EXPECT_EQ(m.writes, (std::vector<std::uint32_t>{6, 8, 3}));
    EXPECT_EQ(peek_word(m.bus, cfs::dirty_mask), 0u);
    // 255 is the resting value: it equals no slot from 0 to 14, so no slot is held back.
    EXPECT_EQ(peek_word(m.bus, cfs::last_slot), 255u);
    const auto f6 = card_testing::frame_of(m.card(0), 6);
    EXPECT_EQ(load_le32(&f6[4]), 0x1234u);
    // A cache entry has 32 bytes and does not include byte 127 of the frame, so the write-back has
    // to work the checksum out anew for the changed size.
    EXPECT_EQ(f6[127], card_frame_checksum(f6));
}

TEST(HleCardFs, RefusedRequestFinishesWith5) {
    CardMachine m;
    ASSERT_TRUE(card_request(m.bus, 0x00, 9, card_testing::kBuf, kCardRead));  // the game's own request
    // Nothing has served the driver yet, so the port still holds the request for frame 9 when the
    // step submits its own.
    EXPECT_EQ(m.run([&] { return card_frame_op(m.bus, 0x00, 1, card_testing::kBuf, false); }),
              card_result::protocol_error);
}

TEST(HleCardFs, FileFramesFollowTheChainAndTheBrokenList) {
    CardMachine m;
    card_free_entry(m.bus, 0, 1);
    card_free_entry(m.bus, 0, 4);
    poke_word(m.bus, cfs::entry(0, 1) + 8, 4);       // slot 1 -> 4
    poke_word(m.bus, cfs::entry(0, 4) + 8, 0xFFFF);  // last
    poke_word(m.bus, cfs::broken + 4 * 3, 64 * 5 + 2);
    struct Case {
        std::uint32_t slot, offset;
        bool found;
        std::uint32_t frame;
    };
    // Slot s owns block s + 1, so slot 1 starts at frame 128 and slot 4 at 320. Offset 8192 + 256
    // is the third frame of the second block, 322; broken entry 3 names it, so replacement frame
    // 36 + 3 = 39 is the answer. Offsets past the end of the chain and slot 15 find nothing.
    const Case cases[] = {
        {1, 0, true, 128},
        {1, 8191, true, 128 + 63},
        {1, 8192, true, 64 * 5},
        {1, 8192 + 256, true, 39},  // listed broken in entry 3
        {1, 2 * 8192, false, 0},
        {4, 8192, false, 0},
        {15, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.slot << " @" << c.offset);
        const CardFind r = card_file_frame(m.bus, 0, c.slot, c.offset);
        EXPECT_EQ(r.found, c.found);
        if (c.found) {
            EXPECT_EQ(r.value, c.frame);
        }
    }
    // A looped chain yields each slot once.
    poke_word(m.bus, cfs::entry(0, 4) + 8, 1);
    // The chain now runs 1, 4, 1 and so on; the walk has to stop at the first repeated slot or it
    // would never end.
    EXPECT_EQ(card_block_chain(m.bus, 0, 1), (std::vector<std::uint32_t>{1, 4}));
}

TEST(HleCardFs, NameMatching) {
    struct Case {
        const char* name;
        const char* pattern;
        bool star;
        bool match;
    };
    const Case cases[] = {
        {"AB", "AB??", false, true},  {"AB", "AB", false, true},     {"ABC", "AB", false, false},
        {"AB", "ABC", false, false},  {"ABC", "A*", true, true},     {"ABC", "A*", false, false},
        {"A*", "A*", false, true},    {"XBC", "A*", true, false},    {"", "", false, true},
        {"A", "", false, false},      {"ABC", "A?C", false, true},   {"ABC", "*", true, true},
        {"", "?", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name << " ~ " << c.pattern);
        // Zero-filled first, so each shorter name is followed by NULs as in a directory entry.
        std::array<std::uint8_t, 21> name{};
        std::copy_n(c.name, std::strlen(c.name), name.begin());
        EXPECT_EQ(card_name_matches(name, bytes(c.pattern), c.star), c.match);
    }
    // A name of all 21 bytes (no NUL) against its 20-byte prefix.
    std::array<std::uint8_t, 21> full;
    full.fill('Q');
    // The pattern ends after 20 bytes while the name still has a byte there, so it counts as
    // longer, although no NUL was met.
    EXPECT_FALSE(card_name_matches(full, std::vector<std::uint8_t>(20, 'Q'), false));
    EXPECT_TRUE(card_name_matches(full, std::vector<std::uint8_t>(21, 'Q'), false));
}

TEST(HleCardFs, FindStoreAndFree) {
    CardMachine m;
    for (std::uint32_t s = 0; s < 15; ++s) {
        card_free_entry(m.bus, 0, s);
    }
    poke_word(m.bus, cfs::entry(0, 3), cfs::kFirst);
    card_store_name(m.bus, 0, 3, bytes("ABCDEFGHIJKLMNOPQRSTU"));  // 21 bytes: the last is dropped
    const auto name = card_entry_name(m.bus, 0, 3);
    EXPECT_EQ(std::string(name.begin(), name.begin() + 20), "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(name[20], 0);
    EXPECT_TRUE(card_find_entry(m.bus, 0, 0, cfs::kFirst, bytes("ABCDEFGHIJKLMNOPQRST"), false).found);
    EXPECT_EQ(card_find_entry(m.bus, 0, 0, cfs::kFirst, bytes("ABC*"), true).value, 3u);
    // The search starts at slot 4, past the only match in slot 3, and answers 15 for nothing
    // found. A starting slot already beyond the table, 17 below, comes back unchanged.
    EXPECT_EQ(card_find_entry(m.bus, 0, 4, cfs::kFirst, bytes("ABC*"), true).value, 15u);
    EXPECT_EQ(card_find_entry(m.bus, 0, 17, cfs::kFirst, bytes("*"), true).value, 17u);
    poke_word(m.bus, cfs::entry(0, 6), 0xA2);
    poke_word(m.bus, cfs::entry(0, 9), 0x52);
    // Asking for more blocks than there are gives a shorter list: slots 3 (0x51) and 9 (0x52) are
    // in use, while slot 6 counts as free with state 0xA2 as well as the 0xA0 ones.
    const auto free = card_free_blocks(m.bus, 0, 20);
    EXPECT_EQ(free, (std::vector<std::uint32_t>{0, 1, 2, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14}));
    EXPECT_EQ(card_free_blocks(m.bus, 0, 2), (std::vector<std::uint32_t>{0, 1}));
}

TEST(HleCardFs, GuestStringsStopAtNulLimitOrUnmappedMemory) {
    CardMachine m;
    ram_copy_in(m.bus, 0x1000, bytes("HELLO"));
    poke_byte(m.bus, 0x1005, 0);
    EXPECT_EQ(read_guest_cstring(m.bus, 0x1000, 21), bytes("HELLO"));
    EXPECT_EQ(read_guest_cstring(m.bus, 0x1000, 3), bytes("HEL"));
    // An address with no memory behind it gives an empty string, not an error.
    EXPECT_TRUE(read_guest_cstring(m.bus, 0x00A00000, 21).empty());
}

}  // namespace
}  // namespace corvane
