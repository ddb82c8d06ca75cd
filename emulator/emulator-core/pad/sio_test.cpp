/*
 * Checks the serial port by writing its registers and moving a hand-kept cycle count from one
 * deadline to the next. Most tests use Port, which owns an Sio and its clock; its xfer runs one
 * byte through transfer and acknowledge, and send wraps a whole exchange in select and release.
 * Others set Sio fields directly to reach a state quickly. The interrupt tests go through sio_sync
 * with a real scheduler and interrupt controller, since sio_advance alone only latches the
 * request.
 */
#include "emulator-core/pad/sio.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "emulator-core/irq/interrupt_controller.hpp"
#include "emulator-core/scheduler/scheduler.hpp"

namespace corvane {
namespace {

constexpr std::uint16_t kSelectSlot1 = kSioCtrlSelect | kSioCtrlRxEnable;
// Slot 1 is the absence of the slot bit: the two values are 0x0006 and 0x2006.
constexpr std::uint16_t kSelectSlot2 = kSelectSlot1 | kSioCtrlSlot2;

// What one byte brings back: the value read from DATA, and whether an acknowledge was scheduled
// for it.
struct Reply {
    std::uint8_t value;
    bool ack;
    bool operator==(const Reply&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Reply& r) {
    // The int conversion prints the byte as a number; a std::uint8_t would be streamed as a
    // character.
    return os << "{" << int{r.value} << (r.ack ? ",ack}" : "}");
}

// A port driven byte by byte the way a game does: write DATA, wait for the
// transfer, read the byte, wait out the acknowledge.
struct Port {
    Sio sio = new_sio();
    Cycle now = 1000;

    void ctrl(std::uint16_t value) { sio_write_register(sio, kSioCtrl, value, now); }

    // Needs an idle port. On a busy one the byte would only be queued, and transfer_end would
    // belong to the byte before it. With BAUD 0, a pad address byte written at 1000 ends at 2360,
    // its acknowledge starts at 2650 and the pulse ends at 2750.
    Reply xfer(std::uint8_t b) {
        sio_write_register(sio, kSioData, b, now);
        now = *sio.transfer_end;
        sio_advance(sio, now);
        const auto value = static_cast<std::uint8_t>(sio_read(sio, kSioData));
        // Taken before the clock moves on, because ack_pending is cleared when the pulse starts.
        const bool ack = sio.ack_pending;
        if (ack) {
            now = *sio.ack_at;
            sio_advance(sio, now);
            now = *sio.ack_end;
            sio_advance(sio, now);
        }
        return {value, ack};
    }

    // The final release returns the devices to waiting for an address, so calls on one Port are
    // separate exchanges, while the clock and device contents carry over.
    std::vector<Reply> send(std::uint16_t select, const std::vector<std::uint8_t>& bytes) {
        ctrl(select);
        std::vector<Reply> out;
        for (std::uint8_t b : bytes) {
            out.push_back(xfer(b));
        }
        ctrl(0);  // release
        return out;
    }
};

TEST(Sio, NewPort) {
    const Sio s = new_sio();
    ASSERT_TRUE(s.ports[0].controller);
    ASSERT_TRUE(s.ports[0].card);
    EXPECT_FALSE(s.ports[1].controller);
    ASSERT_TRUE(s.ports[1].card);
    EXPECT_TRUE(s.ports[0].card->fresh);
    EXPECT_FALSE(s.ports[0].target);
    EXPECT_EQ(s.ack_delay, 328u);
    EXPECT_EQ(s.ack_width, 92u);
    EXPECT_EQ(s.response_byte, 0xFF);
    EXPECT_EQ(s.mode, 0);
    EXPECT_EQ(s.control, 0);
    EXPECT_EQ(s.baud, 0);
}

TEST(Sio, DigitalPoll) {
    Port p;
    p.sio.ports[0].controller->buttons = 0x1234;
    const auto r = p.send(kSelectSlot1, {0x01, 0x42, 0x00, 0x00, 0x00});
    // The pad sends its buttons inverted, low byte first: 0x1234 becomes 0xEDCB, hence 0xCB and
    // then 0xED. The last byte of a poll carries no acknowledge.
    EXPECT_EQ(r, (std::vector<Reply>{{0xFF, true}, {0x41, true}, {0x5A, true}, {0xCB, true}, {0xED, false}}));
    EXPECT_EQ(p.sio.ports[0].controller->completed_polls, 1u);
}

TEST(Sio, AddressBytesAndMissingDevices) {
    Port p;
    // Slot 2 has no pad: no answer, no acknowledge; its card answers 0x81.
    EXPECT_EQ(p.send(kSelectSlot2, {0x01, 0x42}), (std::vector<Reply>{{0xFF, false}, {0xFF, false}}));
    EXPECT_EQ(p.send(kSelectSlot2, {0x81, 0x52}), (std::vector<Reply>{{0xFF, true}, {0x08, true}}));
    // An unknown address byte leaves the slot waiting for an address.
    EXPECT_EQ(p.send(kSelectSlot1, {0x02, 0x01, 0x42}),
              (std::vector<Reply>{{0xFF, false}, {0xFF, true}, {0x41, true}}));
    // Not selected: 0xFF, nothing acknowledged, the pad untouched.
    EXPECT_EQ(p.send(kSioCtrlRxEnable, {0x01, 0x42}), (std::vector<Reply>{{0xFF, false}, {0xFF, false}}));
    // The slot 1 exchange above stopped after the command byte, so it doesn't count as a completed
    // poll either.
    EXPECT_EQ(p.sio.ports[0].controller->completed_polls, 0u);
}

TEST(Sio, MemoryCardReadThroughThePort) {
    Port p;
    std::vector<std::uint8_t> bytes{0x81, 0x52, 0, 0, 0, 0};
    // A full read takes 140 bytes: 10 before the data, 128 of data at indexes 10 to 137, the
    // checksum at 138 and the end byte at 139.
    bytes.resize(140, 0);
    const auto r = p.send(kSelectSlot1, bytes);
    EXPECT_EQ(r[1], (Reply{0x08, true}));
    // The first data byte of sector 0 on a formatted card.
    EXPECT_EQ(r[10], (Reply{'M', true}));
    EXPECT_EQ(r[138], (Reply{0x00, true}));
    EXPECT_EQ(r[139], (Reply{0x47, false}));
    EXPECT_EQ(p.sio.card_command, 0);  // cleared by the release
}

// Steps through each byte by hand instead of using xfer, because the delay and length are compared
// right after the write, before the transfer has ended.
TEST(Sio, AcknowledgeTimingTables) {
    struct Case {
        std::uint16_t select;
        std::vector<std::uint8_t> bytes;
        std::vector<std::pair<Cycle, Cycle>> timing;  // per byte: delay, length
    };
    std::vector<std::uint8_t> read{0x81, 0x52, 0, 0, 0, 0, 0, 0};
    // Same length and slot as the read, but with another command: index 6 must then show the
    // ordinary 104 cycles and not the 29,500 of a sector fetch.
    std::vector<std::uint8_t> get_id{0x81, 0x53, 0, 0, 0, 0, 0, 0};
    const Case cases[] = {
        {kSelectSlot1,
         {0x01, 0x42, 0, 0, 0, 0, 0, 0, 0},
         {{290, 100}, {311, 92}, {260, 92}, {254, 92}, {101, 92}, {320, 92}, {320, 92}, {325, 92}, {328, 92}}},
        {kSelectSlot1, read, {{341, 44}, {309, 44}, {146, 48}, {146, 50}, {104, 44}, {104, 44}, {29'500, 44}, {104, 44}}},
        {kSelectSlot2, read, {{316, 74}, {177, 74}, {100, 80}, {122, 86}, {361, 68}, {361, 68}, {22'600, 68}, {361, 68}}},
        {kSelectSlot1, get_id, {{341, 44}, {309, 44}, {146, 48}, {146, 50}, {104, 44}, {104, 44}, {104, 44}, {104, 44}}},
    };
    for (const Case& c : cases) {
        // A new port for each case starts the byte index at 0.
        Port p;
        p.ctrl(c.select);
        if (c.bytes[0] == 0x01) {
            // The ninth byte needs a command that runs that long.
            p.sio.ports[0].controller->mode = PadMode::Analog;
        }
        for (std::size_t i = 0; i < c.bytes.size(); ++i) {
            sio_write_register(p.sio, kSioData, c.bytes[i], p.now);
            // Set for every byte, acknowledged or not, so this check also covers bytes that bring
            // no pulse.
            EXPECT_EQ(p.sio.ack_delay, c.timing[i].first) << i;
            EXPECT_EQ(p.sio.ack_width, c.timing[i].second) << i;
            p.now = *p.sio.transfer_end;
            sio_advance(p.sio, p.now);
            if (p.sio.ack_pending) {
                // The start is measured from the end of the transfer, and the end of the pulse
                // below from its start.
                EXPECT_EQ(*p.sio.ack_at, p.now + c.timing[i].first) << i;
                p.now = *p.sio.ack_at;
                sio_advance(p.sio, p.now);
                EXPECT_EQ(*p.sio.ack_end, p.now + c.timing[i].second) << i;
                EXPECT_TRUE(p.sio.ack_line);
                p.now = *p.sio.ack_end;
                sio_advance(p.sio, p.now);
                EXPECT_FALSE(p.sio.ack_line);
            }
        }
    }
}

// The port stays unselected, as the byte time depends on BAUD alone. The largest value, 0xFFFF,
// gives 65,535 * 10 = 655,350 cycles, which no longer fits in 16 bits.
TEST(Sio, ByteTimeFromBaud) {
    const std::pair<std::uint16_t, Cycle> cases[] = {{0x88, 1360}, {0, 1360}, {1, 10}, {0xFFFF, 655'350}};
    for (auto [baud, cycles] : cases) {
        Sio s = new_sio();
        sio_write_register(s, kSioBaud, baud, 0);
        sio_write_register(s, kSioData, 0x01, 500);
        EXPECT_EQ(*s.transfer_end, 500 + cycles) << baud;
    }
}

TEST(Sio, QueuedByteStartsAtThePreviousEndAndIsReplaced) {
    Port p;
    p.ctrl(kSelectSlot1);
    sio_write_register(p.sio, kSioData, 0x01, p.now);
    const Cycle first_end = *p.sio.transfer_end;
    // The first byte runs from 1000 to 2360, so the writes at 1010 and 1020 both find the port
    // busy and compete for the single queue slot.
    sio_write_register(p.sio, kSioData, 0x99, p.now + 10);
    sio_write_register(p.sio, kSioData, 0x42, p.now + 20);  // replaces 0x99
    EXPECT_EQ(sio_read(p.sio, kSioStat) & 1, 0u);           // a byte is queued
    sio_advance(p.sio, first_end);
    // The queued byte starts at 2360, where the first one ended, and so ends at 3720.
    EXPECT_EQ(*p.sio.transfer_end, first_end + 1360);
    EXPECT_FALSE(p.sio.ack_pending);  // the first byte's acknowledge never happens
    EXPECT_EQ(sio_read(p.sio, kSioStat) & 1, 1u);
    sio_advance(p.sio, first_end + 1360);
    EXPECT_EQ(sio_read(p.sio, kSioData), 0x41);  // the pad saw 0x42, not 0x99
}

TEST(Sio, StatusBits) {
    Port p;
    EXPECT_EQ(sio_read(p.sio, kSioStat), 0x5);  // nothing queued, no transfer
    // Interrupts on acknowledge are enabled so that bit 9 can be seen as well.
    p.ctrl(kSelectSlot1 | kSioCtrlAckIrq);
    sio_write_register(p.sio, kSioData, 0x01, p.now);
    EXPECT_EQ(sio_read(p.sio, kSioStat), 0x1);
    p.now = *p.sio.transfer_end;
    sio_advance(p.sio, p.now);
    EXPECT_EQ(sio_read(p.sio, kSioStat), 0x7);  // RX full
    p.now = *p.sio.ack_at;
    sio_advance(p.sio, p.now);
    // 0x200 for the interrupt and 0x80 for the acknowledge line, on top of the 0x7 from before.
    EXPECT_EQ(sio_read(p.sio, kSioStat), 0x287);  // /ACK and IRQ
    EXPECT_EQ(sio_read(p.sio, kSioData), 0xFF);
    // The pad's reply to its address byte is 0xFF too, so the value alone can't show that the
    // buffer is empty; the status below does, with bit 1 gone from 0x287.
    EXPECT_EQ(sio_read(p.sio, kSioData), 0xFF);  // empty now
    EXPECT_EQ(sio_read(p.sio, kSioStat), 0x285);
}

TEST(Sio, RegistersAsStored) {
    Sio s = new_sio();
    EXPECT_TRUE(sio_write_register(s, kSioMode, 0xFFFF, 0));
    EXPECT_EQ(sio_read(s, kSioMode), 0x13F);
    // Writing 0xFFFF would reset the port instead. Bit 4 is set here but not stored, which turns
    // 0xFFBF into 0xFFAF.
    EXPECT_TRUE(sio_write_register(s, kSioCtrl, 0xFFBF, 0));  // bit 6 clear
    EXPECT_EQ(sio_read(s, kSioCtrl), 0xFFAF);
    EXPECT_TRUE(s.selected);
    EXPECT_TRUE(sio_write_register(s, kSioBaud, 0x1234, 0));
    EXPECT_EQ(sio_read(s, kSioBaud), 0x1234);
    EXPECT_TRUE(sio_write_register(s, kSioStat, 0xFFFF, 0));
    // The addresses refused here and on the next line lie between registers, yet both writes still
    // count as activity.
    EXPECT_FALSE(sio_write_register(s, 0x1F801042, 1, 0));
    EXPECT_FALSE(sio_write_register(s, 0x1F80104C, 1, 0));
    // Byte writes reach DATA only, so CTRL is refused even though its address is valid.
    EXPECT_FALSE(sio_write_data(s, kSioCtrl, 1, 0));
    EXPECT_TRUE(sio_write_data(s, kSioData | 0x80000000, 1, 0));  // segment bits ignored
    EXPECT_EQ(sio_read(s, 0x1F80104C), 0);
    EXPECT_EQ(s.activity, 8u);  // every write call; reads other than DATA don't count
}

TEST(Sio, ResetClearsThePortButNotTheDevices) {
    Port p;
    p.ctrl(kSelectSlot1 | kSioCtrlAckIrq);
    sio_write_register(p.sio, kSioMode, 0x0D, p.now);
    sio_write_register(p.sio, kSioBaud, 0x88, p.now);
    (void)p.xfer(0x01);
    (void)p.xfer(0x42);
    // The first of these two writes starts a transfer and the second is queued, which gives the
    // reset both to clear.
    sio_write_register(p.sio, kSioData, 0x00, p.now);
    sio_write_register(p.sio, kSioData, 0x00, p.now);
    // A marker: it survives if the reset only releases the pad, and would be lost if the pad were
    // replaced.
    p.sio.ports[0].controller->buttons = 0x55;
    // Select is written along with reset to show that it is ignored.
    p.ctrl(kSioCtrlReset | kSelectSlot1);
    const Sio& s = p.sio;
    EXPECT_EQ(s.mode, 0);
    EXPECT_EQ(s.control, 0);
    EXPECT_EQ(s.baud, 0);
    EXPECT_FALSE(s.irq_flag);
    EXPECT_FALSE(s.busy);
    EXPECT_FALSE(s.transfer_end);
    EXPECT_FALSE(s.tx_queued);
    EXPECT_FALSE(s.rx_byte);
    EXPECT_FALSE(s.selected);
    EXPECT_EQ(s.exchange_index, 0u);
    EXPECT_FALSE(s.ports[0].target);
    EXPECT_EQ(s.ports[0].controller->byte_index, 0);
    EXPECT_EQ(s.ports[0].controller->buttons, 0x55);
    EXPECT_FALSE(sio_next_deadline(s));
}

// Follows one digital poll of five bytes. The first three leave irq_flag set, the fourth comes
// after an acknowledge through CTRL, and the fifth gets no /ACK from the pad.
TEST(Sio, InterruptOncePerAcknowledgedByteAfterEachAcknowledge) {
    Port p;
    Scheduler sched = new_scheduler();
    InterruptController irq;
    auto sync = [&] { sio_sync(p.sio, sched, irq, p.now); };

    p.ctrl(kSelectSlot1 | kSioCtrlAckIrq);
    for (std::uint8_t b : {0x01, 0x42, 0x00}) {
        sio_write_register(p.sio, kSioData, b, p.now);
        sync();
        // The scheduler follows the port's next deadline.
        ASSERT_EQ(sched_deadline(sched, EventKind::SioPort), p.sio.transfer_end);
        p.now = *p.sio.transfer_end;
        sync();
        ASSERT_EQ(sched_deadline(sched, EventKind::SioPort), p.sio.ack_at);
        p.now = *p.sio.ack_at;
        sync();
        p.now = *p.sio.ack_end;
        sync();
        // With the pulse over the port has no deadline left, so sio_sync must have cancelled the
        // event.
        EXPECT_FALSE(sched_is_pending(sched, EventKind::SioPort));
        (void)sio_read(p.sio, kSioData);
    }
    // IRQ stays set until acknowledged, so only the first byte raised IRQ 7.
    EXPECT_EQ(irq.irq_raise_counts[kIrqSio], 1u);
    EXPECT_TRUE(p.sio.irq_flag);

    for (std::uint8_t b : {0x00}) {
        // Select stays set in this write, so the poll goes on with its fourth byte instead of
        // starting again.
        p.ctrl(kSelectSlot1 | kSioCtrlAckIrq | kSioCtrlAcknowledge);
        EXPECT_FALSE(p.sio.irq_flag);
        sio_write_register(p.sio, kSioData, b, p.now);
        p.now = *p.sio.transfer_end;
        sync();
        p.now = *p.sio.ack_at;
        sync();
    }
    EXPECT_EQ(irq.irq_raise_counts[kIrqSio], 2u);
    EXPECT_EQ(irq.irq_status, 1u << kIrqSio);

    // The last byte of the poll is not acknowledged: no interrupt.
    p.ctrl(kSelectSlot1 | kSioCtrlAckIrq | kSioCtrlAcknowledge);
    sio_write_register(p.sio, kSioData, 0x00, p.now);
    // Far beyond the longest pad delay of 328 cycles, so a wrongly scheduled acknowledge would
    // have shown up by now.
    p.now = *p.sio.transfer_end + 10'000;
    sync();
    EXPECT_EQ(irq.irq_raise_counts[kIrqSio], 2u);
}

TEST(Sio, EventsPastDueAreAllProcessedAndScheduledNotBeforeNow) {
    Port p;
    Scheduler sched = new_scheduler();
    InterruptController irq;
    p.ctrl(kSelectSlot1);
    sio_write_register(p.sio, kSioData, 0x01, p.now);
    sio_write_register(p.sio, kSioData, 0x42, p.now);
    const Cycle end1 = *p.sio.transfer_end;
    // Long after both transfers and the second acknowledge.
    sio_sync(p.sio, sched, irq, end1 + 1360 + 311 + 92);
    EXPECT_FALSE(p.sio.busy);
    EXPECT_FALSE(p.sio.ack_line);
    EXPECT_EQ(sio_read(p.sio, kSioData), 0x41);
    EXPECT_FALSE(sched_is_pending(sched, EventKind::SioPort));
    // The four events are two transfer ends, one acknowledge start and one acknowledge end; the
    // first byte's acknowledge was dropped because a byte was queued.
    EXPECT_EQ(p.sio.activity, 3u + 4u + 1u);  // 3 writes, 4 events, 1 DATA read

    // The scheduler never gets a deadline before the current cycle.
    Sio s = new_sio();
    // A transfer placed by hand in the future: with `now` at 10 it must not run, and its deadline
    // is passed on unchanged.
    s.transfer_end = 50;
    s.busy = true;
    Scheduler sched2 = new_scheduler();
    sio_sync(s, sched2, irq, 10);
    EXPECT_EQ(sched_deadline(sched2, EventKind::SioPort), 50u);
}

TEST(Sio, ReleaseByDroppingSelect) {
    Port p;
    p.ctrl(kSelectSlot1);
    (void)p.xfer(0x01);
    (void)p.xfer(0x42);
    // Starts the third byte of the poll and leaves it in flight, so the release has a transfer to
    // cancel and a pad to rewind.
    sio_write_register(p.sio, kSioData, 0x00, p.now);
    p.ctrl(kSioCtrlRxEnable);  // select dropped mid-transfer
    EXPECT_FALSE(p.sio.busy);
    EXPECT_FALSE(p.sio.transfer_end);
    EXPECT_FALSE(p.sio.ports[0].target);
    EXPECT_EQ(p.sio.ports[0].controller->byte_index, 0);
    EXPECT_EQ(p.sio.exchange_index, 0u);
    // A fresh exchange starts from the address byte.
    EXPECT_EQ(p.send(kSelectSlot1, {0x01, 0x42}), (std::vector<Reply>{{0xFF, true}, {0x41, true}}));
}

TEST(Sio, InsertAndTakeTheCard) {
    Sio s = new_sio();
    s.ports[0].controller->buttons = 0x0F;
    s.ports[0].controller->mode = PadMode::Analog;
    // An exchange under way, which inserting a card must break off without touching the pad's own
    // state.
    s.ports[0].target = PortTarget::Controller;
    // Marks slot 2's card, to show later that only slot 1's was replaced.
    s.ports[1].card->image[3] = 0x33;

    std::vector<std::uint8_t> image(131'072);
    for (std::size_t i = 0; i < image.size(); ++i) {
        // Gives neighbouring bytes different values, so a shifted or partial copy would not
        // compare equal: index 1 holds 13, index 20 holds 260 - 256 = 4.
        image[i] = static_cast<std::uint8_t>(i * 13);
    }
    insert_memory_card(s, image);
    ASSERT_TRUE(s.ports[0].card);
    EXPECT_EQ(s.ports[0].card->image, image);
    EXPECT_FALSE(s.ports[0].card->fresh);
    EXPECT_FALSE(s.ports[0].target);
    EXPECT_EQ(s.ports[0].controller->buttons, 0x0F);
    EXPECT_EQ(s.ports[0].controller->mode, PadMode::Analog);
    EXPECT_EQ(s.ports[1].card->image[3], 0x33);
    EXPECT_TRUE(s.ports[1].card->fresh);
    EXPECT_FALSE(take_changed_card(s));  // not written yet

    // A good write through the port, then the image comes back exactly once.
    Port p;
    p.sio = std::move(s);
    // A write to sector 0x0010, which begins at byte 16 * 128 = 2048 of the image.
    std::vector<std::uint8_t> bytes{0x81, 0x57, 0, 0, 0x00, 0x10};
    // The checksum is the XOR of both address bytes and the data. Starting at 0x00 ^ 0x10 = 0x10,
    // the 128 equal data bytes cancel in pairs, so it ends at 0x10 again.
    std::uint8_t sum = 0x10;
    for (int i = 0; i < 128; ++i) {
        bytes.push_back(0xEE);
        sum ^= 0xEE;
    }
    bytes.push_back(sum);
    bytes.insert(bytes.end(), {0, 0, 0});
    EXPECT_EQ(p.send(kSelectSlot1, bytes).back(), (Reply{0x47, false}));
    auto taken = take_changed_card(p.sio);
    ASSERT_TRUE(taken);
    ASSERT_EQ(taken->size(), 131'072u);
    EXPECT_EQ((*taken)[0x10 * 128], 0xEE);
    // Byte 0 lies outside the written sector and must keep its old value.
    EXPECT_EQ((*taken)[0], image[0]);
    EXPECT_FALSE(take_changed_card(p.sio));

    // A wrong-sized image gives a freshly formatted card.
    insert_memory_card(p.sio, std::vector<std::uint8_t>(1000, 0x11));
    EXPECT_TRUE(p.sio.ports[0].card->fresh);
    EXPECT_EQ(p.sio.ports[0].card->image[0], 'M');
    // A card formatted by insertion doesn't count as changed, so it isn't handed back to the host.
    EXPECT_FALSE(take_changed_card(p.sio));

    p.sio.ports[0].card.reset();
    EXPECT_FALSE(take_changed_card(p.sio));
}

TEST(Sio, ResetControllerPortsAndButtons) {
    Sio s = new_sio();
    set_pad_buttons(s, 0xBEEF);
    EXPECT_EQ(s.ports[0].controller->buttons, 0xBEEF);
    s.ports[0].controller->mode = PadMode::Config;
    // Mode, motor map and buttons are all moved away from their defaults, so a pad that was only
    // released, not replaced, would fail the checks below.
    s.ports[0].controller->motor_map[0] = 0x01;
    s.ports[0].target = PortTarget::MemoryCard;
    s.ports[0].card->image[5] = 0x77;
    reset_controller_ports(s);
    EXPECT_EQ(s.ports[0].controller->buttons, 0);
    EXPECT_EQ(s.ports[0].controller->mode, PadMode::Digital);
    EXPECT_EQ(s.ports[0].controller->motor_map[0], 0xFF);
    // The target is dropped even though it named the card, while the card's contents stay.
    EXPECT_FALSE(s.ports[0].target);
    EXPECT_EQ(s.ports[0].card->image[5], 0x77);

    s.ports[0].controller.reset();
    set_pad_buttons(s, 1);  // no pad: nothing to write
    EXPECT_FALSE(s.ports[0].controller);
}

}  // namespace
}  // namespace corvane
