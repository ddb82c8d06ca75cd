/*
 * Reads a house file, or just its head, through the JSON record of each type, and writes a file as
 * JSON text that is indented afterwards.
 */
#include "tw-core/house/house_file.hpp"

#include "tw-core/json/record.hpp"
#include "tw-core/json/writer.hpp"

namespace tw::core::house {

std::expected<HouseFile, json::Error> parse_house_file_json(std::string_view text) {
  return json::from_text<HouseFile>(text);
}

std::expected<Head, json::Error> parse_house_head_json(std::string_view text) { return json::from_text<Head>(text); }

std::string write_house_file_pretty(const HouseFile& file) { return json::indent_text(json::to_text(file), "  "); }

}  // namespace tw::core::house
