#pragma once
// A named flag of the project's flag catalogue, as catalogue.json keeps it and
// as the catalogue command receives it.

#include <expected>
#include <optional>
#include <string>

#include "tw-core/json/error.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::core::json {
class Value;
}

namespace tw::core::flags {

struct CatalogueEntry {
  std::string name;
  std::string summary;
  std::string detail;  // empty when absent

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<CatalogueEntry>("CatalogueEntry", field("name", &CatalogueEntry::name),
                                  field("summary", &CatalogueEntry::summary),
                                  field("detail", &CatalogueEntry::detail, defaulted));
  }
  friend bool operator==(const CatalogueEntry&, const CatalogueEntry&) = default;
};

// The command's `entry` argument: absent (null pointer) or null gives none; an
// object, or an array of two or three texts, gives the entry.
std::expected<std::optional<CatalogueEntry>, json::Error> read_entry_argument(const json::Value* entry);

}  // namespace tw::core::flags
