/*
 * Checks the filters and the name look-up on small hand-made data, mostly at their edges: absent
 * filters, mixed case, numbers that nearly match and indexes past the end.
 */
#include "editor/mcp/filters.hpp"

#include <gtest/gtest.h>

namespace tw::editor::mcp {
namespace {

TEST(MatchesQueryWords, ChunkQueryAndNumberTogether) {
  // The number 129 is 0x81, which the hex case below relies on: only the decimal form may match.
  const QueryRecord ferry{326, {"FERRY_RUNS", "The ferry to Doze runs", "Harbour", ""}, 129};
  // Its chunk is 12 and it has no number, so the query "12" shows that words aren't compared with
  // the chunk.
  const QueryRecord no_number{12, {"chest", "", "", ""}, std::nullopt};
  struct Case {
    const char* what;
    const QueryRecord& record;
    std::optional<std::uint32_t> chunk;
    std::optional<std::string_view> query;
    bool passes;
  };
  const Case cases[] = {
      {"no filter", ferry, std::nullopt, std::nullopt, true},
      {"its chunk", ferry, 326u, std::nullopt, true},
      {"another chunk", ferry, 327u, std::nullopt, false},
      {"a word only in upper case in a field", ferry, std::nullopt, "ferry_runs", true},
      {"a word typed in capitals", ferry, std::nullopt, "DOZE", true},
      {"every word in some field", ferry, std::nullopt, "  harbour\tdoze ", true},
      {"one word in no field", ferry, std::nullopt, "ferry castle", false},
      {"the record's number in decimal", ferry, std::nullopt, "129", true},
      {"the number with other words", ferry, std::nullopt, "129 ferry", true},
      {"another number", ferry, std::nullopt, "128", false},
      {"the number in hex", ferry, std::nullopt, "0x81", false},
      {"a number with no number on the record", no_number, std::nullopt, "12", false},
      {"an empty query", no_number, std::nullopt, "", true},
      {"chunk and query both asked", ferry, 327u, "ferry", false},
  };
  // EXPECT lets the remaining cases run after a failure, and the label tells which one failed.
  for (const Case& c : cases) EXPECT_EQ(matches_query_words(c.record, c.chunk, c.query), c.passes) << c.what;
}

TEST(FilterAreaRows, KeepsRowsWhosePlaceHoldsTheQuery) {
  // The middle row has no place, so it passes without a query but not with one.
  const std::vector<AreaRow> rows = {{1, "Doze Village", {10, 11}}, {2, std::nullopt, {20}}, {3, "Old Doze Road", {30}}};
  EXPECT_EQ(filter_area_rows(rows, std::nullopt).size(), 3u);
  const auto doze = filter_area_rows(rows, "doze");
  // Stops here on a wrong count, before the rows are indexed. The kept rows stay in their order,
  // packs 1 and 3.
  ASSERT_EQ(doze.size(), 2u);
  EXPECT_EQ(doze[0].pack, 1);
  EXPECT_EQ(doze[1].pack, 3);
  EXPECT_EQ(doze[1].chunks, std::vector<std::uint32_t>{30});
  EXPECT_TRUE(filter_area_rows(rows, "castle").empty());
}

TEST(NameLookup, AnswersPastTheEndWithEmptyText) {
  const NameLookup names({"Herb", "Seed", "Apple"});
  EXPECT_EQ(names(2), "Apple");
  EXPECT_EQ(names(3), "");
  // The largest index the parameter type can hold.
  EXPECT_EQ(names(65535), "");
}

}  // namespace
}  // namespace tw::editor::mcp
