// The background memory-card calls, their events and the card rows of the
// dispatcher.

#include "emulator-core/hle/hle_card_calls.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "emulator-core/hle/hle_bios.hpp"
#include "emulator-core/hle/hle_card_device.hpp"
#include "emulator-core/hle/hle_card_test_support.hpp"
#include "emulator-core/hle/hle_events.hpp"
#include "emulator-core/hle/hle_files.hpp"

namespace corvane {
namespace {

using card_testing::CardMachine;
using card_testing::kBuf;
using card_testing::Queued;
using card_testing::queued;
using card_testing::put_entry;
namespace cfs = card_fs;
using Regs = std::array<std::uint32_t, 32>;

// Background calls and the port driver report under different classes, which lets the tests check
// whose event stands where in the queue.
constexpr std::uint32_t kCall = kCardCallEventClass;
constexpr std::uint32_t kDriver = kCardEventClass;

// A call through the card rows; blocked calls are re-entered while the
// driver is served.
struct Caller {
    // A reference, so that calls made through several Callers act on the same machine.
    CardMachine& m;
    HleCallResult call(std::uint8_t table, std::uint8_t fn, std::uint32_t a0 = 0, std::uint32_t a1 = 0,
                       std::uint32_t a2 = 0) {
        // The limit turns a call that never stops blocking into a test failure instead of an
        // endless loop.
        for (int guard = 0; guard < 4000; ++guard) {
            // The registers are rebuilt for every attempt because a row may overwrite them; a
            // re-entered call must see its original arguments.
            Regs r{};
            r[4] = a0;
            r[5] = a1;
            r[6] = a2;
            r[29] = 0x801FFF00;
            r[31] = 0x80010000;
            const auto out = hle_card_call(m.bus, table, fn, r);
            EXPECT_TRUE(out.has_value());
            if (!out || out->how != HleCallResult::How::Blocked) {
                return out.value_or(HleCallResult{});
            }
            // A blocked call waits for the driver, so without this the next attempt would find
            // nothing changed.
            m.serve();
        }
        ADD_FAILURE() << "the call never finished";
        return {};
    }
};

TEST(HleCardCalls, BuInitLoadsBothPortsAndAnswersZeroWhateverTheLoad) {
    CardMachine m;
    m.bus.sio0.ports[1].card.reset();  // nothing in the second port: its load times out
    Caller c{m};
    const HleCallResult r = c.call(0, 0x55);
    EXPECT_EQ(r.how, HleCallResult::How::Return);
    EXPECT_EQ(r.value, 0u);
    EXPECT_EQ(peek_word(m.bus, cfs::valid), 1u);  // the landed fresh card loads
    EXPECT_EQ(peek_word(m.bus, cfs::valid + 4), 0u);
    EXPECT_EQ(peek_word(m.bus, card_async::bu_init_port), 0u);
    // bu_init does not set the pending word, so card_async_step has nothing to report when these
    // loads' requests finish; only the driver's events may be queued.
    for (const Queued& q : queued(m.bus)) {
        EXPECT_NE(q.event_class, kCall);  // no call event for a failed load
    }
    // A(70h) is the same call.
    EXPECT_EQ(c.call(0, 0x70).value, 0u);

    // A port whose driver holds a request of the game's own is not waited
    // for: its load is refused (and ends) while the other port loads.
    CardMachine busy;
    // The second port gets a loadable card, so that its valid word can show the other port's
    // refusal did not end the call early.
    busy.card(1) = card_testing::card_from(card_testing::formatted_image());
    ASSERT_TRUE(card_request(busy.bus, 0x00, 9, kBuf, kCardRead));
    // Preset to 1, so that the 0 checked below shows that the refused load cleared it.
    poke_word(busy.bus, cfs::valid, 1);
    EXPECT_EQ(Caller{busy}.call(0, 0x55).value, 0u);
    EXPECT_EQ(peek_word(busy.bus, cfs::valid), 0u);
    EXPECT_EQ(peek_word(busy.bus, cfs::valid + 4), 1u);
}

// Each case runs on port 1 of a new machine. The call itself only answers that it has started, and
// the outcome is read from the event queue once the driver has nothing left to do.
TEST(HleCardCalls, CardInfoAndCardLoadRaiseTheirEvents) {
    struct Case {
        const char* what;
        bool present;
        // When false, the first byte of the image is zeroed and the load reports a new card, spec
        // 0x2000.
        bool header;
        std::uint8_t fn;
        std::uint32_t spec;
    };
    const Case cases[] = {
        {"info, card present", true, true, 0xAB, 0x0004},
        {"info, no card", false, true, 0xAB, 0x0100},
        {"load", true, true, 0xAC, 0x0004},
        {"load, no header", true, false, 0xAC, 0x2000},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        CardMachine m;
        auto img = card_testing::formatted_image();
        if (!k.header) {
            img[0] = 0;
        }
        m.card(1) = card_testing::card_from(img);
        if (!k.present) {
            m.bus.sio0.ports[1].card.reset();
        }
        Caller c{m};
        // 0x10 selects the second port, which is why the pending word is checked at + 4 further
        // down.
        EXPECT_EQ(c.call(0, k.fn, 0x10).value, 1u);
        EXPECT_EQ(c.call(0, k.fn, 0x10).value, 0u);  // the port is busy now
        // Nothing delivers here: empty the queue before each transfer so the
        // last one's events are the ones left.
        for (int guard = 0; guard < 200 && (m.pending() || m.running()); ++guard) {
            poke_word(m.bus, 0x0C00, 0);
            m.serve();
        }
        EXPECT_EQ(peek_word(m.bus, card_async::pending + 4), 0u);
        const auto q = queued(m.bus);
        ASSERT_FALSE(q.empty());
        // The call's event stands before the driver's own.
        EXPECT_EQ(q[q.size() - 2], (Queued{kCall, k.spec}));
        EXPECT_EQ(q.back().event_class, kDriver);
    }
}

// A machine with a loaded card in port 0, holding one file of 8192 bytes, and a file control block
// set up for it by hand. The transfer tests can so call the device routines without opening the
// file first.
struct AsyncFile {
    CardMachine m;
    std::uint32_t f = fcb_address(5);
    AsyncFile() {
        auto img = card_testing::formatted_image();
        put_entry(img, 3, 0x51, 8192, 0xFFFF, "F");
        // 384 bytes are three frames, starting at frame 256, the first of block 4, where the data
        // of first sector 3 lies. The pattern wraps: byte 383 holds 1149 modulo 256, which is 125.
        for (std::uint32_t i = 0; i < 384; ++i) {
            img[64 * 4 * 128 + i] = static_cast<std::uint8_t>(i * 3);
        }
        m.card(0) = card_testing::card_from(img);
        // The directory has to be in guest RAM before a transfer, since the frame lookup follows
        // the file's block chain.
        EXPECT_EQ(m.run([&] { return card_load_step(m.bus, 0, false); }), card_result::done);
        poke_word(m.bus, f + fcb::status, 0x8001);
        poke_word(m.bus, f + fcb::unit, 0);
        poke_word(m.bus, f + fcb::size, 8192);
        poke_word(m.bus, f + fcb::first_sector, 3);
        poke_word(m.bus, f + fcb::position, 0);
        // The load has queued driver events of its own; they would otherwise stand in front of the
        // ones the tests compare.
        poke_word(m.bus, 0x0C00, 0);
    }
    // Calls the device routine directly, with k as its kernel function number and the length in
    // bytes. The value comes back as soon as the transfer has started, before the driver has moved
    // any frame.
    std::uint32_t transfer(std::uint8_t k, std::uint32_t length) {
        Regs r{};
        r[4] = f;
        r[5] = kBuf;
        r[6] = length;
        const CardStep s = dev_card_call(m.bus, k, r);
        EXPECT_TRUE(s.finished);  // at once
        return s.value;
    }
};

TEST(HleCardCalls, AsynchronousReadEndsWithTheDescriptorEvent) {
    AsyncFile a;
    EXPECT_EQ(a.transfer(0x22, 384), 384u);
    EXPECT_EQ(peek_word(a.m.bus, card_op::state), 0u);  // the device is free again
    // The device accepts new work although the frames are still to come; the pending word alone
    // marks the read as running.
    EXPECT_EQ(peek_word(a.m.bus, card_async::pending), card_async::kRead);
    a.m.drain();
    EXPECT_EQ(peek_word(a.m.bus, a.f + fcb::position), 384u);
    EXPECT_EQ(card_testing::guest_bytes(a.m.bus, kBuf + 383, 1)[0], static_cast<std::uint8_t>(383 * 3));
    // The first two frames leave just the driver's event. The third completes the read, and its
    // event of class 5, the descriptor, is queued before the driver's own. A read adds no event of
    // the card call class.
    EXPECT_EQ(queued(a.m.bus), (std::vector<Queued>{{kDriver, 4}, {kDriver, 4}, {5, 4}, {kDriver, 4}}));
}

TEST(HleCardCalls, AsynchronousWriteEndsAfterItsClosingProbe) {
    AsyncFile a;
    ram_copy_in(a.m.bus, kBuf, std::vector<std::uint8_t>(128, 0x77));
    EXPECT_EQ(a.transfer(0x23, 128), 128u);
    a.m.drain();
    // One frame was written: the closing probe is a card info request and adds no entry here.
    EXPECT_EQ(a.m.writes, (std::vector<std::uint32_t>{256}));
    EXPECT_EQ(card_testing::frame_of(a.m.card(0), 256), std::vector<std::uint8_t>(128, 0x77));
    // The first driver event belongs to the frame. The probe's completion then queues the
    // descriptor event, the call event and, last, the driver's.
    EXPECT_EQ(queued(a.m.bus), (std::vector<Queued>{{kDriver, 4}, {5, 4}, {kCall, 4}, {kDriver, 4}}));
    EXPECT_EQ(peek_word(a.m.bus, card_async::pending), 0u);
}

TEST(HleCardCalls, FailingAsynchronousFrameInvalidatesTheDirectory) {
    AsyncFile a;
    EXPECT_EQ(a.transfer(0x22, 256), 256u);
    a.m.bus.sio0.ports[0].card.reset();  // pulled out: the frame times out
    a.m.drain();
    EXPECT_EQ(peek_word(a.m.bus, cfs::valid), 0u);
    // Two frames were asked for, but the first one failed, so the position was never moved and no
    // second request followed.
    EXPECT_EQ(peek_word(a.m.bus, a.f + fcb::position), 0u);
    EXPECT_EQ(queued(a.m.bus), (std::vector<Queued>{{kCall, 0x0100}, {kDriver, 0x0100}}));
}

TEST(HleCardCalls, AsynchronousFrameOutsideTheChainEndsWithAnErrorEvent) {
    // A size past the block chain: the first frame is not found. The
    // transfer ends with an error event; the directory stays valid.
    AsyncFile a;
    // The chain still has a single block of 8192 bytes, so position 8192 is the first byte beyond
    // it although the size now allows it.
    poke_word(a.m.bus, a.f + fcb::size, 2 * 8192);
    poke_word(a.m.bus, a.f + fcb::position, 8192);
    // The start answers with the full length even though its first step has already ended the
    // transfer; the failure shows only in the event.
    EXPECT_EQ(a.transfer(0x22, 256), 256u);
    EXPECT_EQ(peek_word(a.m.bus, card_async::pending), 0u);
    EXPECT_EQ(peek_word(a.m.bus, card_async::in_flight), 0u);
    EXPECT_FALSE(a.m.pending());
    EXPECT_EQ(peek_word(a.m.bus, cfs::valid), 1u);
    EXPECT_EQ(peek_word(a.m.bus, a.f + fcb::position), 8192u);
    // No driver event stands here because no request ever reached the driver.
    EXPECT_EQ(queued(a.m.bus), (std::vector<Queued>{{kCall, 0x8000}}));
}

TEST(HleCardCalls, StartsReArmTheDeliveredCardEvents) {
    // Delivered (status 0x4000) blocks of mode 0x2000: the four card specs
    // go back to 0x2000 when a probe, a load or an asynchronous transfer
    // starts; another spec, another class and mode 0x1000 stay delivered.
    const struct {
        // The last field is the status expected after the start; all blocks begin as 0x4000.
        std::uint32_t cls, spec, mode, after;
    } blocks[] = {
        {kCall, 0x0004, 0x2000, 0x2000}, {kCall, 0x0100, 0x2000, 0x2000}, {kCall, 0x2000, 0x2000, 0x2000},
        {kCall, 0x8000, 0x2000, 0x2000}, {kCall, 0x8001, 0x2000, 0x4000}, {kDriver, 0x0004, 0x2000, 0x4000},
        {kCall, 0x0004, 0x1000, 0x4000},
    };
    const auto arm = [&](Bus& bus) {
        const std::uint32_t table = peek_word(bus, 0x0120);
        // A failed assertion leaves only this lambda, not the test. It makes sure that the table
        // has room for all seven blocks, 196 bytes, before they are written.
        ASSERT_GE(peek_word(bus, 0x0124) / 28, std::size(blocks));
        for (std::uint32_t i = 0; i < std::size(blocks); ++i) {
            poke_word(bus, table + 28 * i + 0, blocks[i].cls);
            poke_word(bus, table + 28 * i + 4, 0x4000);
            poke_word(bus, table + 28 * i + 8, blocks[i].spec);
            poke_word(bus, table + 28 * i + 12, blocks[i].mode);
        }
    };
    const std::pair<const char*, std::function<void(AsyncFile&)>> starts[] = {
        {"_card_info", [](AsyncFile& a) { EXPECT_EQ(Caller{a.m}.call(0, 0xAB, 0x00).value, 1u); }},
        {"_card_load", [](AsyncFile& a) { EXPECT_EQ(Caller{a.m}.call(0, 0xAC, 0x00).value, 1u); }},
        {"asynchronous read", [](AsyncFile& a) { EXPECT_EQ(a.transfer(0x22, 128), 128u); }},
    };
    for (const auto& [what, start] : starts) {
        SCOPED_TRACE(what);
        // A new machine for each start, since an operation left pending would make the next one
        // answer busy.
        AsyncFile a;
        arm(a.m.bus);
        start(a);
        const std::uint32_t table = peek_word(a.m.bus, 0x0120);
        for (std::uint32_t i = 0; i < std::size(blocks); ++i) {
            // The driver has not been served since the start, so the change comes from the
            // starting call itself and not from a completion.
            EXPECT_EQ(peek_word(a.m.bus, table + 28 * i + 4), blocks[i].after) << i;
        }
    }
}

TEST(HleCardCalls, BufsCallbacksAppendUntilTheQueueIsFull) {
    CardMachine m;
    const std::pair<std::uint8_t, std::uint32_t> rows[] = {
        {0xA7, 0x0004}, {0xA8, 0x8000}, {0xA9, 0x0100}, {0xAA, 0x2000}, {0xAE, 0x8000}};
    for (const auto& [fn, spec] : rows) {
        SCOPED_TRACE(::testing::Message() << std::hex << int{fn});
        // With the queue emptied, the event handed out below can only be the one this callback
        // adds.
        poke_word(m.bus, 0x0C00, 0);
        Regs r{};
        r[2] = 0x1234;
        const auto out = hle_card_call(m.bus, 0, fn, r);
        ASSERT_TRUE(out.has_value());
        // The queued event is delivered before the call returns, with v0 kept.
        EXPECT_EQ(out->how, HleCallResult::How::Jump);
        EXPECT_EQ(r[4], kCall);
        EXPECT_EQ(r[5], spec);
        EXPECT_EQ(peek_word(m.bus, 0x0C48), 0x1234u);
        EXPECT_EQ(peek_word(m.bus, 0x0C00), 0u);
    }
    poke_word(m.bus, 0x0C00, 0);
    // Eight events fill the queue, so the callback that follows finds no room for its own.
    for (std::uint32_t i = 0; i < 8; ++i) {
        ASSERT_TRUE(queue_event(m.bus, i, i));
    }
    Regs r{};
    static_cast<void>(hle_card_call(m.bus, 0, 0xAA, r));
    EXPECT_EQ(r[4], 0u);  // the first queued event goes out; the callback's was dropped
    std::vector<Queued> rest;
    for (std::uint32_t i = 1; i < 8; ++i) {
        rest.push_back({i, i});
    }
    // The remaining seven keep their order, and no event of the card call class stands at the end.
    EXPECT_EQ(queued(m.bus), rest);
}

TEST(HleCardCalls, UnDeliverEventReArmsEveryMatchingBlock) {
    CardMachine m;
    const std::uint32_t table = peek_word(m.bus, 0x0120);
    ASSERT_GE(peek_word(m.bus, 0x0124) / 28, 4u);
    const struct {
        // The first two blocks are identical, which shows that the search goes on after a match.
        // The others differ in mode or spec alone and must stay delivered.
        std::uint32_t cls, status, spec, mode, after;
    } blocks[] = {
        {kCall, 0x4000, 0x0004, 0x2000, 0x2000},
        {kCall, 0x4000, 0x0004, 0x2000, 0x2000},
        {kCall, 0x4000, 0x0004, 0x1000, 0x4000},
        {kCall, 0x4000, 0x0100, 0x2000, 0x4000},
    };
    for (std::uint32_t i = 0; i < 4; ++i) {
        poke_word(m.bus, table + 28 * i + 0, blocks[i].cls);
        poke_word(m.bus, table + 28 * i + 4, blocks[i].status);
        poke_word(m.bus, table + 28 * i + 8, blocks[i].spec);
        poke_word(m.bus, table + 28 * i + 12, blocks[i].mode);
    }
    Caller c{m};
    EXPECT_EQ(c.call(1, 0x20, kCall, 0x0004).value, 0u);
    for (std::uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(peek_word(m.bus, table + 28 * i + 4), blocks[i].after) << i;
    }
}

TEST(HleCardCalls, DriverRowsThroughTheDispatcher) {
    CardMachine m;
    Caller c{m};
    // Sector 1024 is still accepted while 1025 is refused below, on a port that is free; this pins
    // the upper limit.
    EXPECT_EQ(c.call(1, 0x4F, 0x00, 1024, kBuf).value, 1u);  // _card_read of sector 1024
    EXPECT_EQ(c.call(1, 0x4E, 0x00, 3, kBuf).value, 0u);     // the port is taken
    EXPECT_EQ(c.call(1, 0x4E, 0x10, 1025, kBuf).value, 0u);
    // The info request ignores the sector argument, so even 99999 is accepted.
    EXPECT_EQ(c.call(1, 0x4D, 0x10, 99999).value, 1u);
    const HleCallResult init = c.call(1, 0x4A, 1);
    EXPECT_TRUE(init.flush);
    Regs r{};
    r[4] = 0;
    poke_word(m.bus, card_word::status, 2);
    // The dispatcher and bios_call_would_block must agree on when B(5Dh) waits, so both are asked
    // for a busy and for a ready status.
    EXPECT_EQ(hle_card_call(m.bus, 1, 0x5D, r)->how, HleCallResult::How::Blocked);
    EXPECT_TRUE(bios_call_would_block(0x1300 + 4 * 0x5D, m.bus, r));
    poke_word(m.bus, card_word::status, 0x11);
    EXPECT_EQ(hle_card_call(m.bus, 1, 0x5D, r)->value, 0x11u);
    EXPECT_FALSE(bios_call_would_block(0x1300 + 4 * 0x5D, m.bus, r));
    const HleCallResult start = c.call(1, 0x4B);
    EXPECT_EQ(start.how, HleCallResult::How::Jump);
    // A row that is not a card call gives an empty result rather than a value of 0.
    EXPECT_FALSE(hle_card_call(m.bus, 1, 0x12, r).has_value());
}

}  // namespace
}  // namespace corvane
