#pragma once
// Project files that are no game files (a chunk's kit scene and base, a
// house design, a prefab and its pictures) written as part of one staging,
// so that an editor stopped at any moment leaves them and the staged files
// of one edit: the old ones or the new ones, never a mix.
//
// The staging stores each side file's bytes as an object and writes a
// journal, edits/side-files.json, naming the manifest `rev` the staging is
// about to write, the entries it gives the staged keys and every side file
// with its object; the journal is flushed before the new manifest is renamed
// into place. Once the manifest stands the side files are written and the
// journal goes. An editing open settles a journal left behind: when the
// manifest is the one it names, its side files are written from their
// objects; otherwise the staging never happened and the journal goes.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::core::project {

struct Project;
struct Manifest;

inline constexpr std::string_view kSideJournalRel = "edits/side-files.json";

// One side file of an edit: its new bytes, or (none) its removal.
struct SideFile {
  std::filesystem::path rel;  // below the project folder, see is_side_file_path
  std::optional<SharedBytes> bytes;
};

// A path a side file may have: relative, made of plain names (no ".", "..",
// empty or rooted part), below scenes/, houses/ or prefabs/. A journal read
// from a shared project names no other file.
bool is_side_file_path(const std::filesystem::path& rel);

// One side file as the journal keeps it: its object's digest, empty for a
// removal.
struct SideJournalFile {
  std::string path;
  std::string sha256;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<SideJournalFile>("SideJournalFile", field("path", &SideJournalFile::path),
                                   field("sha256", &SideJournalFile::sha256));
  }
  friend bool operator==(const SideJournalFile&, const SideJournalFile&) = default;
};

struct SideJournal {
  std::uint32_t schema = 1;
  // The manifest rev the staging writes; 0 for side files staged alone,
  // which the journal itself makes true.
  std::uint64_t rev = 0;
  // Each staged key's object digest in that manifest (empty: no entry).
  std::map<std::string, std::string> entries;
  std::vector<SideJournalFile> files;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<SideJournal>("SideJournal", field("schema", &SideJournal::schema), field("rev", &SideJournal::rev),
                               field("entries", &SideJournal::entries), field("files", &SideJournal::files));
  }
  friend bool operator==(const SideJournal&, const SideJournal&) = default;
};

// Stores every side file's bytes as an object and answers the journal's
// file list (IO; a path is_side_file_path refuses is IO too, and so is a
// link on the way to a file or at it, named).
Result<std::vector<SideJournalFile>> store_side_objects(const Project& project, std::span<const SideFile> files);

// Writes the journal whole and flushed.
Result<void> write_side_journal(const Project& project, const SideJournal& journal);
// Takes the journal away; a failure is left for the next open.
void drop_side_journal(const Project& project);

// Writes each file (its folders made) and removes each removal, every one
// whole and below `folder` without following a link (write_bytes_atomic,
// make_folders_beneath, remove_file_beneath); a link on the way or at the
// file is refused naming it. All are tried, the first failure answered.
Result<void> apply_side_files(const std::filesystem::path& folder, std::span<const SideFile> files);

// Whether `manifest` is the one the journal names.
bool journal_matches(const SideJournal& journal, const Manifest& manifest);

// What settling found: nothing, side files written, a journal of a staging
// that never landed taken away, or side files that couldn't be written now
// (an object unreadable, the disk full): the journal stays for the next open.
enum class SideSettled { none, written, dropped, waiting };

// The journal left in the folder settled as above (an unreadable journal, or
// one naming a path is_side_file_path refuses, is dropped). Every file is
// reached below the project folder without following a link; a link on the
// way to a file the journal names, or at it, is the one failure (IO naming
// the link, link_refused), found before anything is written; the journal
// stays.
Result<SideSettled> settle_side_files(Project& project);

}  // namespace tw::core::project
