/*
 * Checks the rebuilt smoke against a synthetic sine table and a simple camera, with no emulator
 * context. torch_run supplies the shared scene, each test adds emitters and calls to it, and the
 * results are read from visible_torch_calls and build_smoke_packets. The lookup and pulse tests
 * call the arithmetic directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "native/smoke/torch_smoke.hpp"

namespace tw::remaster::smoke {
namespace {

// Entry i is sin(i * pi / 2048) in 4.12, so entry 1024 is a full quarter turn and holds 4096. The
// backward reads of table_sin and table_cos rely on that entry.
std::vector<std::int16_t> quarter_wave() {
    std::vector<std::int16_t> t(kSmokeSineEntries);
    for (std::size_t i = 0; i < t.size(); ++i) {
        t[i] = static_cast<std::int16_t>(std::lround(4096.0 * std::sin(double(i) * std::numbers::pi / 2048.0)));
    }
    return t;
}

const std::vector<std::int16_t> kTable = quarter_wave();

// An unrotated camera with the origin 1000 units ahead and H at 256, so the origin lands on screen
// point (160, 120). The screen offsets are 16.16, hence the shifts. The facing, drift angle and
// phase stay 0.
TorchRun torch_run() {
    TorchRun run;
    run.snapshot.gte_rotation = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
    run.snapshot.gte_translation = {0, 0, 1000};
    run.snapshot.ofx = 160 << 16;
    run.snapshot.ofy = 120 << 16;
    run.snapshot.h = 256;
    run.view = {{0, 0, 1000}, {4096, 0, 0, 0, 4096, 0, 0, 0, 4096}};
    run.puff_size = 64;
    return run;
}

// The y of a torch at z 0 that the run projects to screen row `row`.
std::int16_t y_for_row(const TorchRun& run, std::int32_t row) {
    // One row covers about 1000 / 256, or 3.9, units of y, so several y values share a row and the
    // scan returns the lowest of them.
    for (std::int32_t y = -2000; y < 2000; ++y) {
        if (gte::gte_rtps(run.snapshot, 0, static_cast<std::int16_t>(y), 0).sy == row) return static_cast<std::int16_t>(y);
    }
    ADD_FAILURE() << "no y for row " << row;
    return 0;
}

TEST(TorchSmoke, QuarterWaveLookups) {
    struct Case {
        std::int32_t angle, sin, cos;
    };
    // Besides the four quarter turns, 512 checks a value inside a quarter, 4096 the wrap to 0 and
    // -1024 that a negative angle acts as 3072.
    for (const Case c : {Case{0, 0, 4096}, Case{1024, 4096, 0}, Case{2048, 0, -4096}, Case{3072, -4096, 0},
                         Case{4096, 0, 4096}, Case{512, 2896, 2896}, Case{-1024, -4096, 0}}) {
        SCOPED_TRACE(c.angle);
        EXPECT_EQ(table_sin(kTable, c.angle), c.sin);
        EXPECT_EQ(table_cos(kTable, c.angle), c.cos);
    }
    EXPECT_EQ(rotation_from_angles(kTable, 0, 0, 0), (gte::ShortMatrix{4096, 0, 0, 0, 4096, 0, 0, 0, 4096}));
    // A quarter turn about y alone: rows (0, 0, -4096), (0, 4096, 0), (4096, 0, 0).
    EXPECT_EQ(rotation_from_angles(kTable, 0, 1024, 0), (gte::ShortMatrix{0, 0, -4096, 0, 4096, 0, 4096, 0, 0}));
    // About x alone: row 1 is (0, cx, -sx).
    EXPECT_EQ(rotation_from_angles(kTable, 1024, 0, 0)[5], -4096);
}

TEST(TorchSmoke, Pulse) {
    EXPECT_EQ(torch_pulse(0, 0), 0);
    EXPECT_EQ(torch_pulse(20, 1), 7);  // (5 + 4) mod 16 = 9
    EXPECT_EQ(torch_pulse(32, 0), 8);
    // 60 >> 2 is 15, on the falling side, so the result is 16 - 15.
    EXPECT_EQ(torch_pulse(60, 0), 1);
}

TEST(TorchSmoke, WhichTorchesAreRebuilt) {
    TorchRun run = torch_run();
    // Row 300 is the last one accepted and 301 the first refused, so this pair pins the inclusive
    // limit.
    const std::int16_t top = y_for_row(run, 300);
    const std::int16_t below = y_for_row(run, 301);
    // The x of 30000 projects to about 30000 * 256 / 1000 = 7680 pixels from the centre, past what
    // the GTE's screen x can hold. It is the saturation flag, not a range test on sx, that refuses
    // torch 3.
    run.emitters = {{0, {0, 0, 0}, 0}, {1, {0, top, 0}, 0}, {2, {0, below, 0}, 0}, {3, {30000, 0, 0}, 0}};
    {
        SCOPED_TRACE("every torch drawn by the game: no packets");
        TorchRun all = run;
        for (std::uint64_t i = 0; i < 4; ++i) all.calls.push_back({i, 160, 120, 0});
        const RebuiltSmoke r = build_smoke_packets(std::span(&all, 1), kTable, {});
        EXPECT_TRUE(r.packets.empty());
        EXPECT_TRUE(r.captures.empty());
    }
    {
        SCOPED_TRACE("none drawn: torches 0 and 1 rebuilt; row 301 and a held x are not");
        const RebuiltSmoke r = build_smoke_packets(std::span(&run, 1), kTable, {});
        // Two torches with eight puffs each.
        ASSERT_EQ(r.packets.size(), 16u);
        ASSERT_EQ(r.captures.size(), 16u);
        for (std::size_t i = 0; i < r.packets.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(r.packets[i].address, kSmokeAddressBase + 40 * i);
            // Nine words are 36 bytes; with the 4-byte tag in front they fill the 40-byte step
            // between addresses.
            EXPECT_EQ(r.packets[i].words.size(), 9u);
            EXPECT_EQ(r.packets[i].words[0], 0x2F808080u);
            // The packet list is empty, so the end of the list is also index 0.
            EXPECT_EQ(r.packets[i].insert_before, 0u);
            EXPECT_EQ(r.captures[i].routine, kRebuiltSmokeRoutine);
            // The first corner is written after the tag and the colour word, 8 bytes into the
            // packet.
            EXPECT_EQ(r.captures[i].out_addr[0], kSmokeAddressBase + 40 * i + 8);
        }
    }
    {
        SCOPED_TRACE("the numbering runs on across runs");
        TorchRun one = run;
        // With torch 0 alone each run makes eight puffs, so packet 15 is the last of the second
        // run and shows that the counter was not reset.
        one.emitters.resize(1);
        const std::vector<TorchRun> runs{one, one};
        const RebuiltSmoke r = build_smoke_packets(runs, kTable, {});
        ASSERT_EQ(r.packets.size(), 16u);
        EXPECT_EQ(r.packets[15].address, kSmokeAddressBase + 40 * 15);
    }
}

TEST(TorchSmoke, DrawnSetFollowsTheDisplayWidth) {
    TorchRun run = torch_run();
    run.emitters = {{0, {0, 0, 0}, 0}};
    // An sx of 500 lies between the right limits of the two modes, 380 and 576, so the same call
    // is missed in one and drawn in the other.
    run.calls = {{0, 500, 100, 0}};
    EXPECT_TRUE(visible_torch_calls(run).empty());
    EXPECT_EQ(build_smoke_packets(std::span(&run, 1), kTable, {}).packets.size(), 8u);
    run.hi_res = true;
    EXPECT_EQ(visible_torch_calls(run), (std::vector<std::uint64_t>{0}));
    EXPECT_TRUE(build_smoke_packets(std::span(&run, 1), kTable, {}).packets.empty());
    // A call with an overflow bit does not count as drawn.
    run.calls[0].flag = 1u << 16;
    EXPECT_TRUE(visible_torch_calls(run).empty());
}

TEST(TorchSmoke, PuffsStandAmongThePacketsByBucket) {
    TorchRun run = torch_run();
    run.emitters = {{0, {0, 0, 0}, 0}};
    const RebuiltSmoke alone = build_smoke_packets(std::span(&run, 1), kTable, {});
    ASSERT_EQ(alone.packets.size(), 8u);
    // The bucket is measured rather than written down, so the lists below stay on the right side
    // of the puffs if the depth scale changes.
    const std::uint32_t bucket = alone.packets[0].bucket;
    EXPECT_GT(bucket, 3u);
    std::vector<OrderingTableEntry> deeper(3), nearer(3);
    for (std::size_t i = 0; i < 3; ++i) {
        // These buckets lie 98 to 100 above the first puff's, which leaves room for the other
        // puffs to differ a little in depth.
        deeper[i].bucket = bucket + 100 - std::uint32_t(i);
        nearer[i].bucket = 1;
    }
    // Every packet deeper than the puffs: after all of them; every packet
    // nearer: before the first.
    for (const auto& q : build_smoke_packets(std::span(&run, 1), kTable, deeper).packets) EXPECT_EQ(q.insert_before, 3u);
    for (const auto& q : build_smoke_packets(std::span(&run, 1), kTable, nearer).packets) EXPECT_EQ(q.insert_before, 0u);
}

}  // namespace
}  // namespace tw::remaster::smoke
