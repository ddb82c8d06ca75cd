// The CD-ROM controller and its timing: registers, response queue with
// postponement and deferred data-ready, the exact delays, seeks, reads and
// dropped sectors.
#include "emulator-core/cdrom/cdrom.hpp"
#include "emulator-core/cdrom/cdrom_internal.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "emulator-core/testing/disc_fixtures.hpp"

namespace corvane {
namespace {


// A disc of `sectors` data sectors starting at 00:02:00; user byte 0 of each
// holds its LBA's low byte.
Disc data_disc(std::uint32_t sectors, std::shared_ptr<SectorSource>* keep = nullptr) {
    std::vector<std::uint8_t> iso(std::size_t{sectors} * 2048, 0);
    for (std::uint32_t i = 0; i < sectors; ++i) {
        iso[std::size_t{i} * 2048] = static_cast<std::uint8_t>(i);
    }
    std::shared_ptr<SectorSource> src = testing::memory_source(testing::raw_mode2_image(iso, testing::mode2(false)));
    if (keep != nullptr) {
        *keep = src;
    }
    return disc_from_sector_source(src);
}

struct Drive {
    CdRom cd = new_cdrom();
    Cycle now = 0;

    explicit Drive(std::optional<Disc> disc = std::nullopt) {
        if (disc) {
            cdrom_insert_disc(cd, std::move(disc));
        }
    }
    void reg(std::uint32_t r, std::uint8_t index, std::uint8_t v) {
        cdrom_write_byte(cd, kCdromBase, index, now);
        cdrom_write_byte(cd, kCdromBase + r, v, now);
    }
    void command(std::uint8_t c, std::initializer_list<std::uint8_t> params = {}) {
        for (std::uint8_t p : params) {
            reg(2, 0, p);
        }
        reg(1, 0, c);
    }
    void ack() { reg(3, 1, 0x1F); }
    // Services the drive at its next event; returns whether a response came.
    bool step() {
        if (cd.next_event == kNever) {
            return false;
        }
        now = std::max(now, cd.next_event + 1);
        return cdrom_service(cd, now);
    }
    // Runs to the next delivered response; its due time (a response is
    // delivered at the first service after its due time).
    Cycle next_response() {
        for (int i = 0; i < 100000; ++i) {
            if (cd.next_event == kNever) {
                ADD_FAILURE() << "no response pending";
                return 0;
            }
            const Cycle due = cd.next_event;
            if (step()) {
                return due;
            }
        }
        ADD_FAILURE() << "no response delivered";
        return 0;
    }
    // Issues a command answered by an acknowledge and a completion; the
    // cycles from the acknowledge's delivery to the completion, both taken,
    // as the console's programs time a completion.
    Cycle completion_time(std::uint8_t c) {
        command(c);
        next_response();
        EXPECT_EQ(flag(), 3);
        const Cycle acknowledged = now;
        ack();
        const Cycle took = next_response() - acknowledged;
        EXPECT_EQ(flag(), 2);
        ack();
        return took;
    }
    std::vector<std::uint8_t> response() {
        std::vector<std::uint8_t> out;
        cdrom_write_byte(cd, kCdromBase, 1, now);
        while (cdrom_read_byte(cd, kCdromBase, now) & 0x20) {
            out.push_back(cdrom_read_byte(cd, kCdromBase + 1, now));
        }
        return out;
    }
    std::uint8_t flag() const { return cd.interrupt_flag; }
};

TEST(CdromController, AcknowledgeDelays) {
    struct Case {
        bool disc;
        bool playing;
        Cycle least, most;
    };
    // With a disc the delay falls between 24,000 and 175,000 cycles, where
    // the command's cycle puts it; Play adds 112,896.
    for (const Case c : {Case{false, false, 15000, 15000}, Case{true, false, 24000, 175000},
                         Case{false, true, 127896, 127896}, Case{true, true, 136896, 287896}}) {
        Drive d(c.disc ? std::optional<Disc>(data_disc(10)) : std::nullopt);
        d.now = 1000;
        if (c.playing) {
            d.cd.status_bits |= 0x80;
        }
        d.command(0x01);
        EXPECT_TRUE(d.cd.busy);
        const Cycle took = d.next_response() - 1000;
        EXPECT_EQ(took, cdrom_detail::ack_delay(d.cd));
        EXPECT_GE(took, c.least) << c.disc << c.playing;
        EXPECT_LE(took, c.most) << c.disc << c.playing;
        EXPECT_FALSE(d.cd.busy);
        EXPECT_EQ(d.flag(), 3);
    }
}

// A spread as a curve of points: commands at a thousand cycles take the
// curve's shares (a step leaves nothing between its two sides) and average
// near its average, both ends are reached, and the delay hangs on the
// command's cycle and number alone, not on what the drive did before.
TEST(CdromController, SpreadsFollowTheirCurve) {
    using cdrom_detail::SpreadPoint;
    constexpr SpreadPoint kCurve[] = {{0, 100'000}, {400, 140'000}, {400, 300'000}, {1000, 400'000}};
    const Cycle average = cdrom_detail::spread_average(kCurve);
    EXPECT_EQ(average, (400 * 120'000 + 600 * 350'000) / 1000);
    using cdrom_detail::kSpreadAck, cdrom_detail::kSpreadCompletion, cdrom_detail::kSpreadRead;
    std::vector<std::vector<Cycle>> kinds;
    for (const std::uint64_t kind : {kSpreadAck, kSpreadCompletion, kSpreadRead}) {
        CdRom cd = new_cdrom();
        cd.last_command = 0x06;
        std::vector<Cycle> v;
        double sum = 0;
        for (Cycle n = 0; n < 1000; ++n) {
            cd.last_command_at = 1'000 + n * 48'211;
            v.push_back(cdrom_detail::spread_delay(cd, kCurve, kind));
            sum += static_cast<double>(v.back());
            ASSERT_TRUE((v.back() >= 100'000 && v.back() <= 140'000) || (v.back() >= 300'000 && v.back() <= 400'000))
                << v.back();
        }
        const auto late = std::count_if(v.begin(), v.end(), [](Cycle c) { return c >= 300'000; });
        EXPECT_NEAR(static_cast<double>(late), 600.0, 50.0) << kind;
        EXPECT_NEAR(sum / 1000 / static_cast<double>(average), 1.0, 0.03) << kind;
        EXPECT_LT(*std::min_element(v.begin(), v.end()), 101'000u) << kind;
        EXPECT_GT(*std::max_element(v.begin(), v.end()), 399'000u) << kind;
        kinds.push_back(std::move(v));
    }
    // A command's second delay is drawn apart from its acknowledge.
    EXPECT_NE(kinds[0], kinds[1]);
    EXPECT_NE(kinds[0], kinds[2]);
    // Two drives answer a command at the same cycle alike, however many
    // commands one of them answered before.
    Drive a(data_disc(10));
    Drive b(data_disc(10));
    for (int i = 0; i < 7; ++i) {
        a.command(0x01);
        a.next_response();
        a.ack();
    }
    b.now = a.now;
    a.command(0x01);
    b.command(0x01);
    EXPECT_EQ(a.next_response(), b.next_response());
}

// The acknowledges against the console's runs (100 of each command; 400
// here, taken one after another at whatever cycle the last one left, enough
// for an average of so wide a spread): the average within 10 %, and the
// console's spread of short and long answers, its long tail included.
TEST(CdromController, AcknowledgesSpreadAsTheConsoleAnswers) {
    struct Case {
        const char* what;
        std::uint8_t command;
        std::vector<std::uint8_t> params;
        Cycle console_min, console_max, console_average;
    };
    const Case cases[] = {
        {"Nop", 0x01, {}, 24'024, 137'104, 45'993},
        {"Mute", 0x0B, {}, 26'736, 150'672, 49'548},
        {"Demute", 0x0C, {}, 27'096, 177'328, 49'208},
        {"Setloc", 0x02, {0x00, 0x02, 0x10}, 33'856, 182'160, 57'955},
        {"Setmode", 0x0E, {0x00}, 25'824, 137'776, 48'242},
    };
    for (const Case& c : cases) {
        Drive d(data_disc(100));
        d.cd.mode = 0x20;  // as Init leaves it, before the console's program ran these
        d.now = 1'000;
        Cycle least = kNever, most = 0, sum = 0;
        constexpr int kRuns = 400;
        for (int i = 0; i < kRuns; ++i) {
            d.now += 1'777;  // the program's own loop between runs
            const Cycle at = d.now;
            for (std::uint8_t p : c.params) {
                d.reg(2, 0, p);
            }
            d.reg(1, 0, c.command);
            const Cycle took = d.next_response() - at;
            d.ack();
            least = std::min(least, took);
            most = std::max(most, took);
            sum += took;
        }
        const double average = static_cast<double>(sum) / kRuns;
        EXPECT_NEAR(average / static_cast<double>(c.console_average), 1.0, 0.10) << c.what << " average " << average;
        EXPECT_LT(least, c.console_average * 3 / 4) << c.what;
        EXPECT_GT(most, c.console_average * 3 / 2) << c.what;
        EXPECT_LE(most, c.console_max * 5 / 4) << c.what;
        EXPECT_GE(most, c.console_max * 3 / 4) << c.what << ": the console's long tail";
        EXPECT_GE(least, c.console_min * 3 / 4) << c.what;
    }
    // Init: 69,456 to 93,696, 75,086 on average.
    Drive d(data_disc(100));
    Cycle sum = 0;
    for (int i = 0; i < 20; ++i) {
        d.now += 3'331;
        const Cycle at = d.now;
        d.command(0x0A);
        sum += d.next_response() - at;
        d.ack();
        d.next_response();
        d.ack();
    }
    EXPECT_NEAR(static_cast<double>(sum) / 20 / 75'086.0, 1.0, 0.10);
}

// Init's completion against the console's: 138,448 to 600,632 cycles after
// the acknowledge, 476,300 on average, mostly late.
TEST(CdromController, InitCompletesAsTheConsole) {
    Drive d(data_disc(100));
    Cycle least = kNever, most = 0, sum = 0;
    constexpr int kRuns = 100;
    for (int i = 0; i < kRuns; ++i) {
        d.now += 3'331;
        const Cycle took = d.completion_time(0x0A);
        least = std::min(least, took);
        most = std::max(most, took);
        sum += took;
    }
    const double average = static_cast<double>(sum) / kRuns;
    EXPECT_NEAR(average / 476'300.0, 1.0, 0.05) << average;
    EXPECT_GE(least, 138'448u);
    EXPECT_LT(least, 476'300u * 3 / 4);
    EXPECT_LE(most, 600'632u);
    EXPECT_GT(most, 476'300u);
}

TEST(CdromController, GetstatAcknowledgesAsEveryCommand) {
    for (const bool disc : {true, false}) {
        Drive d(disc ? std::optional<Disc>(data_disc(10)) : std::nullopt);
        for (int n = 1; n <= 10; ++n) {
            const Cycle at = d.now;
            d.command(0x01);
            const Cycle expected = cdrom_detail::ack_delay(d.cd);
            EXPECT_EQ(d.next_response() - at, expected) << "getstat " << n;
            d.ack();
        }
    }
}

TEST(CdromController, GetTdGetTnAndErrors) {
    Drive d(data_disc(1000));
    const std::uint8_t s = 0x02;  // motor on
    struct Case {
        std::vector<std::uint8_t> params;
        std::uint8_t kind;
        std::vector<std::uint8_t> bytes;
    };
    const std::vector<Case> cases{
        {{0x00}, 3, {s, 0x00, 0x15, 0x00}},  // 1150 sectors: 0 min 15 s (frame not given)
        {{}, 3, {s, 0x00, 0x15, 0x00}},      // a missing track number means 0
        {{0x01}, 3, {s, 0x00, 0x02, 0x00}},
        {{0x02}, 5, {s | 1}},
        {{0x1A}, 5, {s | 1}},
        {{0xA0}, 5, {s | 1}},
    };
    for (const Case& c : cases) {
        d.cd.parameter_fifo.assign(c.params.begin(), c.params.end());
        d.reg(1, 0, 0x14);
        d.next_response();
        EXPECT_EQ(d.flag(), c.kind);
        EXPECT_EQ(d.response(), c.bytes);
        d.ack();
    }
    d.command(0x13);
    d.next_response();
    EXPECT_EQ(d.response(), (std::vector<std::uint8_t>{s, 0x01, 0x01}));
    d.ack();

    Drive empty;
    for (const std::uint8_t c : {0x14, 0x13, 0x10, 0x11, 0x12, 0x03}) {
        empty.command(c);
        empty.next_response();
        EXPECT_EQ(empty.flag(), 5) << int(c);
        EXPECT_EQ(empty.response(), (std::vector<std::uint8_t>{0x01, 0x80})) << int(c);
        empty.ack();
    }
}

TEST(CdromController, RegistersAndFifos) {
    Drive d;
    EXPECT_EQ(cdrom_read_byte(d.cd, kCdromBase, 0), 0x18);  // index 0, parameter FIFO empty and not full
    EXPECT_EQ(cdrom_read_byte(d.cd, kCdromBase + 1, 0), 0);  // empty response FIFO
    d.cd.data_ready = true;
    EXPECT_EQ(cdrom_read_byte(d.cd, kCdromBase + 2, 0), 0);  // no data request
    EXPECT_FALSE(d.cd.data_ready);
    for (int i = 0; i < 20; ++i) {
        d.reg(2, 0, static_cast<std::uint8_t>(i));
    }
    EXPECT_EQ(d.cd.parameter_fifo.size(), 16u);
    EXPECT_EQ(cdrom_read_byte(d.cd, kCdromBase, 0) & 0x18, 0);
    d.reg(3, 0, 0x40);  // index 0 empties the parameter FIFO too
    EXPECT_TRUE(d.cd.parameter_fifo.empty());
    d.cd.interrupt_flag = 0xE3;
    d.reg(3, 1, 0xE0);  // bits 0..4 clear: nothing changes
    EXPECT_EQ(d.cd.interrupt_flag, 0xE3);
    d.reg(3, 1, 0x1F);
    EXPECT_EQ(d.cd.interrupt_flag, 0xE0);  // bits 5..7 are never acknowledged
    d.cd.interrupt_flag = 3;
    cdrom_write_byte(d.cd, kCdromBase, 1, 0);
    EXPECT_FALSE(cdrom_write_byte(d.cd, kCdromBase + 2, 0x04, 0));
    EXPECT_TRUE(cdrom_write_byte(d.cd, kCdromBase + 2, 0x01, 0));
    EXPECT_EQ(cdrom_read_byte(d.cd, kCdromBase + 3, 0), 0xE3);
    cdrom_write_byte(d.cd, kCdromBase, 0, 0);
    EXPECT_EQ(cdrom_read_byte(d.cd, kCdromBase + 3, 0), 0xE1);
    // Volumes: pending until register 3 index 3 bit 5.
    d.reg(2, 2, 0x11);
    d.reg(3, 2, 0x22);
    d.reg(2, 3, 0x33);
    d.reg(1, 3, 0x44);
    EXPECT_EQ(d.cd.volume_left_to_left, 0x80);
    d.reg(3, 3, 0x20);
    EXPECT_EQ(d.cd.volume_left_to_left, 0x11);
    EXPECT_EQ(d.cd.volume_left_to_right, 0x22);
    EXPECT_EQ(d.cd.volume_right_to_left, 0x33);
    EXPECT_EQ(d.cd.volume_right_to_right, 0x44);
}

TEST(CdromController, CommandAnswers) {
    Drive d(data_disc(10));
    struct Case {
        std::uint8_t c;
        std::vector<std::uint8_t> params;
        std::vector<std::uint8_t> bytes;
    };
    const std::vector<Case> cases{
        {0x19, {0x20}, {0x98, 0x06, 0x10, 0xC3}},
        {0x19, {0x04}, {0x02}},
        {0x0E, {0x21}, {0x02}},
        {0x0D, {0x05}, {0x02}},
        {0x0F, {}, {0x02, 0x21, 0x00, 0x05, 0x00}},
        {0x10, {}, {0x03, 0x80}},  // no header yet
        {0x1F, {}, {0x02}},        // unknown: Getstat
    };
    for (const Case& c : cases) {
        d.cd.parameter_fifo.assign(c.params.begin(), c.params.end());
        d.reg(1, 0, c.c);
        d.next_response();
        EXPECT_EQ(d.response(), c.bytes) << std::hex << int(c.c);
        d.ack();
    }
    // GetID: INT3, then INT2 with the licence bytes 20480 cycles after.
    d.command(0x1A);
    const Cycle first = d.next_response();
    d.ack();
    EXPECT_EQ(d.next_response(), first + 1 + 20480);
    EXPECT_EQ(d.flag(), 2);
    EXPECT_EQ(d.response(), (std::vector<std::uint8_t>{0x02, 0, 0, 0, 0x50, 0x43, 0x53, 0x58}));
}

TEST(CdromController, PostponedResponsesAndDeferredDataReady) {
    Drive d(data_disc(10));
    d.command(0x01);
    d.next_response();
    ASSERT_EQ(d.flag(), 3);
    const Cycle written = d.now;
    d.command(0x01);  // its INT3 falls due while IF is still 3
    const Cycle ack = cdrom_detail::ack_delay(d.cd);
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(d.step());
    }
    EXPECT_GE(d.cd.pending_responses.front().deliver_at, written + ack + 256);
    d.ack();
    EXPECT_TRUE(d.step());  // delivered at the first service after the ack past its due time
    EXPECT_EQ(d.flag(), 3);
}

TEST(CdromController, InitTwiceAnswersOneCompletion) {
    Drive d(data_disc(10));
    d.command(0x0A);
    d.next_response();
    d.ack();
    EXPECT_EQ(d.cd.mode, 0x20);
    d.command(0x0A);  // the first Init's INT2 is still pending
    const Cycle at = d.now;
    // Init's acknowledge: 69,000 to 94,000 cycles.
    const Cycle took = d.next_response() - at;
    EXPECT_GE(took, 69'000u);
    EXPECT_LE(took, 94'000u);
    EXPECT_EQ(d.flag(), 2);
    d.ack();
    EXPECT_TRUE(d.cd.pending_responses.empty());
}

TEST(CdromController, CommandsWithoutTimeDoNotGrowTheQueueWithoutBound) {
    Drive d(data_disc(10));
    for (int i = 0; i < 10000; ++i) {
        d.command(0x01);
    }
    EXPECT_EQ(d.cd.pending_responses.size(), kMaxPendingResponses);
}

TEST(CdromController, WedgeSwitchLeavesTheDriveBusy) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::setenv("CORVANE_WEDGE_CD", "", 1);
            Drive d(data_disc(10));
            d.command(0x01);
            d.now = 1'000'000'000;
            const bool answered = cdrom_service(d.cd, d.now);
            std::exit(!answered && d.cd.busy && (cdrom_read_byte(d.cd, kCdromBase, 0) & 0x80) &&
                              d.cd.pending_responses.empty()
                          ? 0
                          : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(CdromTiming, SeekTimes) {
    struct Case {
        std::uint32_t d;
        std::uint64_t cycles;
    };
    for (const Case c : {Case{0, 406416}, Case{1, 406416}, Case{2, 12 * 33868 + 73 * 33868 / 15},
                         Case{16, 85 * 33868}, Case{128, 148 * 33868}, Case{512, 335 * 33868},
                         Case{513, 10499153}, Case{324000, 10499080 + (324000ull * 23707600 - 12138291200ull) / 324000},
                         Case{400000, 10499080 + (324000ull * 23707600 - 12138291200ull) / 324000}}) {
        EXPECT_EQ(cd_seek_cycles(c.d), c.cycles) << c.d;
    }
    EXPECT_EQ(cd_seek_cycles(512) / 33868, 335u);
    EXPECT_EQ(cd_seek_cycles(513) / 33868, 310u);
}

// Setloc to `lba` (BCD of lba + 150), then a command.
void setloc(Drive& d, std::uint32_t lba) {
    const std::uint32_t x = lba + 150;
    d.command(0x02, {testing::to_bcd(x / 4500), testing::to_bcd((x / 75) % 60), testing::to_bcd(x % 75)});
    d.next_response();
    d.ack();
}

TEST(CdromTiming, ReadStartDelaysAndSpinUps) {
    // Motor on, data mode, seek of 600 sectors at double speed.
    Drive d(data_disc(1000));
    setloc(d, 600);
    d.command(0x06);
    const Cycle int3 = d.next_response();
    EXPECT_EQ(d.response(), (std::vector<std::uint8_t>{0x22}));
    d.ack();
    EXPECT_TRUE(d.cd.long_seek);
    // The seek time and the read start, give or take the spread of a read's
    // first sector at double speed (550,000 to 1,025,000 cycles, 865,000 on
    // average).
    const Cycle first = d.next_response();
    EXPECT_GE(first, int3 + 1 + cd_seek_cycles(600) + 677376 - 315'000);
    EXPECT_LE(first, int3 + 1 + cd_seek_cycles(600) + 677376 + 160'000);
    EXPECT_EQ(d.flag(), 1);
    EXPECT_EQ(d.cd.data_fifo.front(), static_cast<std::uint8_t>(600));

    // After Play, a read pays the audio-to-data switch.
    Drive p(data_disc(1000));
    p.command(0x03);
    p.next_response();
    p.ack();
    const Cycle first_play = *p.cd.play_start_at;
    p.command(0x03);  // a second Play adds no switch penalty
    EXPECT_EQ(*p.cd.play_start_at, p.now + cd_seek_cycles(0));
    EXPECT_GT(first_play, 22'860'900u);
    p.next_response();
    p.ack();
    p.command(0x06);
    const Cycle r = p.next_response();
    p.ack();
    EXPECT_EQ(p.next_response(), r + 1 + 20'219'196 + 677376);

    // Stop with the motor spinning down, then ReadN: the rest of the spin-down
    // plus 64823352, and the Stop completion is withdrawn.
    Drive s(data_disc(1000));
    s.command(0x08);
    const Cycle stop_at = s.now;
    s.next_response();
    s.ack();
    ASSERT_TRUE(s.cd.spin_down_until);
    EXPECT_EQ(*s.cd.spin_down_until, stop_at + 20'524'008);
    s.command(0x06);
    const Cycle read_at = s.now;
    const Cycle int3_read = s.next_response();
    s.ack();
    EXPECT_EQ(s.next_response(), int3_read + 1 + (stop_at + 20'524'008 - read_at) + 64'823'352 + 677376);
    EXPECT_EQ(s.flag(), 1);
}

TEST(CdromTiming, StopWithTheMotorOffCompletesAfterAFixedDelay) {
    Drive d;  // no disc: motor off
    d.command(0x08);
    const Cycle int3 = d.next_response();
    d.ack();
    EXPECT_EQ(d.next_response(), int3 + 1 + 1'806'336);
    EXPECT_EQ(d.flag(), 2);
}

TEST(CdromTiming, SeekLSetsTheHeaderLater) {
    Drive d(data_disc(1000));
    setloc(d, 100);
    d.command(0x15);
    const Cycle at = d.now;
    const Cycle ack = cdrom_detail::ack_delay(d.cd);
    const Cycle int3 = d.next_response();
    d.ack();
    EXPECT_EQ(d.next_response(), int3 + 1 + cd_seek_cycles(100));
    EXPECT_EQ(d.flag(), 2);
    EXPECT_EQ(d.response(), (std::vector<std::uint8_t>{0x02}));
    ASSERT_TRUE(d.cd.header_valid_at);
    EXPECT_EQ(*d.cd.header_valid_at, at + ack + cd_seek_cycles(100));
    d.ack();
    d.now = *d.cd.header_valid_at;
    d.command(0x10);
    d.next_response();
    EXPECT_EQ(d.response(), (std::vector<std::uint8_t>{0x00, 0x03, 0x25, 0x02, 0, 0, 0x08, 0}));
}

// Runs a read until the head has passed `until` sectors.
void read_until(Drive& d, std::uint32_t until) {
    for (int i = 0; i < 100000 && d.cd.position < until; ++i) {
        d.step();
    }
}

TEST(CdromTiming, UnacknowledgedReadDropsSectors) {
    Drive d(data_disc(100));
    d.command(0x06);
    d.next_response();  // INT3, never acknowledged during the read
    read_until(d, 10);  // sectors 0..9 read
    // 0 went into the FIFO; 1..7 filled the queue; 8 and 9 each dropped the oldest.
    EXPECT_EQ(d.cd.dropped_sectors, 2u);
    EXPECT_EQ(d.cd.first_dropped_lba, 1u);
    EXPECT_EQ(d.cd.last_dropped_lba, 2u);
    EXPECT_EQ(d.cd.sector_queue.size(), 7u);
    EXPECT_TRUE(d.cd.int1_deferred);
    d.ack();  // the data ready comes 500 cycles later and hands over the newest
    const Cycle acked = d.now;
    EXPECT_EQ(d.next_response(), acked + 500);
    EXPECT_EQ(d.flag(), 1);
    EXPECT_EQ(d.cd.dropped_sectors, 8u);  // 3..8 at the hand-over
    EXPECT_EQ(d.cd.first_dropped_lba, 1u);
    EXPECT_EQ(d.cd.last_dropped_lba, 8u);
    EXPECT_TRUE(d.cd.sector_queue.empty());
    EXPECT_EQ(d.cd.data_fifo.front(), 9);
}

TEST(CdromTiming, AcknowledgedButUnreadSectorsAreNotDrops) {
    Drive d(data_disc(100));
    d.command(0x06);
    d.next_response();
    d.ack();
    for (int i = 0; i < 20; ++i) {
        d.next_response();
        EXPECT_EQ(d.flag(), 1);
        EXPECT_EQ(d.cd.data_fifo.front(), static_cast<std::uint8_t>(i));
        d.ack();
    }
    EXPECT_EQ(d.cd.dropped_sectors, 0u);
}

TEST(CdromTiming, ReadingPastTheEndStopsWithOneLastInterrupt) {
    Drive d(data_disc(3));
    setloc(d, 1);
    d.command(0x06);
    d.next_response();
    d.ack();
    for (std::uint8_t lba : {1, 2}) {
        d.next_response();
        EXPECT_EQ(d.cd.data_fifo.front(), lba);
        d.ack();
    }
    d.next_response();  // LBA 3 does not exist
    EXPECT_EQ(d.flag(), 1);
    EXPECT_FALSE(d.cd.reading);
    EXPECT_TRUE(d.cd.data_fifo.empty());
    d.ack();
    EXPECT_TRUE(d.cd.pending_responses.empty());
}

TEST(CdromTiming, DataRegisterAndWholeSectorMode) {
    Drive d(data_disc(10));
    d.command(0x0E, {0xA0});  // double speed, whole sectors
    d.next_response();
    d.ack();
    d.command(0x06);
    d.next_response();
    d.ack();
    d.next_response();
    ASSERT_EQ(d.cd.data_fifo.size(), 2340u);
    EXPECT_EQ(cdrom_read_byte(d.cd, kCdromBase + 2, d.now), 0);  // no request yet
    d.reg(3, 0, 0x80);
    std::vector<std::uint8_t> got;
    for (int i = 0; i < 2340; ++i) {
        got.push_back(cdrom_read_byte(d.cd, kCdromBase + 2, d.now));
    }
    EXPECT_EQ(got[0], 0x00);  // header: 00:02:00, mode 2
    EXPECT_EQ(got[1], 0x02);
    EXPECT_EQ(got[3], 0x02);
    EXPECT_EQ(got[12], 0x00);  // user byte 0: LBA 0
    EXPECT_FALSE(d.cd.data_ready);
    EXPECT_FALSE(d.cd.data_requested);
}

TEST(CdromTiming, NotReadySourceStallsWithoutDropping) {
    std::shared_ptr<SectorSource> keep;
    Disc disc = data_disc(20, &keep);
    auto src = std::make_shared<testing::NotReadySectorSource>(
        std::vector<std::uint8_t>(static_cast<MemorySectorSource&>(*keep).bytes()));
    disc.tracks[0].source = src;
    src->ready_below = 2;
    Drive d(std::move(disc));
    d.command(0x06);
    d.next_response();
    d.ack();
    for (int i = 0; i < 2; ++i) {
        d.next_response();
        d.ack();
    }
    for (int i = 0; i < 50; ++i) {
        d.now += 1'000'000;
        EXPECT_FALSE(cdrom_service(d.cd, d.now));
    }
    EXPECT_EQ(d.cd.stats.stalls, 1u);
    EXPECT_EQ(d.cd.position, 2u);
    src->ready_below = 100;
    d.next_response();
    EXPECT_EQ(d.cd.data_fifo.front(), 2);
    EXPECT_EQ(d.cd.dropped_sectors, 0u);
}

TEST(CdromTiming, XaSectorsGiveNoInterrupt) {
    std::vector<std::uint8_t> iso(std::size_t{10} * 2048, 0);
    Disc disc = disc_from_sector_source(
        testing::memory_source(testing::raw_mode2_image(iso, testing::mode2(true, {1, 2}))));
    Drive d(std::move(disc));
    d.command(0x0E, {0xC0});  // XA audio on, double speed
    d.next_response();
    d.ack();
    d.command(0x06);
    d.next_response();
    d.ack();
    const Cycle first = d.next_response();
    EXPECT_EQ(d.cd.stats.data_sectors, 1u);
    d.ack();
    const Cycle second = d.next_response();  // LBA 3: the XA sectors 1 and 2 passed silently
    // Three periods, each early or late by a little.
    EXPECT_GE(second - first, 3 * kDoublePeriod - 23'500);
    EXPECT_LE(second - first, 3 * kDoublePeriod + 23'500);
    EXPECT_EQ(d.cd.stats.xa_sectors_seen, 2u);
}

// The sectors after the first: each period within the console's least and
// greatest (its five runs of a hundred sectors at each speed), as spread as
// the console's runs, and all of them together on the drive's clock, so a
// long read keeps pace with CD audio. A Getstat in the middle of the read
// leaves the periods so, and a drive that lost every unsaved field in the
// middle of the read (as a loaded state does) reads on at the same times.
TEST(CdromTiming, SectorsComeAtTheClockGiveOrTakeTheConsolesSpread) {
    struct Case {
        std::uint8_t mode;
        Cycle period, console_min, console_max, console_narrowest_run;
    };
    for (const Case c : {Case{0x00, kSinglePeriod, 416'216, 470'344, 41'856},
                         Case{0x80, kDoublePeriod, 186'552, 249'744, 36'864}}) {
        SCOPED_TRACE(::testing::Message() << "mode " << int{c.mode});
        Drive d(data_disc(400));
        d.command(0x0E, {c.mode});
        d.next_response();
        d.ack();
        d.command(0x06);
        d.next_response();
        d.ack();
        Cycle last = d.next_response();
        d.ack();
        const Cycle first = last;
        Cycle least = kNever, most = 0;
        constexpr int kPeriods = 300;
        for (int i = 0; i < kPeriods; ++i) {
            if (i == 150) {
                d.command(0x01);  // a Getstat answered in between
                d.next_response();
                d.ack();
            }
            const Cycle due = d.next_response();
            ASSERT_EQ(d.flag(), 1);
            d.ack();
            least = std::min(least, due - last);
            most = std::max(most, due - last);
            last = due;
        }
        EXPECT_GE(least, c.console_min);
        EXPECT_LE(most, c.console_max);
        EXPECT_GE(most - least, c.console_narrowest_run / 2) << least << " to " << most;
        // On the clock: off by no more than two sectors' lateness, and the
        // one the Getstat moved.
        const double off = static_cast<double>(last - first) - static_cast<double>(kPeriods * c.period);
        EXPECT_LT(std::abs(off), 3 * 23'500.0) << off;

        // Mid-read, the unsaved fields lost.
        CdRom saved = d.cd;
        saved.last_command = 0;
        saved.stats = {};
        saved.stalled = false;
        Drive loaded;
        loaded.cd = saved;
        loaded.now = d.now;
        for (int i = 0; i < 20; ++i) {
            ASSERT_EQ(loaded.next_response(), d.next_response()) << "sector " << i;
            d.ack();
            loaded.ack();
        }
    }
}

TEST(CdromTiming, PauseTimings) {
    // Pausing a read after three sectors at double speed.
    Drive d(data_disc(100));
    d.command(0x06);
    d.next_response();
    d.ack();
    for (int i = 0; i < 3; ++i) {
        d.next_response();
        d.ack();
    }
    d.command(0x09);
    const Cycle at = d.now;
    // Stopping a read: 33,896 to 43,880 cycles at double speed.
    const Cycle ack = cdrom_detail::pause_read_ack_delay(d.cd);
    EXPECT_GE(ack, 33'896u);
    EXPECT_LE(ack, 43'880u);
    EXPECT_EQ(d.next_response(), at + ack);
    EXPECT_EQ(d.response(), (std::vector<std::uint8_t>{0x22}));  // reading shown
    const Cycle acknowledged = d.now;
    d.ack();
    // 1,028,832 to 1,046,336 cycles after the acknowledge at double speed.
    const Cycle total = d.next_response() - acknowledged;
    EXPECT_GE(total, 1'028'832u);
    EXPECT_LE(total, 1'046'336u);
    EXPECT_EQ(d.flag(), 2);
    EXPECT_EQ(d.cd.reading_status_until, at + 150'000);
    EXPECT_FALSE(d.cd.reading);

    // Pausing while the read still seeks is refused.
    Drive s(data_disc(1000));
    setloc(s, 900);
    s.command(0x06);
    s.next_response();
    s.ack();
    s.command(0x09);
    s.next_response();
    EXPECT_EQ(s.flag(), 5);
    EXPECT_EQ(s.response(), (std::vector<std::uint8_t>{0x03, 0x80}));
    EXPECT_TRUE(s.cd.reading);

    // With the motor off: a fixed 1,000,000 (single speed).
    Drive m;
    m.cd.mode = 0x00;
    m.command(0x09);
    const Cycle first = m.next_response();
    m.ack();
    EXPECT_EQ(m.next_response(), first + 1 + 1'000'000);
}

// Pausing a read against the console's runs: Setloc, ReadN, some sectors,
// Pause, timed from the Pause's acknowledge to its completion; five runs at
// each speed, 1,006,472 to 1,022,496 cycles at single speed and 1,028,832 to
// 1,046,336 at double.
TEST(CdromTiming, PauseCompletesAsTheConsoleAfterReading) {
    struct Case {
        std::uint8_t mode;
        Cycle console_average, console_min, console_max;
    };
    for (const Case c : {Case{0x00, 1'011'910, 1'006'472, 1'022'496}, Case{0x80, 1'036'808, 1'028'832, 1'046'336}}) {
        Drive d(data_disc(200));
        d.command(0x0E, {c.mode});
        d.next_response();
        d.ack();
        Cycle sum = 0;
        constexpr int kRuns = 20;
        for (int run = 0; run < kRuns; ++run) {
            d.now += 2'113;
            d.command(0x02, {0x00, 0x02, 0x10});
            d.next_response();
            d.ack();
            d.command(0x06);
            d.next_response();
            d.ack();
            for (int i = 0; i < 5; ++i) {
                d.next_response();
                d.ack();
            }
            const Cycle took = d.completion_time(0x09);
            EXPECT_GE(took, c.console_min) << int{c.mode};
            EXPECT_LE(took, c.console_max) << int{c.mode};
            sum += took;
        }
        const double average = static_cast<double>(sum) / kRuns;
        EXPECT_NEAR(average / static_cast<double>(c.console_average), 1.0, 0.05) << int{c.mode} << " " << average;
    }
}

// The first sector of a read against the console's runs: Setloc back to the
// start of the last read, ReadN, timed from its acknowledge to the first
// sector as the console's program did; 668,488 to 984,136 cycles at single
// speed, 553,960 to 1,024,016 at double.
// The console's program read a hundred sectors before each Setloc; shorter
// and longer hops that are not long seeks answer alike. A hundred runs
// average within 5 %, stay within the console's least and greatest and reach
// across most of its spread.
TEST(CdromTiming, FirstSectorAfterASeekBackSpreadsAsTheConsole) {
    struct Case {
        std::uint8_t mode;
        std::uint32_t hop;  // sectors read before each Setloc back
        Cycle console_average, console_min, console_max;
    };
    for (const Case c : {Case{0x00, 100, 784'104, 668'488, 984'136}, Case{0x80, 100, 865'245, 553'960, 1'024'016},
                         Case{0x00, 6, 784'104, 668'488, 984'136}, Case{0x80, 6, 865'245, 553'960, 1'024'016},
                         Case{0x00, 500, 784'104, 668'488, 984'136}, Case{0x80, 500, 865'245, 553'960, 1'024'016}}) {
        SCOPED_TRACE(::testing::Message() << "mode " << int{c.mode} << ", " << c.hop << " sectors back");
        Drive d(data_disc(600));
        d.command(0x0E, {c.mode});
        d.next_response();
        d.ack();
        Cycle least = kNever, most = 0, sum = 0;
        constexpr int kRuns = 100;
        for (int run = 0; run <= kRuns; ++run) {
            d.now += 2'113;
            setloc(d, 10);
            d.command(0x06);
            d.next_response();
            const Cycle acknowledged = d.now;
            d.ack();
            const Cycle took = d.next_response() - acknowledged;
            EXPECT_EQ(d.flag(), 1);
            EXPECT_EQ(d.cd.data_fifo.front(), static_cast<std::uint8_t>(10));
            EXPECT_FALSE(d.cd.long_seek);
            d.ack();
            for (std::uint32_t i = 1; i < c.hop; ++i) {
                d.next_response();
                d.ack();
            }
            d.completion_time(0x09);
            if (run == 0) continue;  // the first Setloc comes from the disc's start
            least = std::min(least, took);
            most = std::max(most, took);
            sum += took;
        }
        const double average = static_cast<double>(sum) / kRuns;
        EXPECT_NEAR(average / static_cast<double>(c.console_average), 1.0, 0.05) << average;
        EXPECT_GE(least, c.console_min);
        EXPECT_LE(most, c.console_max);
        EXPECT_GE(most - least, (c.console_max - c.console_min) / 2) << least << " to " << most;
    }
}

TEST(CdromTiming, ResetRunsTheDriveStates) {
    Drive d(data_disc(10));
    d.command(0x1C);
    d.next_response();
    EXPECT_EQ(d.response(), (std::vector<std::uint8_t>{0x02}));
    const Cycle delivered = d.now;
    EXPECT_EQ(d.cd.drive_state, DriveState::Closing);
    ASSERT_TRUE(d.cd.drive_deadline);
    EXPECT_EQ(*d.cd.drive_deadline, delivered + 20'480);
    d.ack();
    d.step();
    EXPECT_EQ(d.cd.drive_state, DriveState::SpinningUp);
    EXPECT_EQ(*d.cd.drive_deadline, d.now + 67'737'600);
    d.step();
    EXPECT_EQ(d.cd.drive_state, DriveState::Ready);
    EXPECT_NE(d.cd.status_bits & 0x40, 0);
    EXPECT_EQ(*d.cd.drive_deadline, d.now + 11'741'184);
    d.step();
    EXPECT_EQ(d.cd.status_bits & 0x40, 0);
    EXPECT_FALSE(d.cd.drive_deadline);
    EXPECT_EQ(d.cd.next_event, kNever);
}

// An insert stops a read as the stopping commands do (the seek it waited
// for and its data ready gone with it) and keeps the head's position and
// the other responses on their way.
TEST(CdromTiming, InsertStopsTheReadKeepingThePositionAndOtherResponses) {
    Drive d(data_disc(10));
    d.cd.position = 7;
    d.command(0x01);
    d.cd.reading = true;
    d.cd.read_seek_pending = true;
    d.cd.pending_responses.push_back(PendingResponse{0x06, d.now + 100'000, 1, {0x22}, std::nullopt});
    cdrom_insert_disc(d.cd, std::nullopt);
    EXPECT_EQ(d.cd.position, 7u);
    EXPECT_FALSE(d.cd.disc_present);
    EXPECT_FALSE(d.cd.motor_on);
    EXPECT_EQ(d.cd.drive_state, DriveState::Stopped);
    EXPECT_FALSE(d.cd.reading);
    EXPECT_FALSE(d.cd.read_seek_pending);
    ASSERT_EQ(d.cd.pending_responses.size(), 1u);
    EXPECT_EQ(d.cd.pending_responses.front().kind, 3);
}

}  // namespace
}  // namespace corvane
