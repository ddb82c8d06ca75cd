#pragma once
// The project's flag catalogue (catalogue.json): the names, summaries and
// details the user gives to flags, and whether the built-in retail meanings
// are the starting point of the flag list.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "tw-core/error/core_error.hpp"
#include "tw-core/flags/catalogue_entry.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/project/project_fwd.hpp"
#include "tw-core/project/project_path.hpp"

namespace tw::core::flags {

inline constexpr std::string_view kCatalogueFile = "catalogue.json";
inline constexpr std::size_t kNameBytesMost = 40;
inline constexpr std::size_t kSummaryCharsMost = 60;

enum class CatalogueBase : std::uint8_t { Retail = 0, Empty = 1 };

constexpr auto json_enum_names(CatalogueBase) {
  return std::to_array<json::EnumName<CatalogueBase>>({{CatalogueBase::Retail, "retail"}, {CatalogueBase::Empty, "empty"}});
}

struct Catalogue {
  CatalogueBase base = CatalogueBase::Retail;
  std::map<std::string, CatalogueEntry> flags;  // canonical FlagKey text -> entry, byte order

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Catalogue>("Catalogue", field("base", &Catalogue::base, defaulted),
                             field("flags", &Catalogue::flags, defaulted));
  }
  friend bool operator==(const Catalogue&, const Catalogue&) = default;
};

// The key and the entry as the catalogue would store them; the first failure
// is CATALOGUE_ENTRY with the sentence the Flags pages show.
std::expected<void, CommandError> check_named_flag(std::string_view key, const CatalogueEntry& entry);
std::expected<void, CommandError> check_named_flag(std::string_view key, const CatalogueEntry& entry,
                                                   std::uint16_t flag_count);

// The summary and the detail of an entry the user gives: CATALOGUE_ENTRY
// for a character that shows as something else (a control character, a
// text-direction control, a line break in the summary). Names kept before
// this check still read.
std::expected<void, CommandError> check_entry_text(const CatalogueEntry& entry);

// Unicode characters of UTF-8 text.
std::size_t utf8_length(std::string_view text);

// The project's catalogue.json; the default catalogue when it is missing or
// does not read.
Catalogue read_project_catalogue(const project::Project& project);

inline constexpr std::string_view kBadCatalogueFile = "catalogue.json.bad";

// A save that failed, and whether it failed after the names were written
// (only the history line is missing then).
struct CatalogueSaveFailure {
  CoreError error;
  bool names_saved = false;
};

// Writes catalogue.json, then appends the "catalogue" history event; a write
// that fails appends nothing. A catalogue.json that is there but doesn't read
// as a catalogue (it read as the default) is first kept as
// catalogue.json.bad; when that copy can't be made nothing is written.
std::expected<void, CatalogueSaveFailure> save_catalogue_steps(const project::Project& project,
                                                               const Catalogue& catalogue);
Result<void> save_flag_catalogue(const project::Project& project, const Catalogue& catalogue);
// The command's error: the library's code and sentence, and when the names
// were saved the sentence says so.
CommandError catalogue_save_error(const CatalogueSaveFailure& failure);

// The catalogue file a base comes with: only its `flags` are read, each
// summary cut to 60 characters, entries failing check_named_flag left out,
// keys made canonical. The result's base is "empty". IO or PROJECT_BAD_FILE
// naming the file when it does not read.
Result<Catalogue> read_catalogue_checked(const std::filesystem::path& file);
// Keys checked against a given number of usable flags: a base that is chosen
// but not yet mounted names flags its own profile has, not the active one.
Result<Catalogue> read_catalogue_checked(const project::ProjectPath& file, std::uint16_t flag_count);

}  // namespace tw::core::flags
