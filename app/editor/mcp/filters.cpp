/*
 * Narrows records and area rows by typed text and answers names by index, holding no state between
 * calls. Both sides are lowered as ASCII and compared by substring, so part of a word is enough to
 * match.
 */
#include "editor/mcp/filters.hpp"

#include <algorithm>
#include <charconv>

#include "tw-core/text/ascii.hpp"

namespace tw::editor::mcp {
namespace {

// The whole word must parse: "0x81" stops at the x and fails. The value is compared unnarrowed, so
// 385 doesn't wrap round to match 129.
bool names_number(std::string_view word, std::optional<std::uint8_t> number) {
  if (!number || word.empty()) return false;
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  return ec == std::errc{} && end == word.data() + word.size() && value == *number;
}

}  // namespace

bool matches_query_words(const QueryRecord& record, std::optional<std::uint32_t> chunk,
                         std::optional<std::string_view> query) {
  // A record without a chunk fails whenever a chunk is asked for.
  if (chunk && record.chunk != chunk) return false;
  if (!query) return true;
  std::vector<std::string> fields;
  for (const std::string_view f : record.fields) fields.push_back(core::text::ascii_lowered(f));
  const std::string words = core::text::ascii_lowered(*query);
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  for (std::size_t at = words.find_first_not_of(kSpace); at != std::string::npos;) {
    // The last word may have no space after it; min turns npos into the end of the text.
    const std::size_t end = std::min(words.find_first_of(kSpace, at), words.size());
    const std::string_view word(words.data() + at, end - at);
    const bool found = std::ranges::any_of(fields, [&](const std::string& f) { return f.find(word) != std::string::npos; });
    if (!found && !names_number(word, record.number)) return false;
    at = words.find_first_not_of(kSpace, end);
  }
  return true;
}

std::vector<AreaRow> filter_area_rows(std::vector<AreaRow> rows, std::optional<std::string_view> query) {
  if (!query) return rows;
  const std::string wanted = core::text::ascii_lowered(*query);
  // The query is one substring here, inner spaces included. An empty query still drops rows
  // without a place.
  std::erase_if(rows, [&](const AreaRow& row) { return !row.place || core::text::ascii_lowered(*row.place).find(wanted) == std::string::npos; });
  return rows;
}

std::string NameLookup::operator()(std::uint16_t index) const {
  return index < names_.size() ? names_[index] : std::string();
}

}  // namespace tw::editor::mcp
