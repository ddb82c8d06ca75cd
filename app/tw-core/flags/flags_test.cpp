/*
 * Checks the reader that turns reference keys into flag numbers and the one that takes a catalogue
 * entry from a JSON argument. Each is run over a table of inputs with exact expected results,
 * including the full error text for entries that are refused. The last test covers an entry's
 * document form, written out and read back strictly.
 */
#include <gtest/gtest.h>

#include <string>

#include "tw-core/flags/catalogue_entry.hpp"
#include "tw-core/flags/reference_key.hpp"
#include "tw-core/json/record.hpp"

namespace tw::core::flags {
namespace {

// Each leading "0x" is removed, so "0x0x10" reads as 0x10, which is 16, while "0X10" keeps its
// prefix, stops at the X and is refused. "0x10000" does not fit 16 bits; "0xFFFF" does, but lies
// above 0x1FF.
TEST(FlagReferenceKey, ReadsRetailFlagKeys) {
  const std::pair<std::string_view, std::optional<std::uint16_t>> cases[] = {
      {"0x001", 1},      {"0x1FF", 511},    {"0x1ff", 511},         {"0x200", std::nullopt},
      {"0x0x10", 16},    {"1f", 31},        {"0x", std::nullopt},   {"0x+A", 10},
      {"0X10", std::nullopt}, {"0x00001FF", 511}, {"", std::nullopt}, {"+", std::nullopt},
      {"0x-1", std::nullopt}, {"0x++1", std::nullopt}, {"0x10000", std::nullopt}, {"0xFFFF", std::nullopt},
      {" 0x1", std::nullopt}, {"0x1 ", std::nullopt}, {"0x1g", std::nullopt}, {"0x0x", std::nullopt},
  };
  for (const auto& [key, number] : cases) EXPECT_EQ(flag_reference_number(key), number) << key;

  // The record comes back paired with its number; 0xD00 reads as a number but is past the limit,
  // so its record is dropped.
  const auto kept = flag_reference_key("0x0A2", std::string("record"));
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->first, 0xA2);
  EXPECT_EQ(kept->second, "record");
  EXPECT_FALSE(flag_reference_key("0xD00", std::string("record")).has_value());
}

// An absent argument and a JSON null both give no entry and no error. An array fills name, summary
// and detail in that order and may stop after two; an object may hold unknown keys.
TEST(CatalogueEntryArgument, ObjectOrArrayOfTexts) {
  struct Case {
    const char* json;  // nullptr: the argument is absent
    std::optional<CatalogueEntry> entry;
    std::string error;
  };
  const Case cases[] = {
      {nullptr, std::nullopt, ""},
      {"null", std::nullopt, ""},
      {R"({"name":"met_amos","summary":"Talked to Amos"})", CatalogueEntry{"met_amos", "Talked to Amos", ""}, ""},
      {R"({"name":"a","summary":"b","detail":"c","other":1})", CatalogueEntry{"a", "b", "c"}, ""},
      {R"(["a","b"])", CatalogueEntry{"a", "b", ""}, ""},
      {R"(["a","b","c"])", CatalogueEntry{"a", "b", "c"}, ""},
      {R"(["a"])", std::nullopt, "invalid length 1, expected struct CatalogueEntry with 3 elements"},
      {R"(["a","b","c","d"])", std::nullopt, "invalid length 4, expected fewer elements in array"},
      {R"({"summary":"b"})", std::nullopt, "missing field `name`"},
      {R"({"name":"a","summary":2})", std::nullopt, "invalid type: integer `2`, expected a string"},
      {R"("a")", std::nullopt, "invalid type: string \"a\", expected struct CatalogueEntry"},
      {"7", std::nullopt, "invalid type: integer `7`, expected struct CatalogueEntry"},
  };
  for (const auto& c : cases) {
    std::optional<json::Value> value;
    if (c.json != nullptr) value = *json::parse(c.json);
    auto read = read_entry_argument(value ? &*value : nullptr);
    const char* what = c.json != nullptr ? c.json : "(absent)";
    // An empty error text marks a row that must read, even where the expected entry is none.
    if (c.error.empty()) {
      ASSERT_TRUE(read) << what << ": " << read.error().to_string();
      EXPECT_EQ(*read, c.entry) << what;
    } else {
      ASSERT_FALSE(read) << what;
      EXPECT_EQ(read.error().to_string(), c.error) << what;
    }
  }
}

TEST(CatalogueEntryArgument, DocumentFormKeepsDetail) {
  EXPECT_EQ(json::to_text(CatalogueEntry{"a", "b", ""}), R"({"name":"a","summary":"b","detail":""})");
  // A known key given twice is an error, unlike the unknown key accepted above.
  EXPECT_EQ(json::from_text<CatalogueEntry>(R"({"name":"a","summary":"b","name":"c"})").error().message,
            "duplicate field `name`");
}

}  // namespace
}  // namespace tw::core::flags
