// The GTE against results recorded on the console: every case writes all 64
// registers, runs one command and must read all 64 back as the console did.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "psx-gte-core/gte.hpp"
#include "psx-gte-core/testing/console_results.hpp"

namespace corvane {
namespace {

using gte_testing::ConsoleCase;

// 23 sections of 25 cases: 22 commands and the moves-only block.
constexpr std::size_t kRecordedCases = 575;

// An unopenable file yields an empty string and no error, so a caller has to check for emptiness
// itself. Binary mode keeps line endings as they are on disk, which a byte-for-byte comparison
// needs.
std::string read_bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The log is parsed on the first call and kept for the life of the program, so the returned
// reference stays valid. If loading failed, every call adds a test failure and hands back an empty
// list; callers then stop at their own size assertion.
const std::vector<ConsoleCase>& recorded_cases() {
    static const auto cases = gte_testing::load_console_results(gte_testing::console_results_copy());
    if (!cases) {
        ADD_FAILURE() << cases.error();
        static const std::vector<ConsoleCase> none;
        return none;
    }
    return *cases;
}

TEST(GteConsoleResults, ProjectCopyIsTheSharedLog) {
    const auto original = gte_testing::console_results_original();
    if (!original) GTEST_SKIP() << "the shared data folder is not present";
    const std::string copy = read_bytes(gte_testing::console_results_copy());
    // Two unreadable files would both come back empty and compare equal, so the copy has to hold
    // something before the comparison means anything.
    ASSERT_FALSE(copy.empty());
    EXPECT_TRUE(copy == read_bytes(*original))
        << gte_testing::console_results_copy() << " differs from " << *original;
}

TEST(GteConsoleResults, CoverEveryCommandAndTheRegisterMoves) {
    const auto& cases = recorded_cases();
    ASSERT_EQ(cases.size(), kRecordedCases);
    std::set<std::uint32_t> functions;
    std::size_t moves_only = 0;
    for (const ConsoleCase& c : cases) {
        if (c.command) {
            // The low six bits choose the command and the higher ones carry options such as sf and
            // lm, so all variants of one command fall into one set entry.
            functions.insert(*c.command & 0x3F);
        } else {
            ++moves_only;
        }
    }
    std::set<std::uint32_t> defined;
    for (std::uint32_t f = 0; f < 64; ++f) {
        // A nonzero cycle count marks a defined function. Comparing whole sets catches both a
        // defined command with no recorded case and a recorded one the table lacks.
        if (gte_command_cycles(f) != 0) defined.insert(f);
    }
    EXPECT_EQ(functions, defined);
    EXPECT_GT(moves_only, 0u);
}

TEST(GteConsoleResults, ParserRejectsAnIncompleteCase) {
    std::string text = "-------------- GTE 0x06 NCLIP (seed = 0x1)\nTest 1\n";
    for (int r = 0; r < 64; ++r) text += "> r[" + std::to_string(r) + "] = 0x00000001\n";
    text += "GTE 0x06 NCLIP (sf=1, lm=0, tx=3, vx=2, mx=1)\n";
    std::string whole = text;
    for (int r = 0; r < 64; ++r) whole += "< r[" + std::to_string(r) + "] = 0x0000000" + (r < 63 ? "2" : "3") + "\n";

    const auto parsed = gte_testing::parse_console_results(whole);
    ASSERT_TRUE(parsed) << parsed.error();
    ASSERT_EQ(parsed->size(), 1u);
    EXPECT_EQ((*parsed)[0].group, "NCLIP");
    // With these fields the word is 0x06 + 0x80000 + 0x6000 + 0x10000 + 0x20000 = 0xB6006; lm=0
    // adds nothing.
    EXPECT_EQ((*parsed)[0].command, 0x06u | (1u << 19) | (3u << 13) | (2u << 15) | (1u << 17));
    EXPECT_EQ((*parsed)[0].reads.back().value, 3u);

    // A log cut short must not pass as a shorter one.
    EXPECT_FALSE(gte_testing::parse_console_results(text + "< r[0] = 0x00000002\n"));
    // Index 64 is refused by the register line itself, whatever the number of lines.
    EXPECT_FALSE(gte_testing::parse_console_results(text + "< r[64] = 0x00000002\n"));
}

// How a case's command is run: plainly, or through a stale-input form given
// the register's own value, which must change nothing.
enum class Form { Plain, StaleVx0, StaleIr3 };

struct Outcome {
    bool failed = false;
    std::string detail;
};

Outcome run_case(const ConsoleCase& c, Form form) {
    Gte g;
    // The log's order is kept because some writes touch other registers: data register 15 shifts
    // the screen FIFO and 28 overwrites IR1-IR3.
    for (const auto& w : c.writes) {
        // The log numbers data registers 0-31 and control registers 32-63, so r[63] is control
        // register 31, FLAG.
        if (w.index < 32) {
            gte_write_data(g, w.index, w.value);
        } else {
            gte_write_control(g, w.index - 32, w.value);
        }
    }
    if (c.command) {
        switch (form) {
            case Form::Plain: gte_execute(g, *c.command); break;
            // The operand is read after the writes above and before the command runs, so it equals
            // what the register holds.
            case Form::StaleVx0: gte_execute_stale_vx0(g, *c.command, g.v[0].x); break;
            case Form::StaleIr3: gte_execute_stale_ir3(g, *c.command, g.ir[2]); break;
        }
    }
    Outcome out;
    std::ostringstream detail;
    // The loop goes on after a mismatch, so the detail lists every differing register of the case.
    for (const auto& r : c.reads) {
        const std::uint32_t got = r.index < 32 ? gte_read_data(g, r.index) : gte_read_control(g, r.index - 32);
        if (got != r.value) {
            char line[96];
            std::snprintf(line, sizeof line, "  r[%u] = 0x%08x, console 0x%08x\n", r.index, got, r.value);
            detail << line;
            out.failed = true;
        }
    }
    out.detail = detail.str();
    return out;
}

void PrintTo(Form f, std::ostream* os) {
    *os << (f == Form::Plain ? "plain" : f == Form::StaleVx0 ? "stale VX0" : "stale IR3");
}

class GteConsoleCases : public testing::TestWithParam<Form> {};

TEST_P(GteConsoleCases, ReadBackEqualsTheConsole) {
    const auto& cases = recorded_cases();
    ASSERT_EQ(cases.size(), kRecordedCases);
    gte_testing::FailureTally tally;
    std::string first_failures;  // the first failing case of each command
    std::set<std::string> shown;
    for (const ConsoleCase& c : cases) {
        const Outcome o = run_case(c, GetParam());
        tally.add(c, o.failed);
        // Testing o.failed first matters: a passing case must not use up its group's single place
        // in the set.
        if (o.failed && shown.insert(c.group).second) {
            first_failures += "Test " + std::to_string(c.number) + " " + c.group + ":\n" + o.detail;
        }
    }
    EXPECT_EQ(tally.failed(), 0) << "failing cases per command:\n"
                                 << tally.summary() << "first difference per command:\n"
                                 << first_failures;
}

INSTANTIATE_TEST_SUITE_P(Forms, GteConsoleCases, testing::Values(Form::Plain, Form::StaleVx0, Form::StaleIr3),
                         [](const testing::TestParamInfo<Form>& info) {
                             // These strings become part of the test names, where googletest
                             // accepts no spaces; the PrintTo texts could not be used here.
                             switch (info.param) {
                                 case Form::Plain: return std::string("Plain");
                                 case Form::StaleVx0: return std::string("StaleVx0WithItsOwnValue");
                                 case Form::StaleIr3: return std::string("StaleIr3WithItsOwnValue");
                             }
                             return std::string("Unknown");
                         });

}  // namespace
}  // namespace corvane
