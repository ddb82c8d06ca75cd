#pragma once
// The two party templates (row 0 the Knight, row 1 the Baby), the growth
// table the pages show, and growing a template to a higher level by the
// game's level-up rule.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/error/field_check.hpp"
#include "tw-core/gamedata/growth.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::core::gamedata {

inline constexpr std::uint32_t kTemplateRowSize = 40;
inline constexpr std::uint32_t kTemplateCount = 2;
inline constexpr std::uint32_t kTemplateNameSize = 12;
inline constexpr std::uint16_t kStatCap = 0x7FFF;

struct TemplateFields {
  std::string name;
  std::uint16_t hp = 0;
  std::uint16_t pp = 0;
  std::uint16_t max_hp = 0;
  std::uint16_t max_pp = 0;
  std::uint16_t level = 0;
  std::uint16_t spd = 0;
  std::uint16_t atk = 0;
  std::uint16_t def = 0;
  std::uint16_t pp_stat = 0;
  std::uint8_t luck = 0;
  std::uint8_t element = 0;
  std::uint32_t affinity = 0;
  std::int32_t exp = 0;

  friend bool operator==(const TemplateFields&, const TemplateFields&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using T = TemplateFields;
    return record<T>("TemplateFields", field("name", &T::name), field("hp", &T::hp), field("pp", &T::pp),
                     field("maxHp", &T::max_hp), field("maxPp", &T::max_pp), field("level", &T::level),
                     field("spd", &T::spd), field("atk", &T::atk), field("def", &T::def),
                     field("ppStat", &T::pp_stat), field("luck", &T::luck), field("element", &T::element),
                     field("affinity", &T::affinity), field("exp", &T::exp));
  }

  // The game grows a member from its level, one level at a time: a level of
  // 0 would divide by zero, and 99 is the last level of the EXP curve.
  static std::optional<EditError> level_problem(const TemplateFields& f) {
    if (f.level >= 1 && f.level <= kMaxLevel) return std::nullopt;
    return EditError{"LEVEL_RANGE", fmt::format("Level {} is outside 1\u2013{}.", f.level, kMaxLevel)};
  }
  static constexpr auto field_checks() {
    return std::array{FieldCheck<TemplateFields>{
        "level", &level_problem, "the game grows a member from its level, so set it to a level from 1 to 99"}};
  }
};

// The level-up rule as the pages see it: `picks` is the number of raises per
// level (the rule's compare value), `cases` the stat of each switch case.
struct LevelUpReply {
  std::uint8_t picks = 0;
  std::vector<std::string> cases;
  bool verified = false;
  friend bool operator==(const LevelUpReply&, const LevelUpReply&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<LevelUpReply>("LevelUpRule", field("picks", &LevelUpReply::picks),
                                field("cases", &LevelUpReply::cases), field("verified", &LevelUpReply::verified));
  }
};

struct GrowthTable {
  std::vector<TemplateFields> templates;
  std::uint16_t exp_step = 0;
  bool exp_verified = false;
  std::vector<std::uint32_t> exp;  // levels 1 to 99
  LevelUpReply level_up;
  friend bool operator==(const GrowthTable&, const GrowthTable&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<GrowthTable>("GrowthTable", field("templates", &GrowthTable::templates),
                               field("expStep", &GrowthTable::exp_step),
                               field("expVerified", &GrowthTable::exp_verified), field("exp", &GrowthTable::exp),
                               field("levelUp", &GrowthTable::level_up));
  }
};

// One 40-byte row; the name up to its first zero as Shift_JIS when `wide`,
// else Latin-1.
TemplateFields decode_template_row(ByteSpan row, bool wide);

// The growth values as the growth table (names decoded with `wide`).
GrowthTable growth_table(const GrowthValues& values, bool wide);

// The row grown from its level to `target` (99 at most) by the rule: per
// level the rule's picks and one raise of each stat, HP and PP grown from
// them, HP and PP full and the EXP of the new level. A row at or above the
// target comes back unchanged; a row below level 1 grows as a row at level 1.
EditResult<TemplateFields> level_template(const TemplateFields& row, std::uint16_t target, const LevelUpRule& rule,
                                          std::uint16_t exp_step);

}  // namespace tw::core::gamedata
