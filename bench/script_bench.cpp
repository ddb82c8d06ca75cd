// Event scripts: a synthetic NPC pack whose programs fill the 64 KB reach of
// the u16 operands, taken down the language's whole road: decode, build the
// tree, print, parse, check and reassemble every program at its entry.
// Printed as nanoseconds per instruction for each stage and the whole road's
// time per pack as a ratio to one 60 Hz frame (16.7 ms).
// Goal: the whole road within one frame (ratio at most 1), so a check can run
// while the user types.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "run_timing.hpp"
#include "tw-core/script/assembler.hpp"
#include "tw-core/script/checker.hpp"
#include "tw-core/script/decoder.hpp"
#include "tw-core/script/parser.hpp"
#include "tw-core/script/printer.hpp"
#include "tw-core/testing/script_programs.hpp"

namespace {

using namespace tw::core;
using namespace tw::core::script;
using Clock = std::chrono::steady_clock;

const int kRounds = tw::bench::rounds(15);
// Length of one 60 Hz frame in milliseconds, about 16.67. A whole road of 5 ms would give a ratio
// of 0.3.
constexpr double kFrameMs = 1000.0 / 60.0;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

}  // namespace

int main() {
  const testing::ScriptPack pack = testing::build_script_pack(2024, 0, 60, 0xFF00);
  const Bytes& d = pack.d_section;

  // The checker's context is filled once, before any timing: the span of the D section, the actor
  // count, and the start of each text and each decoded instruction over all programs. Offsets are
  // narrowed to 16 bits because the operands that refer to them are u16.
  CheckContext ctx;
  ctx.d_span = static_cast<std::uint32_t>(d.size());
  ctx.actor_count = static_cast<std::uint32_t>(pack.entries.size());
  for (std::uint32_t at : pack.text_starts) ctx.text_starts.insert(static_cast<std::uint16_t>(at));
  std::size_t instructions = 0;
  for (std::uint32_t entry : pack.entries) {
    // This untimed pass stops the run if a program fails to decode, which is why the timed loop
    // below can dereference the same call without a test. It also yields the instruction count
    // that the per-instruction figures divide by.
    auto instrs = decode_program(d, entry);
    if (!instrs) {
      std::fprintf(stderr, "program at %u does not decode\n", entry);
      return 1;
    }
    instructions += instrs->size();
    for (const Instruction& i : *instrs) ctx.code_starts.insert(static_cast<std::uint16_t>(i.at));
  }
  const TextLookup lookup = [&](std::uint16_t at) { return pool_line_preview({}, d, at); };

  // kStages must stay last: its value, 6, sizes the name, best and stage arrays. A new stage goes
  // before it, with its name at the same position in names.
  enum { kDecode, kTree, kPrint, kParse, kCheck, kAssemble, kStages };
  const char* names[kStages] = {"decode", "tree", "print", "parse", "check", "assemble"};
  std::vector<double> best(kStages, 1e300);
  double best_total = 1e300;
  std::size_t findings_seen = 0;
  for (int round = 0; round < kRounds; ++round) {
    // Each stage handles every program before the next one starts, and leaves its output in a
    // vector that a later stage reads. The vectors start empty each round, so their growth is part
    // of the measured time.
    std::vector<double> stage(kStages, 0.0);
    std::vector<std::vector<Instruction>> decoded;
    std::vector<Statements> trees;
    std::vector<std::string> texts;
    std::vector<Statements> parsed;
    auto t = Clock::now();
    for (std::uint32_t entry : pack.entries) decoded.push_back(*decode_program(d, entry));
    stage[kDecode] = ms_since(t);
    t = Clock::now();
    for (const auto& instrs : decoded) trees.push_back(build_statement_tree(instrs));
    stage[kTree] = ms_since(t);
    t = Clock::now();
    for (const auto& tree : trees) texts.push_back(print_program_source(tree, "bench", lookup));
    stage[kPrint] = ms_since(t);
    t = Clock::now();
    for (const auto& text : texts) parsed.push_back(parse_script_text(text).program);
    stage[kParse] = ms_since(t);
    t = Clock::now();
    std::size_t findings = 0;
    for (const auto& tree : parsed) findings += check_program(tree, ctx).size();
    stage[kCheck] = ms_since(t);
    t = Clock::now();
    std::size_t same = 0;
    for (std::size_t i = 0; i < parsed.size(); ++i) {
      // Each parsed tree is assembled at the entry its program came from and compared with the D
      // section from its first decoded instruction on. The conditional takes in the whole &&
      // expression, so a failed assembly counts as 0 and is never dereferenced.
      auto bytes = assemble_program(parsed[i], pack.entries[i], pool_offsets_as_is());
      const auto& instrs = decoded[i];
      same += bytes && std::equal(bytes->begin(), bytes->end(), d.begin() + instrs.front().at) ? 1 : 0;
    }
    stage[kAssemble] = ms_since(t);
    // A mismatch ends the run before this round's times reach the best figures.
    if (same != parsed.size()) {
      std::fprintf(stderr, "only %zu of %zu programs came back byte for byte\n", same, parsed.size());
      return 1;
    }
    findings_seen = findings;
    double total = 0;
    // Stage bests may come from different rounds, while best_total is the sum of a single round.
    // With two stages taking 3 + 5 ms and then 4 + 3 ms, the bests are 3 and 3 but the best total
    // is 7, so the printed stages can add up to less than the whole road.
    for (int s = 0; s < kStages; ++s) {
      best[s] = std::min(best[s], stage[s]);
      total += stage[s];
    }
    best_total = std::min(best_total, total);
  }

  std::printf("script road: %zu programs, %zu instructions, %zu bytes of D section, %zu findings\n",
              pack.entries.size(), instructions, d.size(), findings_seen);
  for (int s = 0; s < kStages; ++s) {
    // Milliseconds times 1e6 are nanoseconds: 2 ms over 10000 instructions prints as 200 ns each.
    std::printf("  %-9s %8.1f ns/instruction  %7.3f ms\n", names[s], best[s] * 1e6 / static_cast<double>(instructions),
                best[s]);
  }
  std::printf("  whole road %7.3f ms per pack = %.3f x one 60 Hz frame (goal: at most 1)\n", best_total,
              best_total / kFrameMs);
  tw::bench::judge_goal(best_total / kFrameMs <= 1, "whole script road within a frame");
  return 0;
}
