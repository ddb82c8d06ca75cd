// The kernel's memory-card port driver against the emulated card and
// against scripted card replies.

#include "emulator-core/hle/hle_card_driver.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <utility>

#include "emulator-core/hle/hle_bios.hpp"
#include "emulator-core/hle/hle_card_test_support.hpp"
#include "emulator-core/pad/sio.hpp"

namespace corvane {
namespace {

using card_testing::CardMachine;
using card_testing::kBuf;
using card_testing::Queued;
using card_testing::queued;

// The step of 7 is odd, so the 128 bytes are all different modulo 256 (seed 0x30 gives 0x30, 0x37,
// 0x3E and so on). A byte that is lost, repeated or stored one place off therefore shows up in a
// comparison.
std::vector<std::uint8_t> pattern_sector(std::uint8_t seed) {
    std::vector<std::uint8_t> v(128);
    for (std::size_t i = 0; i < v.size(); ++i) {
        v[i] = static_cast<std::uint8_t>(seed + 7 * i);
    }
    return v;
}

// A card that is not fresh (its flag byte reads 0), with `sector` filled.
MemoryCard written_card(std::uint32_t sector, const std::vector<std::uint8_t>& data) {
    // The bytes go in at sector * 128 of a formatted image, and the card is rebuilt from that
    // image. With empty data nothing is copied, so written_card(0, {}) is simply a formatted card
    // that no longer reports itself as new.
    MemoryCard c = format_memory_card();
    std::copy(data.begin(), data.end(), c.image.begin() + static_cast<std::ptrdiff_t>(sector * 128));
    return memory_card_from_image(c.image);
}

// Starts a transfer of port 0 and leaves the serial port busy with its
// address byte: while the clock stands still, every later byte the driver
// sends waits in the port's one-byte queue, where the test reads it.
void start_scripted(CardMachine& m, std::uint32_t sector, std::uint32_t type) {
    ASSERT_TRUE(card_request(m.bus, 0x00, sector, kBuf, type));
    // A fresh machine polls port 1 first, so the word is set to 0 to make the single poll below
    // pick up the request of port 0.
    poke_word(m.bus, card_word::next_port, 0);
    card_poll_start(m.bus);
    ASSERT_EQ(peek_word(m.bus, card_word::running), 1u);
    ASSERT_TRUE(m.bus.sio0.busy);
    EXPECT_EQ(m.card(0).state, CardState::Addressed);  // the address byte was 0x81
}

// Feeds one reply byte in the current state; the byte the driver sent back,
// or -1 when it sent none.
int feed(CardMachine& m, std::uint32_t type, std::uint8_t reply) {
    // The queue is emptied first, so a byte left from the previous step cannot pass for the answer
    // to this one. The state is read back from guest RAM, which is how successive calls walk
    // through the protocol.
    m.bus.sio0.tx_queued.reset();
    card_protocol_step(m.bus, 0, type, peek_word(m.bus, card_word::state), reply);
    return m.bus.sio0.tx_queued ? *m.bus.sio0.tx_queued : -1;
}

// Plays the card's side of a whole read up to the checksum. The sector number goes out as 0x01 and
// 0x23 and must come back as the same two bytes before the data starts.
TEST(HleCardDriver, ReadOfSector0123SendsAndExpectsTheCardBytes) {
    CardMachine m;
    start_scripted(m, 0x0123, kCardRead);
    const auto data = pattern_sector(0x30);
    // (reply from the card, byte the driver sends next)
    std::vector<std::pair<std::uint8_t, int>> script = {
        {0xFF, 0x52}, {0x00, 0x00}, {0x5A, 0x00}, {0x5D, 0x01}, {0x00, 0x23},
        {0x01, 0x00}, {0x5C, 0x00}, {0x5D, 0x00}, {0x01, 0x00}, {0x23, 0x00},
    };
    // The checksum covers both sector bytes as well as the data, so it starts at 0x01 ^ 0x23 =
    // 0x22.
    std::uint8_t sum = 0x01 ^ 0x23;
    for (const std::uint8_t d : data) {
        script.push_back({d, 0x00});
        sum ^= d;
    }
    script.push_back({sum, 0x00});
    // The early word is looked at after each step, so it tells how the next byte will arrive. Step
    // 9 takes the last echo byte and sets it for data byte 0 (step 10); step 137 takes data byte
    // 127 and clears it, so that the checksum of step 138 comes the ordinary way.
    for (std::size_t i = 0; i < script.size(); ++i) {
        ASSERT_EQ(feed(m, kCardRead, script[i].first), script[i].second) << "state " << i;
        ASSERT_EQ(peek_word(m.bus, card_word::running), 1u) << "state " << i;
        // Data bytes come on the early path, all but the checksum's.
        EXPECT_EQ(peek_word(m.bus, card_word::early), (i >= 9 && i < 137) ? 1u : 0u) << "state " << i;
    }
    // 10 bytes of opening, 128 of data and 1 checksum make 139 steps. The end byte is not fed, so
    // the transfer is still running here.
    EXPECT_EQ(peek_word(m.bus, card_word::state), 139u);
    EXPECT_EQ(card_testing::guest_bytes(m.bus, kBuf, 128), data);
}

// Plays the card's side of a write. The sector data must be in guest RAM before the transfer,
// because the driver takes each byte from the buffer as it sends it.
TEST(HleCardDriver, WriteSendsSectorDataAndChecksum) {
    CardMachine m;
    const auto data = pattern_sector(0x91);
    ram_copy_in(m.bus, kBuf, data);
    start_scripted(m, 0x0123, kCardWrite);
    std::vector<int> sent;
    sent.push_back(feed(m, kCardWrite, 0xFF));  // 0x57
    sent.push_back(feed(m, kCardWrite, 0x00));
    sent.push_back(feed(m, kCardWrite, 0x5A));
    sent.push_back(feed(m, kCardWrite, 0x5D));  // MSB
    sent.push_back(feed(m, kCardWrite, 0x00));  // LSB
    for (int i = 0; i < 128; ++i) {
        sent.push_back(feed(m, kCardWrite, 0x00));
    }
    // This reply answers the last data byte, and what the driver sends in return is the XOR of the
    // two sector bytes and all 128 data bytes.
    sent.push_back(feed(m, kCardWrite, 0x00));  // the checksum goes out
    std::vector<int> want = {0x57, 0x00, 0x00, 0x01, 0x23};
    std::uint8_t sum = 0x01 ^ 0x23;
    for (const std::uint8_t d : data) {
        want.push_back(d);
        sum ^= d;
    }
    want.push_back(sum);
    EXPECT_EQ(sent, want);
    EXPECT_EQ(feed(m, kCardWrite, 0x00), 0x00);
    EXPECT_EQ(feed(m, kCardWrite, 0x5C), 0x00);
    EXPECT_EQ(feed(m, kCardWrite, 0x5D), 0x00);
    // The five opening bytes, 128 data bytes, the checksum and the three replies after it add up
    // to 137 steps.
    EXPECT_EQ(peek_word(m.bus, card_word::state), 137u);  // the end byte is K(33h)'s
}

// Each case feeds a correct opening of a read and then one deciding byte. In the flag byte, 0x04
// ends the transfer as a card error and 0x08 as a new card, unless new cards are allowed; 0x0C
// carries both bits and must give the card error even then. A wrong fixed byte or sector echo is a
// protocol error.
TEST(HleCardDriver, FlagAndProtocolBytesEndTheTransfer) {
    struct Case {
        const char* what;
        std::uint32_t state_reached;  // bytes fed before the failing one
        std::uint8_t byte;
        std::uint32_t new_card_allowed;
        std::uint32_t result;  // 0: the transfer goes on
        std::uint32_t status;
        std::uint32_t spec;
    };
    const Case cases[] = {
        {"new card", 1, 0x08, 0, 3, 0x01, 0x2000},
        {"new card allowed", 1, 0x08, 1, 0, 0x02, 0},
        {"card error", 1, 0x04, 0, 4, 0x01, 0x8001},
        {"card error beats an allowed new card", 1, 0x0C, 1, 4, 0x01, 0x8001},
        {"no 0x5A", 2, 0x5B, 0, 5, 0x21, 0x8000},
        {"no 0x5D", 3, 0x00, 0, 5, 0x21, 0x8000},
        {"no 0x5C", 6, 0x00, 0, 5, 0x21, 0x8000},
        {"wrong sector echo", 8, 0x02, 0, 5, 0x21, 0x8000},
    };
    // These are the ten replies that open a good read of sector 0x0123; the index is the state in
    // which each is expected. For the sector echo case, entries 0 to 7 are fed and then 0x02
    // arrives where 0x01 is due.
    const std::uint8_t good[] = {0xFF, 0x00, 0x5A, 0x5D, 0x00, 0x01, 0x5C, 0x5D, 0x01, 0x23};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CardMachine m;
        start_scripted(m, 0x0123, kCardRead);
        for (std::uint32_t i = 0; i < c.state_reached; ++i) {
            feed(m, kCardRead, good[i]);
        }
        // Set only after the good bytes, right before the byte under test. The word does not
        // outlast a transfer that ends, which the last checks below confirm.
        poke_word(m.bus, card_word::new_card_allowed, c.new_card_allowed);
        feed(m, kCardRead, c.byte);
        // An allowed new card leaves nothing finished to look at: the transfer just moves from
        // state 1 to state 2.
        if (c.result == 0) {
            EXPECT_EQ(peek_word(m.bus, card_word::running), 1u);
            EXPECT_EQ(peek_word(m.bus, card_word::state), 2u);
            continue;
        }
        EXPECT_EQ(peek_word(m.bus, card_word::running), 0u);
        EXPECT_EQ(peek_word(m.bus, card_word::result), c.result);
        EXPECT_EQ(peek_word(m.bus, card_word::status), c.status);
        EXPECT_EQ(peek_word(m.bus, card_word::pending), 0u);
        EXPECT_EQ(peek_word(m.bus, card_word::new_card_allowed), 0u);
        // The comparison is with the whole queue, so a second event for the same failure would
        // also fail the test.
        EXPECT_EQ(queued(m.bus), (std::vector<Queued>{{kCardEventClass, c.spec}}));
    }
}

// Runs the driver over the emulated serial port instead of scripted replies: a read from port 0,
// then a write of the same buffer through port 1.
TEST(HleCardDriver, ReadAndWriteThroughTheEmulatedCard) {
    CardMachine m;
    const auto data = pattern_sector(0x44);
    m.card(0) = written_card(0x0123, data);
    ASSERT_TRUE(card_request(m.bus, 0x00, 0x0123, kBuf, kCardRead));
    // The status shows the kind of request as soon as it is recorded, before any poll: 2 for a
    // read, and 4 for the write below. It turns to 1 when the transfer succeeds.
    EXPECT_EQ(peek_word(m.bus, card_word::status), 2u);
    m.drain();
    EXPECT_EQ(card_testing::guest_bytes(m.bus, kBuf, 128), data);
    EXPECT_EQ(peek_word(m.bus, card_word::status), 1u);
    EXPECT_EQ(peek_word(m.bus, card_word::result), 1u);
    EXPECT_EQ(peek_word(m.bus, card_word::last_port_arg), 0u);
    EXPECT_EQ(queued(m.bus), (std::vector<Queued>{{kCardEventClass, 0x0004}}));

    // Write the sector back to another place on the second port's card.
    m.card(1) = written_card(0, {});
    // Argument 0x10 selects port index 1 by its bit 4, so its words lie 4 bytes above those of
    // port 0.
    ASSERT_TRUE(card_request(m.bus, 0x10, 1024 - 1, kBuf, kCardWrite));
    EXPECT_EQ(peek_word(m.bus, card_word::status + 4), 4u);
    m.drain();
    EXPECT_EQ(peek_word(m.bus, card_word::result + 4), 1u);
    EXPECT_EQ(peek_word(m.bus, card_word::last_port_arg), 0x10u);
    EXPECT_EQ(card_testing::frame_of(m.card(1), 1023), data);
    EXPECT_TRUE(m.card(1).changed);
    // The pad still answers after the card was spoken to.
    EXPECT_FALSE(m.bus.sio0.ports[0].target.has_value());
}

// The limit is inclusive: 1024 is accepted and 1025 is not. The second request names a sector in
// range, so only the request already held by port 0 can be the reason for its refusal.
TEST(HleCardDriver, RequestLimits) {
    CardMachine m;
    EXPECT_TRUE(card_request(m.bus, 0x00, 1024, kBuf, kCardRead));
    EXPECT_FALSE(card_request(m.bus, 0x00, 0, kBuf, kCardWrite));  // port 0 holds a request
    EXPECT_FALSE(card_request(m.bus, 0x10, 1025, kBuf, kCardRead));
    EXPECT_FALSE(card_request(m.bus, 0x10, 1025, kBuf, kCardWrite));
    // A refused request leaves the port free, which the info request below depends on.
    EXPECT_EQ(peek_word(m.bus, card_word::pending + 4), 0u);
    EXPECT_TRUE(card_request(m.bus, 0x10, 0xFFFFFFFF, 0, kCardInfo));  // info ignores the limit
    EXPECT_EQ(peek_word(m.bus, card_word::status + 4), 8u);
}

// Only port 0 is given a card, so the request on port 1 has to time out. The event order shows
// that port 1 was served first and that its failure did not hold up port 0.
TEST(HleCardDriver, PollsAlternateAndStartWithTheSecondPort) {
    CardMachine m;
    m.card(0) = written_card(0, {});
    ASSERT_TRUE(card_request(m.bus, 0x00, 5, kBuf, kCardInfo));
    ASSERT_TRUE(card_request(m.bus, 0x10, 5, kBuf, kCardInfo));
    card_poll_start(m.bus);
    EXPECT_EQ(peek_word(m.bus, card_word::running), 2u);  // port 1 (argument 0x10)
    m.serve();  // times the first out, then serves port 0
    EXPECT_EQ(peek_word(m.bus, card_word::result + 4), card_result::timed_out);
    EXPECT_EQ(peek_word(m.bus, card_word::status + 4), 0x11u);
    EXPECT_EQ(peek_word(m.bus, card_word::result), card_result::done);
    EXPECT_EQ(queued(m.bus), (std::vector<Queued>{{kCardEventClass, 0x0100}, {kCardEventClass, 0x0004}}));
    // Ready means no request is outstanding, not that the last one succeeded: 0x11 is the status
    // after a timeout and still counts as ready.
    EXPECT_TRUE(card_wait_ready(m.bus, 0x10).ready);
    EXPECT_EQ(card_wait_ready(m.bus, 0x10).status, 0x11u);
}

// Stopping in the middle of a transfer must look to the guest like an ordinary timeout, with the
// same status 0x11 and the same event 0x0100, so that nobody waits forever for the request.
TEST(HleCardDriver, StopDuringATransferTimesItOut) {
    CardMachine m;
    m.card(0) = written_card(0, {});
    ASSERT_TRUE(card_request(m.bus, 0x00, 3, kBuf, kCardRead));
    poke_word(m.bus, card_word::next_port, 0);
    card_poll_start(m.bus);
    EXPECT_FALSE(card_wait_ready(m.bus, 0).ready);
    card_stop(m.bus);
    EXPECT_EQ(peek_word(m.bus, card_word::polling), 0u);
    EXPECT_EQ(peek_word(m.bus, card_word::running), 0u);
    EXPECT_EQ(peek_word(m.bus, card_word::status), 0x11u);
    EXPECT_EQ(queued(m.bus), (std::vector<Queued>{{kCardEventClass, 0x0100}}));
    EXPECT_EQ(m.bus.sio0.control, 0u);
    EXPECT_EQ(m.bus.sio0.baud, 0x88u);
    // The element is off chain 1.
    const std::uint32_t head = peek_word(m.bus, peek_word(m.bus, 0x100) + 8);
    EXPECT_NE(head, kCardElement);
}

TEST(HleCardDriver, InitWritesTheEarlyCallAndStartLinksTheElement) {
    CardMachine m;
    card_init(m.bus, 0);
    // The four words are MIPS code: an address is built in v0, called through v0, and the zero
    // word fills the delay slot of the call.
    EXPECT_EQ(peek_word(m.bus, 0x0CF0), 0x3C020000u);
    EXPECT_EQ(peek_word(m.bus, 0x0CF4), 0x34422A50u);
    EXPECT_EQ(peek_word(m.bus, 0x0CF8), 0x0040F809u);
    EXPECT_EQ(peek_word(m.bus, 0x0CFC), 0u);
    EXPECT_EQ(peek_word(m.bus, 0x0A2C), 0u);
    card_start(m.bus);
    card_start(m.bus);  // linking twice keeps one element
    const std::uint32_t head = peek_word(m.bus, peek_word(m.bus, 0x100) + 8);
    EXPECT_EQ(head, kCardElement);
    // The first word of an element links to the next one. Linking the element in front of itself
    // would make it point to itself, and a walk of the chain would never end.
    EXPECT_NE(peek_word(m.bus, kCardElement), kCardElement);
    EXPECT_NE(m.bus.irq.irq_mask & 0x80, 0u);
    EXPECT_EQ(peek_word(m.bus, card_word::next_port), 1u);
}

}  // namespace
}  // namespace corvane
