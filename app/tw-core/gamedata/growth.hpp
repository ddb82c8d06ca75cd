#pragma once
// The party growth values the game keeps in its own machine code: the EXP
// step (an immediate of one instruction), the level-up rule (a switch over
// the stat that each level raises) and the EXP curve built from the step.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tw-core/error/edit_error.hpp"
#include "tw-core/release/release.hpp"

namespace tw::core::gamedata {

inline constexpr std::uint32_t kDefaultExpStep = 15;
inline constexpr unsigned kMaxLevel = 99;

struct LevelUpRule {
  std::uint32_t compare = 3;  // the slti compare value
  std::vector<std::string> picks = {"atk", "def", "spd", "pp", "atk", "def", "spd"};  // one per case
  bool verified = false;  // read out of the game's code
  friend bool operator==(const LevelUpRule&, const LevelUpRule&) = default;
};

struct GrowthValues {
  std::array<std::uint8_t, 80> template_bytes{};  // the two 40-byte party templates, Knight first
  std::uint32_t exp_step = kDefaultExpStep;
  bool exp_step_verified = false;
  std::vector<std::uint32_t> exp_curve;  // levels 1 to 99
  LevelUpRule rule;
};

// EXP per level from `first` to `last`: value(1) = step; each further level
// adds d, which grows by a quarter (rounded down) per level up to 32767.
// LEVEL_RANGE "Level {} is outside 1–99." for a first level of 0 or a last
// one above 99; none when `first` is above `last`.
EditResult<std::vector<std::uint32_t>> build_exp_curve(std::uint32_t step, unsigned first = 1,
                                                       unsigned last = kMaxLevel);

// The templates (EXE_ADDRESS when they don't lie inside the EXE), the EXP step
// and the level-up rule; the last two fall back to their defaults.
EditResult<GrowthValues> read_growth_values(const release::BootExe& exe);

}  // namespace tw::core::gamedata
