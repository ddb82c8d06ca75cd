#pragma once
// Filters and look-ups the agent tools share: the flag search's record
// filter, the area list's place filter and the name look-ups the story tools
// hold while they run a page.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw::editor::mcp {

// One record as the flag search sees it: its chunk, four text fields
// (name, meaning, area and note, whichever the record has) and, when it
// carries one, a small number a query word may name in decimal.
struct QueryRecord {
  std::optional<std::uint32_t> chunk;
  std::string_view fields[4];
  std::optional<std::uint8_t> number;
};

// True when `chunk` is absent or the record's chunk, and every
// white-space-separated word of `query` occurs in one of the record's fields
// (letter case ignored) or is the record's number in decimal.
bool matches_query_words(const QueryRecord& record, std::optional<std::uint32_t> chunk,
                         std::optional<std::string_view> query);

// One row of the area list: a pack, the place its name reference gives it
// (none when it has none) and the pack's chunks.
struct AreaRow {
  std::uint32_t pack = 0;
  std::optional<std::string> place;
  std::vector<std::uint32_t> chunks;
};

// The rows whose place contains `query` (letter case ignored); every row
// when there is no query. A row without a place never matches a query.
std::vector<AreaRow> filter_area_rows(std::vector<AreaRow> rows, std::optional<std::string_view> query);

// A list of names read from the boot executable, answered by index: the name,
// or empty text past the end.
class NameLookup {
 public:
  explicit NameLookup(std::vector<std::string> names) : names_(std::move(names)) {}
  std::string operator()(std::uint16_t index) const;

 private:
  std::vector<std::string> names_;
};

}  // namespace tw::editor::mcp
