/*
 * Reads a command's optional entry argument, keeping "none given" apart from an entry that doesn't
 * read, which returns the JSON error.
 */
#include "tw-core/flags/catalogue_entry.hpp"

#include "tw-core/json/record.hpp"

namespace tw::core::flags {

std::expected<std::optional<CatalogueEntry>, json::Error> read_entry_argument(const json::Value* entry) {
  if (entry == nullptr || entry->is_null()) return std::optional<CatalogueEntry>();
  auto read = json::from_value<CatalogueEntry>(*entry);
  if (!read) return std::unexpected(read.error());
  return std::optional<CatalogueEntry>(std::move(*read));
}

}  // namespace tw::core::flags
