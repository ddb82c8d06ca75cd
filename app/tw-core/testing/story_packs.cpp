/*
 * Turns short lists of flag operations and conditions into program bytes and placement ladders,
 * then has them built into a pack with one actor per program.
 */
#include "tw-core/testing/story_packs.hpp"

namespace tw::core::testing {

namespace {

constexpr std::uint8_t kStoryBegin = 0x0D, kStoryElse = 0x0E, kStoryEndIf = 0x0F;
constexpr std::uint16_t kStoryPlacedX = 100;

// One rung of six words; the condition goes into the low bits of the first. 0x0123 gives 0xA123,
// and 0 gives 0xA000, the unconditional rung.
std::vector<std::uint16_t> story_place_rung(std::uint16_t cond) {
  return {std::uint16_t(0xA000 | cond), kStoryPlacedX, 0, kStoryPlacedX, 0, 0};
}

}  // namespace

// The flag is stored low byte first: {0x04, 0x0123} becomes 04 23 01. An empty list gives the lone
// closing 00.
Bytes flag_ops_program(std::initializer_list<std::pair<std::uint8_t, std::uint16_t>> ops) {
  Bytes out;
  for (const auto& [op, flag] : ops) {
    out.push_back(op);
    out.push_back(static_cast<std::uint8_t>(flag));
    out.push_back(static_cast<std::uint8_t>(flag >> 8));
    if (op == kStoryIfFlag) out.insert(out.end(), {kStoryBegin, kStoryElse, kStoryEndIf});
  }
  out.push_back(0x00);
  return out;
}

Bytes story_pack(const StoryPackPlan& plan) {
  PackSpec spec;
  spec.programs = {flag_ops_program({})};
  spec.ladders = {{0xA000, 0x7FFF, 0, 0}};
  // Both party slots share program 0 and ladder 0, so the plan's program i becomes program and
  // ladder i + 1, in slot i + 2.
  spec.actors = {{.home = 78, .program = 0, .ladder = 0}, {.home = 78, .program = 0, .ladder = 0}};
  for (std::size_t i = 0; i < plan.programs.size(); ++i) {
    spec.programs.push_back(plan.programs[i]);
    std::vector<std::uint16_t> ladder;
    if (i < plan.ladder_conditions.size()) {
      for (const std::uint16_t c : plan.ladder_conditions[i]) {
        const auto rung = story_place_rung(c);
        ladder.insert(ladder.end(), rung.begin(), rung.end());
      }
    }
    const auto last = story_place_rung(0);
    ladder.insert(ladder.end(), last.begin(), last.end());
    spec.ladders.push_back(ladder);
    spec.actors.push_back({.home = 78, .program = spec.programs.size() - 1, .ladder = spec.ladders.size() - 1});
  }
  spec.table1 = plan.table1;
  spec.table2_place = Table2Place::None;
  return build_npc_pack(spec).bytes;
}

}  // namespace tw::core::testing
