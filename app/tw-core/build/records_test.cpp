/*
 * Reads small JSON arrays of plan rows through the field declarations that also drive build.json,
 * and checks both the values that come out and the exact text of each refusal.
 */
#include "tw-core/build/records.hpp"

#include <gtest/gtest.h>

#include "tw-core/json/record.hpp"

namespace tw::core::build {
namespace {

TEST(BuildRecords, PlanRows) {
  auto plan = json::from_text<std::vector<PlanRecord>>(R"([
    {"id":"sys/3","action":"relocate","bytes":5000,"from":{"lba":100,"sectors":3},"to":{"lba":900,"sectors":3},
     "entries":[5,7],"sectorsChanged":3,"note":"ignored"},
    {"id":"exe","action":"exe","bytes":10,"from":{"lba":24,"sectors":1}},
    {"id":"npc/1","action":"inPlace","bytes":10,"from":{"lba":30,"sectors":1},"to":null}
  ])");
  ASSERT_TRUE(plan.has_value()) << plan.error().to_string();
  ASSERT_EQ(plan->size(), 3u);
  // The `note` key isn't a declared field, and it is passed over rather than refused.
  EXPECT_EQ((*plan)[0], (PlanRecord{"sys/3", "relocate", 5000, {100, 3}, Span{900, 3}, {5, 7}, 3}));
  // Left out: no target, no entries, nothing changed.
  EXPECT_EQ((*plan)[1], (PlanRecord{"exe", "exe", 10, {24, 1}, std::nullopt, {}, 0}));
  EXPECT_FALSE((*plan)[2].to.has_value());

  // An empty string stands for a successful read, so the "" expected for "[]" means the text was
  // accepted.
  const auto error = [](std::string_view text) {
    auto r = json::from_text<std::vector<PlanRecord>>(text);
    return r ? std::string() : r.error().message;
  };
  EXPECT_EQ(error("[]"), "");
  EXPECT_EQ(error(R"([{"id":"a","action":"b","bytes":1}])"), "missing field `from`");
  EXPECT_EQ(error(R"([{"id":"a","action":"b","bytes":1,"from":{"lba":1}}])"), "missing field `sectors`");
  // 65536 is one past the largest std::uint16_t, so the read must refuse it instead of wrapping it
  // to 0.
  EXPECT_EQ(error(R"([{"id":"a","action":"b","bytes":1,"from":{"lba":1,"sectors":1},"entries":[65536]}])"),
            "invalid value: integer `65536`, expected u16");
  EXPECT_EQ(error(R"([{"id":"a","action":"b","bytes":1,"from":{"lba":1,"sectors":1},"bytes":2}])"),
            "duplicate field `bytes`");
  EXPECT_EQ(error(R"([{"id":"a","action":"b","bytes":-1,"from":{"lba":1,"sectors":1}}])"),
            "invalid value: integer `-1`, expected u64");
}

}  // namespace
}  // namespace tw::core::build
