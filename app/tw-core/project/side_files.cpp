/*
 * Carries a project's side files from an edit to the disk by way of a journal, so that a write cut
 * short can be finished later. store_side_objects puts the bytes in the object store and answers
 * the list the journal keeps; apply_side_files does the writes and removals. settle_side_files
 * takes up a journal it finds, checks it with journal_matches, rebuilds the same SideFile list
 * from the objects and applies it. Paths are put through is_side_file_path at each of these
 * stages, since a journal's text may come from elsewhere.
 */
#include "tw-core/project/side_files.hpp"

#include <system_error>

#include "tw-core/platform/beneath.hpp"
#include "tw-core/project/document_io.hpp"
#include "tw-core/project/object_store.hpp"
#include "tw-core/project/project.hpp"

namespace tw::core::project {

namespace {

namespace fsys = std::filesystem;

bool side_folder_name(const fsys::path& first) {
  return first == "scenes" || first == "houses" || first == "prefabs";
}

}  // namespace

bool is_side_file_path(const fsys::path& rel) {
  if (rel.empty() || rel.is_absolute() || rel.has_root_name() || rel.has_root_directory()) return false;
  std::size_t parts = 0;
  for (const fsys::path& part : rel) {
    const std::string name = part.string();
    // A trailing slash ends the walk with an empty part, so "scenes/" is refused, while the
    // doubled slash of "houses//a" yields no part and passes. A backslash is a separator on
    // Windows, so it is refused everywhere.
    if (name.empty() || name == "." || name == ".." || name.find('\\') != std::string::npos) return false;
    if (parts == 0 && !side_folder_name(part)) return false;
    ++parts;
  }
  // The side folder's own name is one part and no file: "scenes" fails, "scenes/a" passes.
  return parts >= 2;
}

Result<std::vector<SideJournalFile>> store_side_objects(const Project& project, std::span<const SideFile> files) {
  std::vector<SideJournalFile> out;
  out.reserve(files.size());
  for (const SideFile& file : files) {
    if (!is_side_file_path(file.rel)) {
      return std::unexpected(CoreError::io_write(project.folder / file.rel, "not a file of the kit or the house library"));
    }
    // A link where the file goes refuses the edit before anything is
    // written, so the user is told now (the write refuses it all the same).
    if (auto link = platform::link_beneath(project.folder, file.rel)) {
      return std::unexpected(link_refused(project.folder, *link, true));
    }
    // Kept with forward slashes, the form settle_side_files compares the path against.
    SideJournalFile entry{file.rel.generic_string(), {}};
    if (file.bytes) {
      auto digest = put_blob(project.objects(), **file.bytes);
      if (!digest) return std::unexpected(std::move(digest.error()));
      entry.sha256 = std::move(*digest);
    }
    out.push_back(std::move(entry));
  }
  return out;
}

Result<void> write_side_journal(const Project& project, const SideJournal& journal) {
  return write_json_document(project.in_folder(kSideJournalRel), journal);
}

void drop_side_journal(const Project& project) {
  (void)platform::remove_file_beneath(project.folder, kSideJournalRel);
}

Result<void> apply_side_files(const fsys::path& folder, std::span<const SideFile> files) {
  Result<void> first;
  for (const SideFile& file : files) {
    const ProjectPath target{folder, file.rel};
    Result<void> done;
    if (!is_side_file_path(file.rel)) {
      done = std::unexpected(CoreError::io_write(target.named(), "not a file of the kit or the house library"));
    } else if (file.bytes) {
      auto made = platform::make_folders_beneath(folder, file.rel.parent_path());
      done = made ? write_bytes_atomic(target, **file.bytes) : std::unexpected(write_error(target, made.error()));
    } else if (auto removed = platform::remove_file_beneath(folder, file.rel);
               !removed && removed.error() != std::errc::no_such_file_or_directory) {
      done = std::unexpected(write_error(target, removed.error()));
    }
    if (!done && first) first = std::move(done);
  }
  return first;
}

bool journal_matches(const SideJournal& journal, const Manifest& manifest) {
  // Rev 0 skips only this comparison; the entries below must still agree. A journal with rev 0 and
  // no entries therefore matches whatever manifest stands.
  if (journal.rev != 0 && journal.rev != manifest.rev) return false;
  for (const auto& [key, digest] : journal.entries) {
    const auto it = manifest.entries.find(key);
    // A key without an entry reads as the empty digest, which is how the journal writes "no
    // entry", so the two compare equal.
    const std::string staged = it == manifest.entries.end() ? std::string() : it->second.current.sha256;
    if (staged != digest) return false;
  }
  return true;
}

Result<SideSettled> settle_side_files(Project& project) {
  const ProjectPath file = project.in_folder(kSideJournalRel);
  auto there = platform::entry_beneath(file.root, file.rel);
  // Only a definite "none" ends here; a failed look goes on to the read, and a journal that can't
  // be read is dropped.
  if (there && there->kind == platform::EntryKind::none) return SideSettled::none;
  auto journal = read_json_document<SideJournal>(file);
  if (!journal || !journal_matches(*journal, project.manifest)) {
    drop_side_journal(project);
    return SideSettled::dropped;
  }
  // The whole list is checked and its objects read before the first write, so a bad path, a link
  // or an unreadable object found here leaves every side file untouched.
  std::vector<SideFile> files;
  files.reserve(journal->files.size());
  for (const SideJournalFile& entry : journal->files) {
    const fsys::path rel = fsys::path(entry.path).lexically_normal();
    // The text must already be in normal form: "houses//a" would pass the path check, but it
    // normalises to "houses/a", differs from the entry and drops the journal.
    if (!is_side_file_path(rel) || rel.generic_string() != entry.path) {
      drop_side_journal(project);
      return SideSettled::dropped;
    }
    if (auto link = platform::link_beneath(project.folder, rel)) {
      return std::unexpected(link_refused(project.folder, *link, true));
    }
    SideFile side{rel, std::nullopt};
    if (!entry.sha256.empty()) {
      auto bytes = read_blob(project.objects(), entry.sha256);
      if (!bytes) return SideSettled::waiting;
      side.bytes = std::make_shared<const Bytes>(std::move(*bytes));
    }
    files.push_back(std::move(side));
  }
  // A link swapped in since the look above is refused by the writes all the same.
  if (auto applied = apply_side_files(project.folder, files); !applied) return SideSettled::waiting;
  // Dropped only after all the writes. A stop just before this leaves a journal whose second run
  // writes the same bytes.
  drop_side_journal(project);
  return SideSettled::written;
}

}  // namespace tw::core::project
