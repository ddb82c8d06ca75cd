// The GTE through the CPU against results recorded on the console: each case
// becomes a guest program that writes the 64 registers with MTC2 and CTC2,
// runs the command word and stores what MFC2 and CFC2 read back. Moves and
// command are spaced so that no stale-read window of the CPU side applies.
// The program runs its body twice, the second time from the instruction
// cache: once by single steps, once with the fast path taking the plain
// instructions in between (every COP2 instruction leaves it for the exact
// step).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "emulator-core/bus/peek_poke.hpp"
#include "emulator-core/cpu/fast_path.hpp"
#include "emulator-core/cpu/step.hpp"
#include "emulator-core/testing/mips_asm.hpp"
#include "psx-gte-core/testing/console_results.hpp"

namespace corvane {
namespace {

using namespace testing::mips;
using gte_testing::ConsoleCase;
using testing::TestMachine;

constexpr std::uint32_t kConsoleCode = 0x80010000;     // cached RAM
constexpr std::uint32_t kResults = 0x80100000;  // one word per register read back
constexpr std::uint32_t kValue = 8;             // t0
constexpr std::uint32_t kRead = 9;              // t1
constexpr std::uint32_t kBase = 16;             // s0 = kResults
constexpr std::uint32_t kPasses = 17;           // s1 counts the passes down

std::vector<std::uint32_t> case_program(const ConsoleCase& c) {
    std::vector<std::uint32_t> code{addiu(kPasses, 0, 2)};
    const std::size_t loop = code.size();
    for (const auto& w : c.writes) {
        code.push_back(lui(kValue, w.value >> 16));
        code.push_back(ori(kValue, kValue, w.value & 0xFFFF));
        code.push_back(w.index < 32 ? mtc2(kValue, w.index) : ctc2(kValue, w.index - 32));
    }
    code.insert(code.end(), {nop, nop, nop});
    if (c.command) code.push_back(gte(*c.command));
    code.insert(code.end(), {nop, nop, nop});
    for (const auto& r : c.reads) {
        code.push_back(r.index < 32 ? mfc2(kRead, r.index) : cfc2(kRead, r.index - 32));
        code.push_back(nop);  // the load delay
        code.push_back(sw(kRead, kBase, 4 * r.index));
    }
    code.push_back(addiu(kPasses, kPasses, 0xFFFF));
    const auto back = static_cast<std::int32_t>(loop) - static_cast<std::int32_t>(code.size() + 1);
    code.push_back(i(0x05, kPasses, 0, static_cast<std::uint32_t>(back)));  // bne s1, zero, loop
    code.push_back(nop);
    return code;
}

enum class Run { Stepped, FastPath };

struct CaseRun {
    std::string differences;        // or the reason the program did not finish
    std::uint64_t fast_instructions = 0;
};

// Runs the case's program to its closing loop.
CaseRun run_case(const ConsoleCase& c, Run how) {
    TestMachine m;
    const std::vector<std::uint32_t> code = case_program(c);
    for (std::size_t k = 0; k < code.size(); ++k) poke_word(m.bus, kConsoleCode + 4 * static_cast<std::uint32_t>(k), code[k]);
    const std::uint32_t end = kConsoleCode + 4 * static_cast<std::uint32_t>(code.size());
    poke_word(m.bus, end, j(0x02, end));
    poke_word(m.bus, end + 4, nop);
    m.cpu.pc = kConsoleCode;
    m.cpu.cache_control = kCacheEnable;
    m.cpu.regs[kBase] = kResults;
    m.cpu.instructions = 1000;  // away from the all-zero hazard bookkeeping

    CaseRun out;
    const std::uint64_t limit = 4 * code.size();
    for (std::uint64_t n = 0; m.cpu.pc != end; ++n) {
        if (n > limit) {
            out.differences = "did not reach the end of its program\n";
            return out;
        }
        if (how == Run::FastPath && block_runner_ready(m.cpu, m.bus)) {
            const FastRun run = run_blocks(m.cpu, m.bus, 64);
            out.fast_instructions += run.instructions;
            if (run.instructions != 0) continue;
        }
        if (auto r = cpu_step(m.cpu, m.bus); !r) {
            out.differences = step_error_text(r.error()) + "\n";
            return out;
        }
    }
    for (const auto& r : c.reads) {
        const std::uint32_t got = peek_word(m.bus, kResults + 4 * r.index);
        if (got != r.value) {
            char line[96];
            std::snprintf(line, sizeof line, "  r[%u] = 0x%08x, console 0x%08x\n", r.index, got, r.value);
            out.differences += line;
        }
    }
    return out;
}

void PrintTo(Run r, std::ostream* os) { *os << (r == Run::Stepped ? "single steps" : "fast path"); }

class Cop2ConsoleCases : public ::testing::TestWithParam<Run> {};

TEST_P(Cop2ConsoleCases, ReadBackEqualsTheConsole) {
    const auto cases = gte_testing::load_console_results(gte_testing::console_results_copy());
    ASSERT_TRUE(cases) << cases.error();
    ASSERT_FALSE(cases->empty());
    gte_testing::FailureTally tally;
    std::string first_failures;
    std::set<std::string> shown;
    std::uint64_t fast = 0;
    for (const ConsoleCase& c : *cases) {
        const CaseRun run = run_case(c, GetParam());
        fast += run.fast_instructions;
        tally.add(c, !run.differences.empty());
        if (!run.differences.empty() && shown.insert(c.group).second) {
            first_failures += "Test " + std::to_string(c.number) + " " + c.group + ":\n" + run.differences;
        }
    }
    EXPECT_EQ(tally.failed(), 0) << "failing cases per command:\n"
                                 << tally.summary() << "first difference per command:\n"
                                 << first_failures;
    if (GetParam() == Run::FastPath) {
        // At least the second pass's 128 register loads of every case.
        EXPECT_GE(fast, 128 * cases->size());
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, Cop2ConsoleCases, ::testing::Values(Run::Stepped, Run::FastPath),
                         [](const ::testing::TestParamInfo<Run>& info) {
                             return std::string(info.param == Run::Stepped ? "SingleSteps" : "FastPath");
                         });

}  // namespace
}  // namespace corvane
