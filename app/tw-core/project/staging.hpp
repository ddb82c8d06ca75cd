#pragma once
// Recording whole new bytes of game files in the open project: the objects
// go into the store, the manifest entry under each alias group's first id is
// put or dropped, `rev` grows by one, the manifest is written once and an
// "autosave" line is logged. The caller holds "project lock".

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/project/documents.hpp"
#include "tw-core/project/side_files.hpp"

namespace tw::core::project {

struct Project;

// Staged bytes count as the disc's when they are the same, or a prefix of
// them after which the disc holds only zero bytes. Longer bytes never do.
bool equals_disc_bytes(ByteSpan disc, ByteSpan staged);

// RELEASE_READ_ONLY for a project on the European or Japanese disc.
std::optional<CoreError> release_read_only_error(const ProjectFile& file);

// What one staging changed, for bringing the overlay up to date.
struct StagedChange {
  std::string key;
  std::vector<std::string> previous_ids;  // the key and alias group of the entry there before, if any
  std::vector<std::string> ids;           // the key and alias group of the new entry; empty when dropped
  SharedBytes bytes;                      // the staged bytes; null when dropped
  // The manifest was written but its history line wasn't: the change stands
  // and this is only reported.
  std::optional<CoreError> history_error;
};

// RELEASE_READ_ONLY for a European or Japanese project, before anything
// changes. A failure to store the object or to write the manifest leaves the
// project as it was, in memory and on disk; once the manifest is written the
// staging has happened.
Result<StagedChange> stage_into_project(Project& project, std::string_view key,
                                        std::span<const std::string> alias_group, ByteSpan disc_bytes,
                                        SharedBytes new_bytes, std::string_view origin);

// One file of a staging that changes several together.
struct FileToStage {
  std::string key;                       // the alias group's first id
  std::vector<std::string> alias_group;
  ByteSpan disc_bytes;                   // must outlive the call
  SharedBytes new_bytes;
  // The SHA-256 of `disc_bytes` in hex, when the caller holds it for those
  // very bytes; else the staging works it out.
  std::string disc_digest = {};
};

struct StagedChanges {
  std::vector<StagedChange> changes;  // one per distinct key, in the order given
  std::optional<CoreError> history_error;
  // The manifest was written but a side file wasn't: the edit stands, the
  // next open writes it from the journal, and this is only reported.
  std::optional<CoreError> side_error;
};

// The files land together or not at all: every object is stored first, then
// one manifest write records every entry under one new `rev` and one
// "autosave" line names every key. When an object or the manifest can't be
// written the manifest is as it was, in memory and on disk, and the objects
// this call added are taken away again (unless the new manifest was already
// renamed into place and only its folder's flush failed: then they stay).
// A key given twice keeps its last bytes; no files change nothing.
// RELEASE_READ_ONLY as stage_into_project.
//
// The order on the disk, so that a stop or a power cut at any point leaves
// the old manifest or the new one, and the new one only once every object it
// names is on the disk: each new object is written under a temporary name
// and renamed into its folder (a stop never leaves half an object under its
// name) and the new manifest is written under its temporary name; then the
// objects, their folders (and the objects folder, when a folder was made
// there), an object found already stored, and the manifest's temporary file
// are all flushed at once; only then is the manifest renamed into place and
// its folder flushed. A power cut before that flush may leave a damaged
// object under its name, but no manifest names it: reads check every object
// against its digest and storing the same bytes again replaces it.
Result<StagedChanges> stage_files_into_project(Project& project, std::span<const FileToStage> files,
                                               std::string_view origin);

// One step of a staging's writes, for tests of what a stop or a power cut
// after it leaves. Paths are relative to the project folder.
struct DiskStep {
  enum class Kind {
    make_folder,  // paths: the new folder (not flushed into its parent yet)
    write,        // paths: the temporary file written (not flushed)
    rename,       // paths: from, to (not flushed)
    flush,        // paths: every file and folder flushed together
    durable,      // paths: a file written whole and flushed, or removed, in one step (a side file, the journal)
  };
  Kind kind;
  std::vector<std::filesystem::path> paths;
};
using StagingWatch = std::function<void(const DiskStep&)>;

// stage_files_into_project telling `watch` of each step once it is done.
Result<StagedChanges> stage_files_into_project(Project& project, std::span<const FileToStage> files,
                                               std::string_view origin, const StagingWatch& watch);

// The same with project files that aren't game files landing in the same
// write (side_files.hpp): their objects and the journal naming the new
// manifest are on the disk before the manifest is renamed into place, and
// they are written once it stands. A failure before that leaves them as they
// were and takes the journal away. With side files only, no manifest is
// written: the journal standing makes them true.
Result<StagedChanges> stage_files_into_project(Project& project, std::span<const FileToStage> files,
                                               std::span<const SideFile> side, std::string_view origin,
                                               const StagingWatch& watch = {});

// One row per entry, in key order.
std::vector<ManifestRow> manifest_rows(const Manifest& manifest);

}  // namespace tw::core::project
