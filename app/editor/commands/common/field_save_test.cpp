#include "editor/commands/common/field_save.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tw::editor::commands {
namespace {

struct FieldSaveInner {
  std::int16_t gold = 0;
  std::uint16_t exp = 0;
  friend bool operator==(const FieldSaveInner&, const FieldSaveInner&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<FieldSaveInner>("FieldSaveInner", field("gold", &FieldSaveInner::gold),
                                  field("exp", &FieldSaveInner::exp));
  }
};

struct FieldSaveProbe {
  std::string name;
  std::uint16_t level = 0;
  std::vector<std::uint8_t> items;
  FieldSaveInner inner;
  friend bool operator==(const FieldSaveProbe&, const FieldSaveProbe&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<FieldSaveProbe>("FieldSaveProbe", field("name", &FieldSaveProbe::name),
                                  field("level", &FieldSaveProbe::level), field("items", &FieldSaveProbe::items),
                                  field("inner", &FieldSaveProbe::inner));
  }
};

using Names = std::vector<std::string>;

// One field (the level) through every branch of the rule, as a save and as
// a step back; the record's other fields are the same in all three copies.
TEST(FieldSave, EachFieldIsDecidedByWhatWasReadAndWhatIsStored) {
  struct Case {
    const char* what;
    std::uint16_t stored, read, wanted;
    bool undo;
    std::uint16_t merged;
    bool written, clash;
  };
  const Case cases[] = {
      {"unchanged by the caller, changed by another", 50, 10, 10, false, 50, false, false},
      {"unchanged by the caller, on a step back", 50, 10, 10, true, 50, false, false},
      {"changed, nobody else touched it", 10, 10, 11, false, 11, true, false},
      {"changed on a step back, nobody else touched it", 10, 10, 11, true, 11, true, false},
      {"changed by both: the save keeps its value", 50, 10, 11, false, 11, true, true},
      {"changed by both: the step back leaves the other's", 50, 10, 11, true, 50, false, true},
      {"the other hand saved the same value", 11, 10, 11, false, 11, false, false},
      {"the other hand saved the same value, on a step back", 11, 10, 11, true, 11, false, false},
  };
  for (const Case& c : cases) {
    FieldSaveProbe stored{"Same", c.stored, {1}, {2, 3}};
    FieldSaveProbe read = stored;
    read.level = c.read;
    FieldSaveProbe wanted = stored;
    wanted.level = c.wanted;
    const FieldMerge<FieldSaveProbe> m = merge_fields(stored, read, wanted, c.undo);
    FieldSaveProbe want = stored;
    want.level = c.merged;
    EXPECT_EQ(m.merged, want) << c.what;
    EXPECT_EQ(m.written, c.written ? Names{"level"} : Names{}) << c.what;
    EXPECT_EQ(m.clashes, c.clash ? Names{"level"} : Names{}) << c.what;
  }
}

// A whole record: a field only another hand changed keeps its value, a list
// is one field, a nested record's fields go by their own names, and the
// names come in declaration order.
TEST(FieldSave, AWholeRecordKeepsTheOtherHandsFieldsAndNamesTheClashesInOrder) {
  const FieldSaveProbe stored{"Agent", 10, {1, 2}, {5, 9}};
  const FieldSaveProbe read{"Old", 10, {1}, {4, 9}};
  const FieldSaveProbe wanted{"Old", 11, {1, 3}, {6, 9}};
  struct Case {
    bool undo;
    FieldSaveProbe merged;
    Names written;
  };
  const Case cases[] = {
      {false, {"Agent", 11, {1, 3}, {6, 9}}, {"level", "items", "gold"}},
      {true, {"Agent", 11, {1, 2}, {5, 9}}, {"level"}},
  };
  for (const Case& c : cases) {
    const FieldMerge<FieldSaveProbe> m = merge_fields(stored, read, wanted, c.undo);
    EXPECT_EQ(m.merged, c.merged) << c.undo;
    EXPECT_EQ(m.written, c.written) << c.undo;
    EXPECT_EQ(m.clashes, (Names{"items", "gold"})) << c.undo;
  }
  // Nothing changed by the caller: the stored record as it is, nothing written.
  const FieldMerge<FieldSaveProbe> same = merge_fields(stored, read, read, false);
  EXPECT_EQ(same.merged, stored);
  EXPECT_TRUE(same.written.empty());
  EXPECT_TRUE(same.clashes.empty());
}

// A record whose fields have checks: `level` 1–99, and the nested record's
// `gold` not below zero.
struct CheckedInner {
  std::int16_t gold = 0;
  std::uint16_t exp = 0;
  friend bool operator==(const CheckedInner&, const CheckedInner&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<CheckedInner>("CheckedInner", field("gold", &CheckedInner::gold), field("exp", &CheckedInner::exp));
  }
  static std::optional<core::EditError> gold_problem(const CheckedInner& r) {
    if (r.gold >= 0) return std::nullopt;
    return core::EditError{"GOLD_RANGE", "Gold " + std::to_string(r.gold) + " is below 0."};
  }
  static constexpr auto field_checks() {
    return std::array{core::FieldCheck<CheckedInner>{"gold", &gold_problem, "give it 0 or more"}};
  }
};

struct CheckedProbe {
  std::uint16_t level = 0;
  std::uint16_t hp = 0;
  CheckedInner inner;
  friend bool operator==(const CheckedProbe&, const CheckedProbe&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<CheckedProbe>("CheckedProbe", field("level", &CheckedProbe::level), field("hp", &CheckedProbe::hp),
                                field("inner", &CheckedProbe::inner));
  }
  static std::optional<core::EditError> level_problem(const CheckedProbe& r) {
    if (r.level >= 1 && r.level <= 99) return std::nullopt;
    return core::EditError{"LEVEL_RANGE", "Level " + std::to_string(r.level) + " is outside 1\u201399."};
  }
  static constexpr auto field_checks() {
    return std::array{core::FieldCheck<CheckedProbe>{"level", &level_problem, "set it to 1\u201399"}};
  }
};

// A save is judged on the fields it writes: a written value that fails its
// check refuses it, a stored one the save leaves alone is kept with a
// warning naming the field and how to mend it; at any depth of the record.
TEST(FieldSave, ASaveIsJudgedOnTheFieldsItWrites) {
  const std::string kept_level =
      "Level 0 is outside 1\u201399. This save left the level as it was; set it to 1\u201399.";
  const std::string kept_gold = "Gold -5 is below 0. This save left the gold as it was; give it 0 or more.";
  struct Case {
    const char* what;
    CheckedProbe stored, wanted;
    std::optional<std::string> refused;  // the code
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"a good record, a good value", {5, 1, {0, 0}}, {5, 2, {0, 0}}, std::nullopt, {}},
      {"a stored level 0 left alone", {0, 1, {0, 0}}, {0, 2, {0, 0}}, std::nullopt, {kept_level}},
      {"a stored level 0 mended", {0, 1, {0, 0}}, {7, 2, {0, 0}}, std::nullopt, {}},
      {"a level 0 written", {5, 1, {0, 0}}, {0, 1, {0, 0}}, "LEVEL_RANGE", {}},
      {"a level 100 written over a stored 0", {0, 1, {0, 0}}, {100, 1, {0, 0}}, "LEVEL_RANGE", {}},
      {"a nested stored value left alone", {5, 1, {-5, 0}}, {5, 1, {-5, 3}}, std::nullopt, {kept_gold}},
      {"a nested value written", {5, 1, {0, 0}}, {5, 1, {-5, 0}}, "GOLD_RANGE", {}},
      {"two stored values left alone", {0, 1, {-5, 0}}, {0, 2, {-5, 0}}, std::nullopt, {kept_gold, kept_level}},
  };
  for (const Case& c : cases) {
    const FieldMerge<CheckedProbe> m = merge_fields(c.stored, c.stored, c.wanted, false);
    EXPECT_EQ(m.refused ? std::optional(m.refused->code) : std::nullopt, c.refused) << c.what;
    EXPECT_EQ(m.warnings, c.warnings) << c.what;
    if (!c.refused) {
      EXPECT_EQ(m.merged, c.wanted) << c.what;
    }
  }
  // The writers that take a record whole judge every field.
  EXPECT_EQ(core::first_field_problem(CheckedProbe{0, 1, {}})->code, "LEVEL_RANGE");
  EXPECT_FALSE(core::first_field_problem(CheckedProbe{1, 1, {}}).has_value());
}

}  // namespace
}  // namespace tw::editor::commands
