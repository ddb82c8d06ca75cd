#include "editor/commands/common/field_save.hpp"

#include <gtest/gtest.h>

#include <cstdint>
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

}  // namespace
}  // namespace tw::editor::commands
