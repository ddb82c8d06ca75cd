/*
 * Checks, saves and reads the names given to flags. check_named_flag decides whether a key and its
 * entry may stand in a catalogue; read_catalogue_checked puts a base's file through it entry by
 * entry, while read_project_catalogue takes the project's own file without it. Saving runs through
 * save_catalogue_steps, whose order matters: set a file that doesn't read aside, write the names,
 * then append the history line. A failure carries whether the names were already written, and
 * catalogue_save_error turns that into the sentence shown.
 */
#include "tw-core/flags/catalogue.hpp"

#include <fmt/format.h>

#include "tw-core/disc/utf8.hpp"
#include "tw-core/flags/flag_key.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/project/document_io.hpp"
#include "tw-core/project/history.hpp"
#include "tw-core/project/project.hpp"

namespace tw::core::flags {

namespace {

// Bytes after the first of a UTF-8 character start with the bits 10: "é" is C3 A9, and A9 & C0 is
// 80.
bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The first `most` characters of UTF-8 text.
std::string_view first_chars(std::string_view text, std::size_t most) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_continuation(text[i])) continue;
    // Cuts where the character after the last wanted one starts, so no character is split: 70
    // times "é" cut to 60 gives 120 bytes. Shorter text comes back whole.
    if (seen == most) return text.substr(0, i);
    ++seen;
  }
  return text;
}

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_valid_name(std::string_view name) {
  // The empty test comes first because front() on an empty view is undefined. Counting bytes is
  // enough here, since a name that passes is ASCII throughout.
  if (name.empty() || name.size() > kNameBytesMost) return false;
  if (name.front() >= '0' && name.front() <= '9') return false;
  for (const char c : name) {
    if (!is_name_char(c)) return false;
  }
  return true;
}

CommandError entry_error(std::string message) { return CommandError{"CATALOGUE_ENTRY", std::move(message)}; }

// A base's catalogue file: a summary may be left out there.
struct BaseFileEntry {
  std::string name;
  std::string summary;
  std::string detail;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    // `name` has no default, so a single entry without one makes the whole file fail to read.
    return record<BaseFileEntry>("CatalogueEntry", field("name", &BaseFileEntry::name),
                                 field("summary", &BaseFileEntry::summary, defaulted),
                                 field("detail", &BaseFileEntry::detail, defaulted));
  }
};

struct BaseFile {
  std::map<std::string, BaseFileEntry> flags;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    // Only `flags` is declared, so a `base` in the file is read over, even one with an unknown
    // value.
    return record<BaseFile>("Catalogue", field("flags", &BaseFile::flags, defaulted));
  }
};

}  // namespace

std::size_t utf8_length(std::string_view text) {
  std::size_t n = 0;
  for (const char c : text) n += is_continuation(c) ? 0 : 1;
  return n;
}

std::expected<void, CommandError> check_named_flag(std::string_view key, const CatalogueEntry& entry) {
  return check_named_flag(key, entry, event_flag_count());
}

std::expected<void, CommandError> check_named_flag(std::string_view key, const CatalogueEntry& entry,
                                                   std::uint16_t flag_count) {
  const auto parsed = parse_flag_key(key, flag_count);
  if (!parsed) {
    // The sentence names the last usable key, not the count: 600 flags give 0x257.
    const auto last = static_cast<std::uint16_t>(flag_count - 1);
    return std::unexpected(entry_error(fmt::format(
        "\u201c{}\u201d isn't a flag key (0x000\u20130x{}, optionally @npc/n).", disc::shown_name(key),
        flag_hex(last))));
  }
  // parse_flag_key accepts a pack on any flag, so 0x040@npc/12 gets this far and is refused here.
  if (parsed->pack && parsed->flag >= kScratchFlagEnd) {
    return std::unexpected(entry_error(fmt::format(
        "Only scratch flags (0x000\u20130x03F) mean something per pack; name 0x{} for the whole game.",
        flag_hex(parsed->flag))));
  }
  if (!is_valid_name(entry.name)) {
    return std::unexpected(entry_error(fmt::format(
        "A name is 1\u201340 letters, digits or _, not starting with a digit (\u201c{}\u201d).",
        disc::shown_name(entry.name))));
  }
  // Counted in characters, so 60 times "é" passes at 120 bytes. The sentence spells out 60 and has
  // to change along with kSummaryCharsMost.
  if (const std::size_t n = utf8_length(entry.summary); n > kSummaryCharsMost) {
    return std::unexpected(entry_error(fmt::format("Keep the summary to 60 characters ({} now).", n)));
  }
  return {};
}

std::expected<void, CommandError> check_entry_text(const CatalogueEntry& entry) {
  if (auto problem = disc::text_char_problem(entry.summary, false)) {
    return std::unexpected(entry_error("The summary " + *problem + "."));
  }
  if (auto problem = disc::text_char_problem(entry.detail, true)) {
    return std::unexpected(entry_error("The detail " + *problem + "."));
  }
  return {};
}

Catalogue read_project_catalogue(const project::Project& project) {
  auto read = project::read_json_document<Catalogue>(project.in_folder(kCatalogueFile));
  // The error is dropped here, so the caller can't tell a missing file from a broken one;
  // save_catalogue_steps reads the file again to find out.
  return read ? std::move(*read) : Catalogue{};
}

std::expected<void, CatalogueSaveFailure> save_catalogue_steps(const project::Project& project,
                                                               const Catalogue& catalogue) {
  const project::ProjectPath file = project.in_folder(kCatalogueFile);
  // Keep a file that reads as the default before it is replaced by it.
  if (auto old = project::read_json_document<Catalogue>(file);
      !old && old.error().kind() == CoreErrorKind::ProjectBadFile) {
    // Copies the raw bytes, since there is no parsed catalogue to write back.
    auto bytes = project::read_file_bytes(file);
    if (!bytes) return std::unexpected(CatalogueSaveFailure{std::move(bytes.error()), false});
    if (auto kept = project::write_bytes_atomic(project.in_folder(kBadCatalogueFile), *bytes); !kept) {
      return std::unexpected(CatalogueSaveFailure{std::move(kept.error()), false});
    }
  }
  if (auto written = project::write_json_document(file, catalogue); !written) {
    return std::unexpected(CatalogueSaveFailure{std::move(written.error()), false});
  }
  const project::HistoryFields fields{
      {"base", json::to_value(catalogue.base)},
      {"names", json::Value(static_cast<std::uint64_t>(catalogue.flags.size()))},
  };
  if (auto appended = project::append_history(project, "catalogue", fields); !appended) {
    // The names are on disk by now, hence true; the earlier failures carry false.
    return std::unexpected(CatalogueSaveFailure{std::move(appended.error()), true});
  }
  return {};
}

Result<void> save_flag_catalogue(const project::Project& project, const Catalogue& catalogue) {
  auto saved = save_catalogue_steps(project, catalogue);
  // Drops names_saved; a caller that has to tell a half-done save from a failed one needs
  // save_catalogue_steps.
  if (!saved) return std::unexpected(std::move(saved.error().error));
  return {};
}

CommandError catalogue_save_error(const CatalogueSaveFailure& failure) {
  CommandError out = to_command_error(failure.error);
  if (failure.names_saved) {
    out.message = "The names were saved, but the history line was not: " + out.message;
  }
  return out;
}

Result<Catalogue> read_catalogue_checked(const project::ProjectPath& file, std::uint16_t flag_count) {
  auto read = project::read_json_document<BaseFile>(file);
  if (!read) return std::unexpected(std::move(read.error()));
  Catalogue out{CatalogueBase::Empty, {}};
  for (auto& [key, given] : read->flags) {
    // Cut before the check, so a long summary is shortened and doesn't cost the entry.
    CatalogueEntry entry{std::move(given.name), std::string(first_chars(given.summary, kSummaryCharsMost)),
                         std::move(given.detail)};
    if (!check_named_flag(key, entry, flag_count)) continue;
    // Two spellings can meet in one key: 0x0a0 and 0xA0 both become 0x0A0. The map is walked in
    // byte order, so 0xA0 comes later and wins. The parse can't fail, as the check has just read
    // the key with the same count.
    out.flags.insert_or_assign(format_flag_key(*parse_flag_key(key, flag_count)), std::move(entry));
  }
  return out;
}

Result<Catalogue> read_catalogue_checked(const std::filesystem::path& file) {
  return read_catalogue_checked(project::file_in_folder(file), event_flag_count());
}

}  // namespace tw::core::flags
