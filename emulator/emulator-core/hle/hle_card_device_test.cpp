// The memory-card file device over the file system, the port driver and the
// emulated card.

#include "emulator-core/hle/hle_card_device.hpp"

#include <gtest/gtest.h>

#include <string>

#include "emulator-core/hle/hle_card_calls.hpp"
#include "emulator-core/hle/hle_card_test_support.hpp"
#include "emulator-core/hle/hle_files.hpp"

namespace corvane {
namespace {

using card_testing::CardMachine;
using card_testing::kBuf;
using card_testing::put_entry;
namespace cfs = card_fs;

constexpr std::uint32_t kFail = 0xFFFFFFFF;
constexpr std::uint32_t kName = 0x80180000;
constexpr std::uint32_t kName2 = 0x80180040;
constexpr std::uint32_t kRecord = 0x80180100;
// Create bit of the open mode. The block count goes into the upper half, so three blocks are
// kCreate | (3u << 16) = 0x30200.
constexpr std::uint32_t kCreate = 0x200;

// An emulated machine with a card in the port of the given unit, and one file control block
// through which the helpers call the device. Results are read back from guest RAM, as a guest
// would see them.
struct Device {
    CardMachine m;
    std::uint32_t f = fcb_address(3);

    explicit Device(std::vector<std::uint8_t> image = card_testing::formatted_image(), std::uint32_t unit = 0) {
        m.card(unit >> 4 & 1) = card_testing::card_from(image);
        use(unit, 1);
    }
    // Clears the error word, so that a later check sees the code of the call under test. Size,
    // position and first sector keep their values.
    void use(std::uint32_t unit, std::uint32_t mode) {
        poke_word(m.bus, f + fcb::status, mode);
        poke_word(m.bus, f + fcb::unit, unit);
        poke_word(m.bus, f + fcb::error, 0);
    }
    void name(std::uint32_t at, std::string_view s) {
        ram_copy_in(m.bus, at, std::vector<std::uint8_t>(s.begin(), s.end()));
        poke_byte(m.bus, at + static_cast<std::uint32_t>(s.size()), 0);
    }
    // The registers are built once and stay the same for as long as run re-enters the routine,
    // which the device relies on to find its arguments again.
    std::uint32_t call(std::uint8_t k, std::uint32_t a1 = 0, std::uint32_t a2 = 0, std::uint32_t a3 = 0) {
        std::array<std::uint32_t, 32> r{};
        r[4] = f;
        r[5] = a1;
        r[6] = a2;
        r[7] = a3;
        return m.run([&] { return dev_card_call(m.bus, k, r); });
    }
    // The mode goes to two places: open reads it from a2, while transfer looks for 0x8000 in the
    // status word of the control block.
    std::uint32_t open(std::string_view file, std::uint32_t mode) {
        name(kName, file);
        use(peek_word(m.bus, f + fcb::unit), mode);
        return call(0x21, kName, mode);
    }
    std::uint32_t read(std::uint32_t length) { return call(0x22, kBuf, length); }
    std::uint32_t write(std::uint32_t length) { return call(0x23, kBuf, length); }
    std::uint32_t erase(std::string_view file) {
        name(kName, file);
        return call(0x25, kName);
    }
    std::uint32_t undelete(std::string_view file) {
        name(kName, file);
        return call(0x2C, kName);
    }
    std::uint32_t error() const { return peek_word(m.bus, f + fcb::error); }
    std::uint32_t word(std::uint32_t a) const { return peek_word(m.bus, a); }
    // Walks a whole listing into one string of name/state pairs. A live file shows as 80 (0x50)
    // and a deleted one as 160 (0xA0). The pattern overwrites kName2, so a test that keeps a name
    // there must store it again afterwards.
    std::string listing(std::string_view pattern) {
        name(kName2, pattern);
        std::string out;
        for (std::uint32_t r = call(0x26, kName2, kRecord); r != 0; r = call(0x27, kRecord)) {
            const auto n = read_guest_cstring(m.bus, kRecord, 20);
            out += std::string(n.begin(), n.end()) + "/" + std::to_string(word(kRecord + 20)) + " ";
        }
        return out;
    }
};

// A card with one-block files "A" in slot 0 and "B" in slot 2.
std::vector<std::uint8_t> two_files() {
    auto img = card_testing::formatted_image();
    // Slots 1 and 3 to 14 stay free, thirteen in all; the create tests count on this.
    put_entry(img, 0, 0x51, 8192, 0xFFFF, "A");
    put_entry(img, 2, 0x51, 8192, 0xFFFF, "B");
    return img;
}

TEST(HleCardDevice, CreateTakesFreeSlotsAndWritesTheFirstLast) {
    Device d(two_files());
    EXPECT_EQ(d.open("SAVE", kCreate | (3u << 16)), 0u);
    // Slot s is described by frame s + 1, so slots 1, 3 and 4 are frames 2, 4 and 5. Frame 2, the
    // file's first entry, must come last.
    EXPECT_EQ(d.m.writes, (std::vector<std::uint32_t>{4, 5, 2}));
    const struct {
        std::uint32_t slot, state, link;
    } want[] = {{1, 0x51, 3}, {3, 0x52, 4}, {4, 0x53, 0xFFFF}};
    for (const auto& w : want) {
        const auto frame = card_testing::frame_of(d.m.card(0), w.slot + 1);
        EXPECT_EQ(load_le32(&frame[0]), w.state) << w.slot;
        EXPECT_EQ(load_le16(&frame[8]), w.link) << w.slot;
        EXPECT_EQ(frame[127], card_frame_checksum(frame));
    }
    EXPECT_EQ(load_le32(&card_testing::frame_of(d.m.card(0), 2)[4]), 3u * 8192);
    EXPECT_EQ(d.word(d.f + fcb::size), 3u * 8192);
    EXPECT_EQ(d.word(d.f + fcb::first_sector), 1u);
    EXPECT_EQ(d.word(card_op::state), 0u);
    EXPECT_EQ(d.word(cfs::last_slot), 255u);
}

TEST(HleCardDevice, OpenAndCreateFailures) {
    struct Case {
        const char* what;
        const char* name;
        std::uint32_t mode;
        std::uint32_t error;
    };
    const Case cases[] = {
        {"no such file", "C", 1, card_error::no_such_file},
        {"zero blocks", "A", kCreate, card_error::invalid},  // before the name check
        {"sixteen blocks", "A", kCreate | (16u << 16), card_error::invalid},
        {"exists", "A", kCreate | (1u << 16), card_error::exists},
        {"no space", "C", kCreate | (14u << 16), card_error::no_space},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh device for each case, so that neither a cached directory nor an error code
        // carries over.
        Device d(two_files());
        EXPECT_EQ(d.open(c.name, c.mode), kFail);
        EXPECT_EQ(d.error(), c.error);
        EXPECT_EQ(d.word(card_op::state), 0u);
        EXPECT_TRUE(d.m.writes.empty());
    }
}

TEST(HleCardDevice, WriteThenReadWholeFrames) {
    Device d(two_files());
    ASSERT_EQ(d.open("B", 1), 0u);
    std::vector<std::uint8_t> data(384);
    // The pattern differs between frames: frame 0 starts with 5 and frame 1 with (128 * 13 + 5) &
    // 255 = 133, so swapped frames would be noticed.
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::uint8_t>(i * 13 + 5);
    }
    ram_copy_in(d.m.bus, kBuf, data);
    // 300 >> 7 = 2 frames, hence 256 bytes.
    EXPECT_EQ(d.write(300), 256u);  // the trailing part is not written
    EXPECT_EQ(d.word(d.f + fcb::position), 256u);
    // "B" lies in slot 2, whose block begins at frame 3 * 64 = 192.
    const auto f0 = card_testing::frame_of(d.m.card(0), 3 * 64);
    EXPECT_EQ(f0, std::vector<std::uint8_t>(data.begin(), data.begin() + 128));

    // Without clearing the buffer, the bytes left from the write would satisfy the comparison even
    // if nothing was read.
    ram_fill_zero(d.m.bus, kBuf, 512);
    poke_word(d.m.bus, d.f + fcb::position, 0);
    EXPECT_EQ(d.read(300), 256u);
    EXPECT_EQ(card_testing::guest_bytes(d.m.bus, kBuf, 256),
              std::vector<std::uint8_t>(data.begin(), data.begin() + 256));

    struct Case {
        std::uint32_t position, length, error;
    };
    const Case cases[] = {
        {0, 100, card_error::invalid},     // less than one frame
        {8192, 128, card_error::invalid},  // at the end of the file
        {64, 128, card_error::invalid},    // not on a frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        poke_word(d.m.bus, d.f + fcb::position, c.position);
        EXPECT_EQ(d.read(c.length), kFail);
        EXPECT_EQ(d.error(), c.error);
        EXPECT_EQ(d.word(d.f + fcb::position), c.position);
    }
    // With the position good again, the invalid directory is the sole cause of the failure, and
    // the code changes from 22 to 16.
    poke_word(d.m.bus, cfs::valid, 0);
    poke_word(d.m.bus, d.f + fcb::position, 0);
    EXPECT_EQ(d.read(128), kFail);
    EXPECT_EQ(d.error(), card_error::busy);
}

TEST(HleCardDevice, EraseCreateAgainAndUndelete) {
    Device d(two_files());
    EXPECT_EQ(d.erase("A"), 0u);
    EXPECT_EQ(card_testing::frame_of(d.m.card(0), 1)[0], 0xA1);
    EXPECT_EQ(d.open("A", 1), kFail);
    EXPECT_EQ(d.listing("*"), "B/80 ");
    // find_mode is not among the words reset after an operation, so the test has to switch it back
    // itself.
    poke_word(d.m.bus, card_op::find_mode, 1);
    EXPECT_EQ(d.listing("*"), "A/160 ");
    poke_word(d.m.bus, card_op::find_mode, 0);
    // The same name can be created again; it takes the deleted block.
    EXPECT_EQ(d.open("A", kCreate | (1u << 16)), 0u);
    EXPECT_EQ(d.word(d.f + fcb::first_sector), 0u);
    EXPECT_EQ(d.undelete("A"), kFail);
    EXPECT_EQ(d.error(), card_error::no_such_file);  // no deleted "A" is left
    EXPECT_EQ(d.erase("B"), 0u);
    EXPECT_EQ(d.undelete("B"), 0u);
    EXPECT_EQ(card_testing::frame_of(d.m.card(0), 3)[0], 0x51);
}

// The create succeeds in the cached directory and fails on the card, so this checks what is left
// behind in guest RAM.
TEST(HleCardDevice, FailedWriteBackInvalidatesTheDirectory) {
    Device d(two_files());
    ASSERT_EQ(d.open("B", 1), 0u);  // the directory is cached
    d.m.bus.sio0.ports[0].card.reset();  // pulled out: every frame times out
    // The asynchronous mode skips the probe, so the create reaches its
    // write-back.
    EXPECT_EQ(d.open("NEW", 0x8000 | kCreate | (1u << 16)), kFail);
    EXPECT_EQ(d.error(), card_error::busy);
    EXPECT_EQ(d.word(cfs::valid), 0u);
    EXPECT_EQ(d.word(cfs::dirty_mask), 0u);
    EXPECT_EQ(d.word(card_op::state), 0u);
    // The changed entry stays in the cache until the next load.
    EXPECT_EQ(d.word(cfs::entry(0, 1)), 0x51u);
}

TEST(HleCardDevice, UndeleteOfAReusedBlockFails) {
    auto img = card_testing::formatted_image();
    put_entry(img, 0, 0xA1, 2 * 8192, 1, "OLD");
    put_entry(img, 1, 0x51, 8192, 0xFFFF, "NEW");  // took the old file's second block
    Device d(img);
    // The deleted chain runs from slot 0 to slot 1. Slot 1 now holds 0x51, so the call must stop
    // before slot 0 is changed or anything is written.
    EXPECT_EQ(d.undelete("OLD"), kFail);
    EXPECT_EQ(d.error(), card_error::exists);
    EXPECT_TRUE(d.m.writes.empty());
}

TEST(HleCardDevice, ListingRenameFormatAndClose) {
    auto img = two_files();
    put_entry(img, 6, 0x51, 8192, 0xFFFF, "AB");
    put_entry(img, 14, 0x51, 8192, 0xFFFF, "ZZ");
    Device d(img);
    EXPECT_EQ(d.listing("*"), "A/80 B/80 AB/80 ZZ/80 ");
    EXPECT_EQ(d.call(0x27, kRecord), 0u);  // stays at the end
    EXPECT_EQ(d.listing("A?"), "A/80 AB/80 ");
    // The call that ended the listing found no match and left the record alone, so it still
    // describes "AB" in slot 6.
    EXPECT_EQ(d.word(kRecord + 32), 64u * 7);  // head of AB's first frame
    d.name(kName, "A");
    d.name(kName2, "ZZ");
    EXPECT_EQ(d.call(0x2B, kName, 0, kName2), kFail);
    EXPECT_EQ(d.error(), card_error::exists);
    d.name(kName2, "Q");
    EXPECT_EQ(d.call(0x2B, kName, 0, kName2), 0u);
    // A rename writes a single frame, the one with the entry of slot 0.
    EXPECT_EQ(d.m.writes, (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(d.listing("*"), "Q/80 B/80 AB/80 ZZ/80 ");
    EXPECT_EQ(d.call(0x24), 0u);
    EXPECT_EQ(d.call(0x2A), 0u);
    EXPECT_EQ(d.listing("*"), "");
    // 0xA0 marks a free entry, unlike 0xA1, which an erase leaves behind and undelete can find.
    EXPECT_EQ(card_testing::frame_of(d.m.card(0), 1)[0], 0xA0);
}

TEST(HleCardDevice, BusyPortRefusesAndBothPortsAreBusyDuringATransfer) {
    Device d(two_files());
    ASSERT_EQ(d.open("B", 0x8001), 0u);  // asynchronous mode
    // A transfer on port 0 keeps the device off both ports, and the transfer
    // words are left alone.
    EXPECT_EQ(d.read(256), 256u);
    const std::uint32_t f = d.f;
    const std::uint32_t total = d.word(card_async::total);
    d.f = fcb_address(4);
    d.use(0x10, 0x8001);
    d.m.card(1) = card_testing::card_from(two_files());
    EXPECT_EQ(d.open("A", 0x8001), kFail);
    EXPECT_EQ(d.error(), card_error::busy);
    // A listing on a busy port answers 0, where open fails with an error code.
    EXPECT_EQ(d.call(0x26, kName, kRecord), 0u);
    EXPECT_EQ(d.word(card_async::file_block), f);
    EXPECT_EQ(d.word(card_async::total), total);
    d.m.drain();
    EXPECT_EQ(d.word(card_async::pending), 0u);
    EXPECT_EQ(d.open("A", 1), 0u);
}

TEST(HleCardDevice, AsynchronousOpenUsesTheCachedDirectory) {
    Device d(two_files());
    ASSERT_EQ(d.open("B", 1), 0u);
    auto img = card_testing::formatted_image();
    put_entry(img, 9, 0x51, 8192, 0xFFFF, "C");
    d.m.card(0) = card_testing::card_from(img);  // replaced
    // "B" is no longer on the card, but asynchronous mode skips the probe and answers from the
    // cached directory.
    EXPECT_EQ(d.open("B", 0x8001), 0u);
    EXPECT_EQ(d.open("C", 1), kFail);  // the probe sees no new card: the cache stays
    EXPECT_EQ(d.error(), card_error::no_such_file);
    poke_word(d.m.bus, cfs::valid, 0);
    EXPECT_EQ(d.open("C", 1), 0u);
    EXPECT_EQ(d.word(d.f + fcb::first_sector), 9u);
}

}  // namespace
}  // namespace corvane
