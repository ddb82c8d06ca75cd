/*
 * Drives the card byte by byte through card_exchange and compares replies, acknowledges and the
 * stored image with the expected protocol. read_command and write_command build whole transfers,
 * send runs them and collects the results, and pattern supplies sector data. Replies lag the bytes
 * sent by one exchange, so an index into the replies names the exchange in which a value goes out,
 * not the one that prepared it.
 */
#include "emulator-core/pad/memory_card.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace corvane {
namespace {

// Both vectors have one entry per byte sent, so the same index refers to the same exchange.
struct Exchange {
    std::vector<std::uint8_t> replies;
    std::vector<bool> acks;
};

// The card is not released before or after, so a sequence that stops early leaves it in
// mid-command for the next call.
Exchange send(MemoryCard& card, const std::vector<std::uint8_t>& bytes) {
    Exchange out;
    for (std::uint8_t b : bytes) {
        const ByteReply r = card_exchange(card, b);
        out.replies.push_back(r.value);
        out.acks.push_back(r.ack);
    }
    return out;
}

std::vector<std::uint8_t> read_command(std::uint16_t sector) {
    std::vector<std::uint8_t> v{0x81, 0x52, 0, 0, static_cast<std::uint8_t>(sector >> 8),
                                static_cast<std::uint8_t>(sector)};
    // Room for 0x5C, 0x5D and the two echoed sector bytes, then the data, then checksum and
    // status: 6 + 4 + 128 + 2 = 140 bytes.
    v.resize(v.size() + 4 + 128 + 2, 0);
    return v;
}

std::vector<std::uint8_t> write_command(std::uint16_t sector, const std::array<std::uint8_t, 128>& data,
                                        int checksum_error = 0) {
    const auto hi = static_cast<std::uint8_t>(sector >> 8);
    const auto lo = static_cast<std::uint8_t>(sector);
    std::vector<std::uint8_t> v{0x81, 0x57, 0, 0, hi, lo};
    std::uint8_t sum = hi ^ lo;
    for (std::uint8_t b : data) {
        v.push_back(b);
        sum ^= b;
    }
    // The sum wraps to one byte, so an error of 1 turns 0xFF into 0x00 and still yields a wrong
    // checksum.
    v.push_back(static_cast<std::uint8_t>(sum + checksum_error));
    // The filler bytes clock out 0x5C, 0x5D and the final status, which makes 138 bytes in all.
    v.insert(v.end(), {0, 0, 0});
    return v;
}

std::array<std::uint8_t, 128> pattern(std::uint8_t seed) {
    std::array<std::uint8_t, 128> d{};
    for (std::size_t i = 0; i < d.size(); ++i) {
        // The factor 7 is odd, so the 128 values differ from one another and a shifted or swapped
        // byte shows up. Seed 3 gives 3, 10, 17 and, wrapping at index 37, 262 - 256 = 6.
        d[i] = static_cast<std::uint8_t>(seed + i * 7);
    }
    return d;
}

TEST(MemoryCard, FormattedImage) {
    const MemoryCard c = format_memory_card();
    ASSERT_EQ(c.image.size(), 131'072u);
    EXPECT_TRUE(c.fresh);
    EXPECT_FALSE(c.changed);
    EXPECT_EQ(c.image[0], 'M');
    EXPECT_EQ(c.image[1], 'C');
    EXPECT_EQ(c.image[0x7F], 0x0E);
    for (std::size_t f = 1; f <= 15; ++f) {
        const std::uint8_t* p = &c.image[f * 128];
        EXPECT_EQ(p[0], 0xA0) << f;
        EXPECT_EQ(p[8], 0xFF) << f;
        EXPECT_EQ(p[9], 0xFF) << f;
        EXPECT_EQ(p[0x7F], 0xA0) << f;
    }
    for (std::size_t f = 16; f <= 35; ++f) {
        const std::uint8_t* p = &c.image[f * 128];
        EXPECT_EQ(p[0] & p[1] & p[2] & p[3] & p[8] & p[9], 0xFF) << f;
        EXPECT_EQ(p[0x7F], 0x00) << f;
    }
    std::size_t nonzero = 0;
    for (std::uint8_t b : c.image) {
        nonzero += b != 0;
    }
    // Counting non-zero bytes proves that nothing else was set: 3 in the header, 4 in each of 15
    // frames and 6 in each of 20, or 183 in total.
    EXPECT_EQ(nonzero, 3u + 15 * 4 + 20 * 6);
}

TEST(MemoryCard, FromImageChecksTheSize) {
    std::vector<std::uint8_t> img(131'072, 0x5A);
    const MemoryCard c = memory_card_from_image(img);
    EXPECT_FALSE(c.fresh);
    EXPECT_FALSE(c.changed);
    EXPECT_EQ(c.image, img);
    // One byte short is enough to be refused.
    img.pop_back();
    try {
        (void)memory_card_from_image(img);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "memcard buffer must be 128 KiB");
    }
}

TEST(MemoryCard, ReadFreshSectorZero) {
    MemoryCard c = format_memory_card();
    const Exchange r = send(c, read_command(0));
    std::vector<std::uint8_t> expected{0xFF, 0x08, 0x5A, 0x5D, 0x00, 0x00, 0x5C, 0x5D, 0x00, 0x00};
    std::vector<std::uint8_t> sector(c.image.begin(), c.image.begin() + 128);
    expected.insert(expected.end(), sector.begin(), sector.end());
    expected.push_back(0x00);  // 0 ^ 0 ^ 'M' ^ 'C' ^ 0x0E
    expected.push_back(0x47);
    EXPECT_EQ(r.replies, expected);
    std::vector<bool> acks(expected.size(), true);
    // The status byte goes out in the exchange that ends the command, and that exchange is not
    // acknowledged.
    acks.back() = false;
    EXPECT_EQ(r.acks, acks);
    EXPECT_EQ(c.state, CardState::Idle);
}

TEST(MemoryCard, ReadChecksumAndSectorsPastTheEnd) {
    MemoryCard c = format_memory_card();
    for (std::size_t i = 0; i < 128; ++i) {
        // Sector 0x3FF is the last valid one; its final byte lies at 1023 * 128 + 127 = 131,071,
        // the end of the image.
        c.image[0x3FF * 128 + i] = static_cast<std::uint8_t>(i);
    }
    Exchange r = send(c, read_command(0x3FF));
    // The XOR of 0 to 127 is 0, so the sum ends where it starts, at 0xFC.
    std::uint8_t sum = 0x03 ^ 0xFF;
    for (std::size_t i = 0; i < 128; ++i) {
        sum ^= static_cast<std::uint8_t>(i);
    }
    EXPECT_EQ(r.replies[8], 0x03);
    EXPECT_EQ(r.replies[9], 0xFF);
    EXPECT_EQ(r.replies[10 + 127], 127);
    // The data fills replies 10 to 137, so the checksum is at 138 and the status at 139.
    EXPECT_EQ(r.replies[138], sum);

    r = send(c, read_command(0x400));
    for (std::size_t i = 0; i < 128; ++i) {
        ASSERT_EQ(r.replies[10 + i], 0xFF) << i;
    }
    EXPECT_EQ(r.replies[138], 0x04 ^ 0x00);  // 128 bytes of 0xFF cancel out
    EXPECT_EQ(r.replies[139], 0x47);
}

TEST(MemoryCard, GoodWriteStoresTheSectorAndClearsFresh) {
    MemoryCard c = format_memory_card();
    const auto data = pattern(3);
    const Exchange r = send(c, write_command(0x0123, data));
    std::vector<std::uint8_t> expected{0xFF, 0x08, 0x5A, 0x5D, 0x00, 0x01, 0x23};
    expected.insert(expected.end(), data.begin(), data.end() - 1);  // the previous byte received
    expected.push_back(data.back());  // for the checksum byte
    expected.insert(expected.end(), {0x5C, 0x5D, 0x47});
    EXPECT_EQ(r.replies, expected);
    std::vector<bool> acks(expected.size(), true);
    acks.back() = false;
    EXPECT_EQ(r.acks, acks);
    // Sector 0x123 is 291, so the data starts at byte 37,248.
    EXPECT_TRUE(std::equal(data.begin(), data.end(), c.image.begin() + 0x123 * 128));
    EXPECT_FALSE(c.fresh);
    EXPECT_TRUE(c.changed);
    EXPECT_EQ(send(c, {0x81, 0x52}).replies[1], 0x00);  // FLAG after the first good write
}

TEST(MemoryCard, WrongChecksumChangesNothing) {
    MemoryCard c = format_memory_card();
    const std::vector<std::uint8_t> before = c.image;
    const auto data = pattern(9);
    const Exchange r = send(c, write_command(5, data, 1));
    // The checksum byte gets the last data byte back without acknowledge, and
    // the idle card then answers 0x4E.
    EXPECT_EQ(r.replies[134], data.back());
    EXPECT_FALSE(r.acks[134]);
    EXPECT_EQ(r.replies[135], 0x4E);
    EXPECT_FALSE(r.acks[135]);
    EXPECT_EQ(c.image, before);
    EXPECT_TRUE(c.fresh);
    EXPECT_FALSE(c.changed);
    EXPECT_EQ(c.state, CardState::Idle);
}

TEST(MemoryCard, WritePastTheLastSectorReportsWhetherAWriteIsPending) {
    MemoryCard c = format_memory_card();
    const std::vector<std::uint8_t> before = c.image;
    // The card accepts all the bytes of this transfer but copies nothing, and with no earlier
    // write `changed` is still false, hence 0x4E.
    Exchange r = send(c, write_command(0x400, pattern(1)));
    EXPECT_EQ(r.replies.back(), 0x4E);
    EXPECT_EQ(c.image, before);
    EXPECT_FALSE(c.changed);

    (void)send(c, write_command(2, pattern(2)));
    r = send(c, write_command(0x7FFF, pattern(1)));
    EXPECT_EQ(r.replies.back(), 0x47);  // the earlier write is not taken yet
}

TEST(MemoryCard, GetId) {
    MemoryCard c = format_memory_card();
    // Eleven bytes: address, command and nine more. The last of them fetches the 0x80 and returns
    // the card to idle.
    const Exchange r = send(c, {0x81, 0x53, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(r.replies, (std::vector<std::uint8_t>{0xFF, 0x08, 0x5A, 0x5D, 0x00, 0x5C, 0x5D, 0x04, 0x00,
                                                    0x00, 0x80}));
    EXPECT_EQ(r.acks, (std::vector<bool>{true, true, true, true, true, true, true, true, true, false, false}));
    EXPECT_EQ(c.state, CardState::Idle);
}

TEST(MemoryCard, UnknownCommandAndIdleBytes) {
    MemoryCard c = format_memory_card();
    // The 0x00 does not address the card, and 0x99 is dropped after the FLAG reply. The 0x52 then
    // meets an idle card, which ignores a command without its address byte.
    Exchange r = send(c, {0x00, 0x81, 0x99, 0x52});
    EXPECT_EQ(r.replies, (std::vector<std::uint8_t>{0xFF, 0xFF, 0x08, 0xFF}));
    EXPECT_EQ(r.acks, (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(c.state, CardState::Idle);
}

TEST(MemoryCard, ReleaseMidCommand) {
    MemoryCard c = format_memory_card();
    (void)send(c, {0x81, 0x52, 0, 0, 0x01, 0x02});
    card_release(c);
    EXPECT_EQ(c.state, CardState::Idle);
    EXPECT_EQ(c.next_reply, 0xFF);
    EXPECT_EQ(c.sector_high, 0);
    EXPECT_EQ(c.sector_low, 0);
    EXPECT_EQ(c.checksum, 0);
    // A new command starts cleanly after the release, and FLAG still reads 0x08 because releasing
    // does not touch `fresh`.
    EXPECT_EQ(send(c, read_command(0)).replies[1], 0x08);
}

}  // namespace
}  // namespace corvane
