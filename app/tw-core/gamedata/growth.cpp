/*
 * Recovers the growth values by matching MIPS instructions in the executable and taking numbers
 * out of their operand fields. read_growth_values is the entry point: it copies the templates,
 * looks for the EXP step and the level-up rule, and builds the curve from whichever step it ends
 * up with. Templates outside the executable fail the read, while code that doesn't match leaves
 * the defaults with their verified flags false.
 */
#include "tw-core/gamedata/growth.hpp"

#include <algorithm>
#include <optional>

#include "tw-core/gamedata/locations.hpp"

namespace tw::core::gamedata {
namespace {

// Fields of an immediate-type MIPS word: 0x2403000A splits into opcode 9 (addiu), rs 0, rt 3 and
// immediate 10.
constexpr unsigned opcode(std::uint32_t word) { return word >> 26; }
constexpr unsigned rs(std::uint32_t word) { return (word >> 21) & 31; }
constexpr unsigned rt(std::uint32_t word) { return (word >> 16) & 31; }
constexpr std::uint16_t imm(std::uint32_t word) { return static_cast<std::uint16_t>(word & 0xFFFF); }

// Uses the address as given; a caller whose address the layout may move has to relocate it first.
std::optional<std::uint32_t> exe_word(const release::BootExe& exe, std::uint32_t address) {
  auto offset = exe_offset(exe, address);
  if (!offset) return std::nullopt;
  return read_u32le(exe.bytes, *offset);
}

std::optional<LevelUpRule> read_rule(const release::BootExe& exe) {
  auto offset = exe_offset(exe, relocate_exe_address(exe, kLevelUpCodeAddress));
  if (!offset || !fits(exe.bytes.size(), *offset, kLevelUpCodeWords * 4)) return std::nullopt;
  std::optional<std::uint32_t> compare, cases, table;
  for (unsigned i = 0; i < kLevelUpCodeWords; ++i) {
    const std::uint32_t w = load_u32le(exe.bytes.data() + *offset + 4 * i);
    // The first slti (10) gives the compare value and the first sltiu (11) the number of cases;
    // later matches are ignored.
    if (opcode(w) == 10 && !compare) compare = w & 0xFF;
    if (opcode(w) == 11 && !cases) cases = imm(w);
    // A lui (15) counts only when the next word is an addiu (9) reading the same register; the
    // index test keeps that next word inside the window.
    if (opcode(w) == 15 && !table && i + 1 < kLevelUpCodeWords) {
      const std::uint32_t next = load_u32le(exe.bytes.data() + *offset + 4 * (i + 1));
      if (opcode(next) == 9 && rs(next) == rt(w)) {
        // addiu sign-extends its immediate, so a low half of 0x8000 or more lowers the upper half:
        // 0x8018 with 0xD9F4 gives 0x8017D9F4.
        table = (std::uint32_t{imm(w)} << 16) + static_cast<std::uint32_t>(static_cast<std::int16_t>(imm(next)));
      }
    }
  }
  if (!compare || !cases || !table || *cases < 1 || *cases > 16 || *compare == 0) return std::nullopt;
  LevelUpRule rule;
  rule.compare = *compare;
  rule.picks.clear();
  for (std::uint32_t i = 0; i < *cases; ++i) {
    auto entry = exe_word(exe, *table + 4 * i);
    if (!entry) return std::nullopt;
    auto load = exe_word(exe, *entry);
    // A case must open with lhu (37); its offset names the stat. One unknown case rejects the
    // whole rule, so a partly read rule is never returned.
    if (!load || opcode(*load) != 37) return std::nullopt;
    switch (imm(*load)) {
      case 22: rule.picks.emplace_back("spd"); break;
      case 24: rule.picks.emplace_back("atk"); break;
      case 26: rule.picks.emplace_back("def"); break;
      case 28: rule.picks.emplace_back("pp"); break;
      default: return std::nullopt;
    }
  }
  rule.verified = true;
  return rule;
}

}  // namespace

EditResult<std::vector<std::uint32_t>> build_exp_curve(std::uint32_t step, unsigned first, unsigned last) {
  if (first < 1) return edit_error("LEVEL_RANGE", "Level {} is outside 1\u201399.", first);
  if (last > kMaxLevel) return edit_error("LEVEL_RANGE", "Level {} is outside 1\u201399.", last);
  std::vector<std::uint32_t> out;
  // Each level is summed from the start, so a range may begin anywhere. Step 15 gives d = 18, 22,
  // 27 and totals 33, 55, 82 for levels 2 to 4.
  for (unsigned level = first; level <= last; ++level) {
    std::uint64_t d = step;
    std::uint64_t total = step;
    if (level >= 2) {
      for (unsigned k = 0; k + 1 < level; ++k) {
        d = std::min<std::uint64_t>(d + d / 4, 0x7FFF);
        total += d;
      }
    }
    out.push_back(static_cast<std::uint32_t>(total));
  }
  return out;
}

EditResult<GrowthValues> read_growth_values(const release::BootExe& exe) {
  auto templates = exe_table_at(exe, kTemplatesAddress, kTemplatesSize);
  if (!templates) return std::unexpected(templates.error());
  GrowthValues out;
  std::copy(templates->begin(), templates->end(), out.template_bytes.begin());
  // An upper half of 0x2403 means addiu to $3 from $zero, and only then is the low half the step.
  if (auto word = exe_word(exe, relocate_exe_address(exe, kExpStepAddress)); word && (*word >> 16) == 0x2403) {
    out.exp_step = *word & 0xFFFF;
    out.exp_step_verified = true;
  }
  if (auto rule = read_rule(exe)) out.rule = std::move(*rule);
  // Must follow the step lookup. The default range 1 to 99 can't fail, so the result is taken
  // unchecked.
  out.exp_curve = *build_exp_curve(out.exp_step);
  return out;
}

}  // namespace tw::core::gamedata
