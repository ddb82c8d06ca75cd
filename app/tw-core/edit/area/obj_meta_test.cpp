/*
 * Checks how a JSON list of MetaGroup records is decoded by json::from_text: one test compares a
 * decoded list with the expected records, the other pins the exact message for each malformed
 * input. Both work on inline text and share no state.
 */
#include "tw-core/edit/area/obj_meta.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "tw-core/json/record.hpp"

namespace tw::core::edit {
namespace {

// An empty string stands for success, so a case that is wrongly accepted shows up as a mismatch
// against its expected message.
std::string groups_error(std::string_view text) {
  auto r = json::from_text<std::vector<MetaGroup>>(text);
  return r ? std::string() : r.error().message;
}

TEST(MetaGroups, ReadBack) {
  // The unknown key "extra" is ignored, and a bbox that is null or absent reads as nullopt either
  // way. -32768 and 32767 are the two ends of int16.
  auto groups = json::from_text<std::vector<MetaGroup>>(R"([
    {"name": "group00", "center": [1, -2, 3], "bbox": [-5, -6, -7, 5, 6, 7], "extra": true},
    {"name": "group01", "center": [0, 0, 0], "bbox": null},
    {"name": "group02", "center": [-32768, 32767, 0]}
  ])");
  ASSERT_TRUE(groups) << groups.error().to_string();
  const std::vector<MetaGroup> expected = {
      {"group00", {1, -2, 3}, std::array<std::int16_t, 6>{-5, -6, -7, 5, 6, 7}},
      {"group01", {0, 0, 0}, std::nullopt},
      {"group02", {-32768, 32767, 0}, std::nullopt},
  };
  EXPECT_EQ(*groups, expected);
  EXPECT_TRUE(json::from_text<std::vector<MetaGroup>>("[]")->empty());
}

TEST(MetaGroups, RefusedAsAWhole) {
  // 32768 is the first value past int16, and a bbox is refused on both sides of six numbers.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"([{"name":"g","center":[1,2]}])", "invalid length 2, expected an array of length 3"},
      {R"([{"name":"g","center":[1,2,3],"bbox":[1,2,3,4,5]}])", "invalid length 5, expected an array of length 6"},
      {R"([{"name":"g","center":[1,2,3],"bbox":[1,2,3,4,5,6,7]}])", "invalid length 7, expected fewer elements in array"},
      {R"([{"name":"g","center":[1,2,32768]}])", "invalid value: integer `32768`, expected i16"},
      {R"([{"name":"g"}])", "missing field `center`"},
      {R"([{"name":"g","center":[1,2,3],"name":"h"}])", "duplicate field `name`"},
      // The first bad element refuses the list.
      {R"([{"name":"ok","center":[1,2,3]},{"center":[1,2,3]}])", "missing field `name`"},
      {R"({"name":"g","center":[1,2,3]})", "invalid type: map, expected a sequence"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(groups_error(text), message) << text;
}

}  // namespace
}  // namespace tw::core::edit
