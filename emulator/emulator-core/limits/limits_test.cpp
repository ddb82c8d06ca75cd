/*
 * Checks the limits code from single parsers up to whole emulated frames. Tables of cases pin the
 * accepted values and the exact failure texts, and a fixture writes real files for the paths that
 * go through the disk. Activation is driven by setting polls and cycle on a test machine and
 * calling sync_devices, with standard error captured to compare the log line. The last test runs a
 * spin loop for a frame under different range lists and compares the outcomes.
 */
#include "emulator-core/limits/limits.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "emulator-core/bus/timing.hpp"
#include "emulator-core/cpu/step.hpp"
#include "emulator-core/testing/mips_asm.hpp"
#include "emulator-core/testing/scoped_env.hpp"

namespace corvane {
namespace {

using namespace std::string_literals;
using namespace testing::mips;
using testing::ScopedEnv;
using testing::TestMachine;

// A null error marks a case that must succeed. The expected bits are sums of the oracle values:
// gpu 0x10 and ram 0x02 give 0x12, icache 0x01 and mmio 0x40 give 0x41, and cd adds nothing to
// "all". Names are case-sensitive, and "ram cd" is one unknown word because commas alone separate
// pieces.
TEST(LimitsConfig, OracleLists) {
    struct Case {
        const char* text;
        std::uint32_t bits;
        const char* error;
    };
    const Case cases[] = {
        {"gpu, ram", 0x12, nullptr},
        {"all", 0x7F, nullptr},
        {"gte,,gpu", 0x18, nullptr},
        {" icache ,\tmmio ", 0x41, nullptr},
        {"all,cd", 0x7F, nullptr},
        {"", 0, nullptr},
        {" , ", 0, nullptr},
        {"GPU", 0, "unknown oracle GPU"},
        {"icache,bogus", 0, "unknown oracle bogus"},
        {"ram cd", 0, "unknown oracle ram cd"},
    };
    for (const Case& c : cases) {
        const auto got = parse_oracle_list(c.text);
        if (c.error != nullptr) {
            // ASSERT leaves the test on a mismatch, so error() is not read from a result that
            // holds a value.
            ASSERT_FALSE(got) << c.text;
            EXPECT_EQ(got.error(), c.error);
        } else {
            ASSERT_TRUE(got) << c.text << ": " << got.error();
            EXPECT_EQ(*got, c.bits) << c.text;
        }
    }
}

// Covers the top of the 64-bit range: UINT64_MAX is accepted and one more is too large. The value
// of two blanks shows up in its message as three before the colon, one joining blank plus the
// value itself, because the text is quoted untrimmed.
TEST(LimitsConfig, ActivationNumbers) {
    struct Case {
        std::string value;
        std::uint64_t number;
        const char* error;
    };
    const Case cases[] = {
        {"100", 100, nullptr},
        {" +7 ", 7, nullptr},
        {"007", 7, nullptr},
        {"18446744073709551615", UINT64_MAX, nullptr},
        {"", 0, "FROM_POLL : cannot parse integer from empty string"},
        {"  ", 0, "FROM_POLL   : cannot parse integer from empty string"},
        {"+", 0, "FROM_POLL +: invalid digit found in string"},
        {"-", 0, "FROM_POLL -: invalid digit found in string"},
        {"-5", 0, "FROM_POLL -5: invalid digit found in string"},
        {"++5", 0, "FROM_POLL ++5: invalid digit found in string"},
        {"1x", 0, "FROM_POLL 1x: invalid digit found in string"},
        {"0x10", 0, "FROM_POLL 0x10: invalid digit found in string"},
        {"18446744073709551616", 0, "FROM_POLL 18446744073709551616: number too large to fit in target type"},
        // Digits are read left to right: the overflow comes before the x.
        {"99999999999999999999x", 0, "FROM_POLL 99999999999999999999x: number too large to fit in target type"},
    };
    for (const Case& c : cases) {
        const auto got = parse_limit_number("FROM_POLL", c.value);
        if (c.error != nullptr) {
            ASSERT_FALSE(got) << c.value;
            EXPECT_EQ(got.error(), c.error);
        } else {
            ASSERT_TRUE(got) << c.value << ": " << got.error();
            EXPECT_EQ(*got, c.number) << c.value;
        }
    }
}

// A range that overlaps an earlier one is dropped whole, not trimmed: b at 0x180 goes because a
// runs to 0x200. Ends are exclusive, so ranges that touch, such as 0x100-0x200 and 0x200-0x300,
// all stay, and lines out of order come back sorted. A missing name becomes the start as eight hex
// digits.
TEST(LimitsConfig, RangeFiles) {
    struct Case {
        std::string text;
        std::vector<LimitRange> ranges;
    };
    const Case cases[] = {
        {"0x1000 0x1100 loop # the main loop\n", {{"loop", 0x1000, 0x1100}}},
        {"0x10 0x10 empty\n200 100 reversed", {}},
        {"100 200 a\n180 300 b\n", {{"a", 0x100, 0x200}}},
        {"300 400 c\n100 200 a\n200 300 b", {{"a", 0x100, 0x200}, {"b", 0x200, 0x300}, {"c", 0x300, 0x400}}},
        // Equal starts keep the file's order, so the first one written wins.
        {"100 180 first\n100 200 second", {{"first", 0x100, 0x180}}},
        {"0x0x20 +30\r\n", {{"0x00000020", 0x20, 0x30}}},
        {"  0 FFFFFFFF whole extra fields\n", {{"whole", 0, 0xFFFFFFFF}}},
        {"# only a comment\n\n \t \r\n#", {}},
        {"8001f000\t8001f100#no blank before the comment", {{"0x8001f000", 0x8001F000, 0x8001F100}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        const auto got = parse_range_file(c.text);
        ASSERT_TRUE(got) << c.text << ": " << got.error();
        // The comparison covers names and order as well as the bounds.
        EXPECT_EQ(*got, c.ranges) << c.text;
    }
}

TEST(LimitsConfig, RangeFileErrors) {
    struct Case {
        std::string text;
        const char* error;
    };
    const Case cases[] = {
        {"0x1000", "line 1: missing field"},
        {"# header\n\n  0x10   # one field\n", "line 3: missing field"},
        {"100 200\n\n0x10 zz", "line 3: zz: invalid digit found in string"},
        {"0x 0x10", "line 1: 0x: cannot parse integer from empty string"},
        {"10 0x0x", "line 1: 0x0x: cannot parse integer from empty string"},
        {"0X10 20", "line 1: 0X10: invalid digit found in string"},
        {"+0x10 20", "line 1: +0x10: invalid digit found in string"},
        {"+ 20", "line 1: +: invalid digit found in string"},
        {"-1 20", "line 1: -1: invalid digit found in string"},
        {"100000000 1", "line 1: 100000000: number too large to fit in target type"},
        {"1\r\n2 3\r\n4", "line 1: missing field"},
        {"1 2\r\n4 5\r\n6", "line 3: missing field"},
    };
    for (const Case& c : cases) {
        const auto got = parse_range_file(c.text);
        ASSERT_FALSE(got) << c.text;
        EXPECT_EQ(got.error(), c.error) << c.text;
    }
}

// Gives a test its own directory, named after the process id and the test, so that test processes
// running side by side do not share files. The directory exists between SetUp and TearDown, and
// paths returned by file() are good for that long.
class LimitFiles : public ::testing::Test {
protected:
    std::filesystem::path dir;
    void SetUp() override {
        dir = std::filesystem::path(::testing::TempDir()) /
              ("limits_" + std::to_string(::getpid()) + "_" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string file(const std::string& name, const std::string& bytes) {
        const std::filesystem::path p = dir / name;
        // Binary mode keeps line endings and non-text bytes exactly as given. The stream is a
        // temporary that closes at the end of this statement, so the bytes are written before the
        // path is used.
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }
};

// Goes from no switches at all, to several at once, to a range file alone.
TEST_F(LimitFiles, TheRecordFromTheVariables) {
    switches::LimitSwitches sw;
    auto plain = limits_from_switches(sw);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->waiting);
    EXPECT_FALSE(plain->has_ranges);
    EXPECT_TRUE(plain->blocks_allowed());

    sw.oracles = "gpu, ram";
    sw.from_poll = "100";
    sw.from_cycle = " +5000 ";
    sw.free_path = file("free.txt", "0x80010000 0x80010100 busy\n");
    // A file with nothing but a comment is valid and gives an empty list; has_ranges is true below
    // because of the FREE file.
    sw.wait_path = file("wait.txt", "# nothing yet\n");
    auto full = limits_from_switches(sw);
    ASSERT_TRUE(full) << full.error();
    EXPECT_EQ(full->requested, 0x12u);
    // The requested bits are not in force yet: they are copied to `oracles` at activation.
    EXPECT_EQ(full->oracles, 0u);
    EXPECT_FALSE(full->active);
    EXPECT_EQ(full->from_poll, 100u);
    EXPECT_EQ(full->from_cycle, 5000u);
    EXPECT_EQ(full->free_ranges, (std::vector<LimitRange>{{"busy", 0x80010000, 0x80010100}}));
    EXPECT_TRUE(full->wait_ranges.empty());
    EXPECT_TRUE(full->has_ranges);
    EXPECT_TRUE(full->waiting);
    // Already false while the record is waiting, since blocks_allowed looks at what was requested
    // and not at `active`.
    EXPECT_FALSE(full->blocks_allowed());

    // Ranges alone also wait for the activation point.
    switches::LimitSwitches only_ranges;
    only_ranges.profile_path = file("profile.txt", "100 200 p\n");
    auto ranged = limits_from_switches(only_ranges);
    ASSERT_TRUE(ranged);
    EXPECT_TRUE(ranged->waiting);
    EXPECT_EQ(ranged->requested, 0u);
}

// Each failure must arrive with its full text, including the path for file problems. The wording
// after the path comes from strerror, so these cases expect a C library that uses the same
// phrases.
TEST_F(LimitFiles, ConfigurationFailures) {
    const std::string one_field = file("one.txt", "0x100 0x200\n0x300\n");
    // The bytes 0xff and 0xfe cannot occur in UTF-8, so the file is refused before its lines are
    // parsed.
    const std::string not_text = file("bytes.txt", "0x100 0x200 \xff\xfe\n"s);
    const std::string missing = (dir / "absent.txt").string();
    // Sets one switch, chosen by a pointer to member, on a copy of `sw`. Passing the result of
    // another call as `sw` stacks two settings, as the last case does with free_path and then
    // oracles.
    auto set = [](std::optional<std::string> switches::LimitSwitches::*field, std::string value,
                  switches::LimitSwitches sw = {}) {
        sw.*field = std::move(value);
        return sw;
    };
    using S = switches::LimitSwitches;
    struct Case {
        switches::LimitSwitches sw;
        std::string error;
    };
    // The directory case gets past fopen and fails at the read, and the empty path is opened like
    // a set one instead of being treated as absent.
    const Case cases[] = {
        {set(&S::oracles, "GTE"), "unknown oracle GTE"},
        {set(&S::from_cycle, "12e3"), "FROM_CYCLE 12e3: invalid digit found in string"},
        {set(&S::free_path, one_field), one_field + ": line 2: missing field"},
        {set(&S::wait_path, missing), "read " + missing + ": No such file or directory"},
        {set(&S::profile_path, dir.string()), "read " + dir.string() + ": Is a directory"},
        {set(&S::free_path, not_text), "read " + not_text + ": stream did not contain valid UTF-8"},
        {set(&S::free_path, ""), "read : No such file or directory"},
        // The oracles are read first: no partial configuration either way.
        {set(&S::oracles, "nope", set(&S::free_path, one_field)), "unknown oracle nope"},
    };
    for (const Case& c : cases) {
        const auto got = limits_from_switches(c.sw);
        ASSERT_FALSE(got) << c.error;
        EXPECT_EQ(got.error(), c.error);
    }
}

// Unset and empty are different things here: the empty FREE path comes back as a set, empty
// string. FROM_POLL keeps its blanks, because trimming is left to parse_limit_number.
TEST(LimitsEnvironment, ReadingRules) {
    // ORACLES must be text; a range path is taken whatever its bytes.
    ScopedEnv oracles("CORVANE_LIMIT_ORACLES", "\xff");
    ScopedEnv poll("CORVANE_LIMIT_FROM_POLL", " 3 ");
    ScopedEnv free_path("CORVANE_LIMIT_FREE", "");
    const switches::LimitSwitches sw = switches::read_limit_switches();
    EXPECT_FALSE(sw.oracles);
    EXPECT_EQ(sw.from_poll, " 3 ");
    EXPECT_EQ(sw.free_path, "");
    // Expects CORVANE_LIMIT_WAIT to be absent from the environment the tests run in.
    EXPECT_FALSE(sw.wait_path);
}

// EXPECT_EXIT runs the block in a child process, so the variable set there does not reach the
// other tests. "gte" is accepted and "GPU" fails on its case. The expected text is a regular
// expression, hence the escaped asterisk.
TEST(LimitsEnvironmentDeathTest, ABadConfigurationStopsTheProcessBeforeTheMachine) {
    EXPECT_EXIT(
        {
            ::setenv("CORVANE_LIMIT_ORACLES", "gte, GPU", 1);
            (void)new_bus();
        },
        ::testing::ExitedWithCode(1), "CORVANE_LIMIT_\\*: unknown oracle GPU");
}

// Names follow the order of the oracle bits. 0x22 is ram 0x02 plus cd 0x20; the extra 0x80 belongs
// to no oracle and leaves no trace in the line. With no bits the brackets stay empty.
TEST(LimitsActivation, TheLogLine) {
    EXPECT_EQ(limits_activation_line(0, 0, 0), "[limits] active at poll 0 cycle 0 oracles=[]");
    EXPECT_EQ(limits_activation_line(3, 1234, 0x7F),
              "[limits] active at poll 3 cycle 1234 oracles=[icache,ram,muldiv,gte,gpu,cd,mmio]");
    EXPECT_EQ(limits_activation_line(100, 18446744073709551615u, 0x22 | 0x80),
              "[limits] active at poll 100 cycle 18446744073709551615 oracles=[ram,cd]");
}

// Builds a record that waits for activation without going through switch text or files.
Limits configured(std::uint32_t oracles, std::uint64_t from_poll = 0, std::uint64_t from_cycle = 0) {
    switches::LimitSwitches sw;
    auto l = limits_from_switches(sw);
    l->requested = oracles;
    l->from_poll = from_poll;
    l->from_cycle = from_cycle;
    // Set by hand because limits_from_switches saw no switches and left it false; without it
    // limits_check_activation would return early.
    l->waiting = true;
    return std::move(*l);
}

// Both thresholds are 0, so the first sync activates the record. Removing icache 0x01 from 0x7F
// leaves the 0x7E expected below.
TEST(LimitsActivation, AtTheFirstDeviceSyncWithNoPoint) {
    TestMachine m;
    m.bus.limits = configured(0x7F & ~kOracleIcache);
    // Nonzero starting values here and for the horizon, so that the zeros checked later prove a
    // reset.
    m.bus.gpu.busy_cycles = 500;
    m.bus.device_horizon = 77;
    ::testing::internal::CaptureStderr();
    sync_devices(m.bus);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[limits] active at poll 0 cycle 0 oracles=[ram,muldiv,gte,gpu,cd,mmio]\n");
    EXPECT_TRUE(m.bus.limits.active);
    EXPECT_FALSE(m.bus.limits.waiting);
    EXPECT_EQ(m.bus.limits.oracles, 0x7Eu);
    EXPECT_TRUE(m.bus.limits.on(kOracleCd));
    EXPECT_TRUE(m.bus.gpu.timing_free);
    EXPECT_EQ(m.bus.gpu.busy_cycles, 0u);
    EXPECT_EQ(m.bus.device_horizon, 0u);

    // Once active it stays so and says nothing more.
    ::testing::internal::CaptureStderr();
    sync_devices(m.bus);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// Approaches the activation point one condition at a time: the cycle alone, then 99 of 100 polls,
// then enough polls at cycle 1999. Reaching both values exactly is sufficient, as 100 polls at
// cycle 2000 shows.
TEST(LimitsActivation, WaitsForPollsAndCycle) {
    TestMachine m;
    m.bus.limits = configured(kOracleRam, 100, 2000);
    ::testing::internal::CaptureStderr();
    m.bus.cycle = 5000;
    sync_devices(m.bus);  // no controller: its polls stay 0
    EXPECT_TRUE(m.bus.limits.waiting);
    m.bus.sio0.ports[0].controller.emplace();
    m.bus.sio0.ports[0].controller->completed_polls = 99;
    sync_devices(m.bus);
    EXPECT_TRUE(m.bus.limits.waiting);
    EXPECT_FALSE(m.bus.limits.on(kOracleRam));
    m.bus.sio0.ports[0].controller->completed_polls = 100;
    // The clock is moved back by hand from 5000, so that now the cycle is the condition that
    // fails.
    m.bus.cycle = 1999;
    sync_devices(m.bus);
    EXPECT_TRUE(m.bus.limits.waiting);
    m.bus.cycle = 2000;
    sync_devices(m.bus);
    // The capture spans all four syncs, so this also shows that the three waiting ones printed
    // nothing.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[limits] active at poll 100 cycle 2000 oracles=[ram]\n");
    EXPECT_TRUE(m.bus.limits.on(kOracleRam));
    // Ram alone was requested, so the GPU keeps its normal timing.
    EXPECT_FALSE(m.bus.gpu.timing_free);

    // The port-2 controller does not count.
    TestMachine other;
    // One poll would do, but port 1 is empty and counts as 0 despite the 50 polls on port 2.
    other.bus.limits = configured(kOracleRam, 1);
    other.bus.sio0.ports[1].controller.emplace();
    other.bus.sio0.ports[1].controller->completed_polls = 50;
    sync_devices(other.bus);
    EXPECT_TRUE(other.bus.limits.waiting);
}

// Calls the step functions directly, with the run counter preset so the limit can be reached
// without millions of steps. Range a holds 64 four-byte instructions, the last at 0x10FC; range b
// holds one.
TEST(LimitsFreeRanges, TheStepAroundAFreeRange) {
    const std::vector<LimitRange> free = {{"a", 0x1000, 0x1100}, {"b", 0x2000, 0x2004}};
    struct Case {
        std::uint32_t pc;
        std::uint64_t run_before;
        bool overrun_before;
        bool batching;
        std::uint64_t run_after;
        bool overrun_after;
    };
    const Case cases[] = {
        {0x1000, 0, false, true, 1, false},
        {0x10FC, 41, false, true, 42, false},
        {0x2000, kFreeRunLimit - 1, false, true, kFreeRunLimit, false},
        {0x2000, kFreeRunLimit, false, false, 0, true},  // passes the limit: timed from here
        {0x1004, 0, true, false, 0, true},               // the overrun run stays timed
        {0x1100, 5, true, false, 0, false},              // leaving the ranges ends the run
        {0x0FFC, 5, false, false, 0, false},
        {0x2004, 5, false, false, 0, false},
    };
    for (const Case& c : cases) {
        // A fresh record per case, so `batching` starts false and a true value comes from
        // limits_enter_step.
        Limits l;
        l.free_ranges = free;
        l.free_run = c.run_before;
        l.free_overrun = c.overrun_before;
        limits_enter_step(l, c.pc);
        EXPECT_EQ(l.batching, c.batching) << std::hex << c.pc;
        EXPECT_EQ(l.free_run, c.run_after) << std::hex << c.pc;
        EXPECT_EQ(l.free_overrun, c.overrun_after) << std::hex << c.pc;
        limits_leave_step(l);
        EXPECT_FALSE(l.batching);
    }
    // Probes the edges byte by byte: 0x0FFF is just before a, while 0x10FF and 0x2003 are the last
    // bytes inside a and b. An address above both ranges and an empty list give null.
    EXPECT_EQ(range_at(free, 0x0FFF), nullptr);
    EXPECT_EQ(range_at(free, 0x10FF)->name, "a");
    EXPECT_EQ(range_at(free, 0x2003)->name, "b");
    EXPECT_EQ(range_at(free, 0xFFFFFFFF), nullptr);
    EXPECT_EQ(range_at({}, 0x1000), nullptr);
}

// With range lists the frame loop runs every instruction through the
// instrumented step: a spin loop inside a FREE range takes no emulated time,
// so the frame never reaches its vertical blank; a WAIT range around the
// same loop only makes the loop step singly, with the same result as the
// same machine without ranges (which runs its blocks when no oracle is
// requested, and the exact step when one is).
TEST(LimitsFreeRanges, TheFrameLoopStepsSinglyWhileActiveWithRanges) {
    // What is compared between runs. Equality covers all four members, so two runs match only if
    // they took the same instructions and the same time.
    struct Run {
        std::uint64_t instructions = 0;
        Cycle cycle = 0;
        std::uint32_t r8 = 0;
        std::uint64_t vblanks = 0;
        bool operator==(const Run&) const = default;
    };
    // Runs one frame on a new machine, so no state carries over between calls. "free" and "wait"
    // put the range in the matching list; another word, such as "none", leaves both lists empty.
    auto run = [](const std::string& which, std::uint32_t oracles) {
        TestMachine m;
        m.cpu.cache_control = 0x1E988;  // cached code, as a game runs it
        // One pass is four instructions: add 1 to r8, load from RAM, branch back, and the nop in
        // the delay slot. The branch offset counts from the delay slot at base + 12, so -3 words
        // lands on base, and the loop never exits.
        m.program({addiu(8, 8, 1), lw(9, 0, 0x100), beq(0, 0, -3), nop});
        const LimitRange around{"spin", m.base, m.base + 16};
        Limits l;
        if (which == "free") {
            l.free_ranges = {around};
        } else if (which == "wait") {
            l.wait_ranges = {around};
        }
        l.requested = oracles;
        // Derived the same way as in limits_from_switches, which is bypassed here; steps_singly
        // needs has_ranges and activation needs `waiting`.
        l.has_ranges = !l.free_ranges.empty() || !l.wait_ranges.empty();
        l.waiting = l.has_ranges || oracles != 0;
        m.bus.limits = std::move(l);
        ::testing::internal::CaptureStderr();
        auto n = cpu_run_frame(m.cpu, m.bus);
        (void)::testing::internal::GetCapturedStderr();
        // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda returns a
        // Run. value_or below covers the failed case.
        EXPECT_TRUE(n) << n.error();
        EXPECT_EQ(m.bus.limits.active, m.bus.limits.has_ranges || oracles != 0);
        return Run{n.value_or(0), m.bus.cycle, m.cpu.regs[8], m.bus.irq.irq_raise_counts[0]};
    };
    const Run plain = run("none", 0);
    EXPECT_EQ(plain.vblanks, 1u);
    // Stepping singly through a WAIT range must not change the outcome in any of the four members.
    EXPECT_EQ(run("wait", 0), plain);
    const Run ram = run("none", kOracleRam);
    EXPECT_EQ(ram.vblanks, 1u);
    EXPECT_NE(ram.instructions, plain.instructions);  // the loads cost nothing
    EXPECT_EQ(run("wait", kOracleRam), ram);

    // With the clock held in the range, making RAM free as well changes none of the expectations.
    for (std::uint32_t oracles : {0u, static_cast<std::uint32_t>(kOracleRam)}) {
        const Run free = run("free", oracles);
        EXPECT_EQ(free.vblanks, 0u);
        // With no vertical blank to end it, the frame stops at the instruction limit.
        EXPECT_EQ(free.instructions, kFrameInstructionLimit);
        // Only the instructions before the activation (the first device
        // sync, after the first taken branch) took time.
        EXPECT_LT(free.cycle, 100u);
        // One increment per four instructions. The count holds although the clock stood still, so
        // the guest code really ran.
        EXPECT_EQ(free.r8, kFrameInstructionLimit / 4);
    }
}

}  // namespace
}  // namespace corvane
