#pragma once
// The records of the project store: the documents kept in a project folder
// (project.json, local.json, edits/manifest.json, snapshot files), the recent
// projects list beside them, one history line, and the records the project
// commands answer. Each declares its JSON form once; documents on disk are
// written with sorted keys (document_io.hpp), command results in the order
// declared here.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/json/fields.hpp"
#include "tw-core/json/value.hpp"

namespace tw::core::json {
class Reader;
class Writer;
template <class T>
struct Codec;
}  // namespace tw::core::json

namespace tw::core::project {

// --- project.json and local.json -------------------------------------------

struct AppVersions {
  std::string created;
  std::string last_written;  // kept as read: a rewrite never advances it

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<AppVersions>("AppVersions", field("created", &AppVersions::created),
                               field("lastWritten", &AppVersions::last_written));
  }
  friend bool operator==(const AppVersions&, const AppVersions&) = default;
};

struct DiscFingerprint {
  std::string crc32;  // 8 lower-case hex digits when the editor wrote it
  std::string sha1;
  std::uint64_t bytes = 0;
  std::uint32_t sectors = 0;
  // The image file's modification time when it was hashed (nanoseconds since
  // 1970); none in records written before it was kept, which never vouch.
  std::optional<std::int64_t> modified_ns = std::nullopt;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<DiscFingerprint>("DiscFingerprint", field("crc32", &DiscFingerprint::crc32),
                                   field("sha1", &DiscFingerprint::sha1), field("bytes", &DiscFingerprint::bytes),
                                   field("sectors", &DiscFingerprint::sectors),
                                   field("modifiedNs", &DiscFingerprint::modified_ns, omit_none));
  }
  friend bool operator==(const DiscFingerprint&, const DiscFingerprint&) = default;
};

inline constexpr std::string_view kVerifiedRedump = "redump";
inline constexpr std::string_view kUnverified = "unverified";

struct DiscRef {
  std::string title;
  std::string serial;
  std::string verified;  // "redump" or "unverified"
  std::optional<DiscFingerprint> fingerprint;
  std::string hint_path;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<DiscRef>("DiscRef", field("title", &DiscRef::title), field("serial", &DiscRef::serial),
                           field("verified", &DiscRef::verified), field("fingerprint", &DiscRef::fingerprint),
                           field("hintPath", &DiscRef::hint_path));
  }
  friend bool operator==(const DiscRef&, const DiscRef&) = default;
};

struct BaseRef {
  std::string id;
  std::string version;
  std::optional<std::string> name;
  std::string target_sha1;
  std::uint32_t new_area_first = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<BaseRef>("BaseRef", field("id", &BaseRef::id), field("version", &BaseRef::version),
                           field("name", &BaseRef::name), field("targetSha1", &BaseRef::target_sha1),
                           field("newAreaFirst", &BaseRef::new_area_first));
  }
  friend bool operator==(const BaseRef&, const BaseRef&) = default;
};

struct ProjectSettings {
  std::uint32_t autosave_delay_ms = 2000;
  std::uint32_t autosave_max_wait_ms = 10000;
  std::uint32_t auto_snapshot_minutes = 30;
  std::uint32_t keep_auto_snapshots = 20;
  std::uint32_t keep_build_images = 2;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ProjectSettings>(
        "ProjectSettings", field("autosaveDelayMs", &ProjectSettings::autosave_delay_ms),
        field("autosaveMaxWaitMs", &ProjectSettings::autosave_max_wait_ms),
        field("autoSnapshotMinutes", &ProjectSettings::auto_snapshot_minutes),
        field("keepAutoSnapshots", &ProjectSettings::keep_auto_snapshots),
        field("keepBuildImages", &ProjectSettings::keep_build_images));
  }
  friend bool operator==(const ProjectSettings&, const ProjectSettings&) = default;
};

inline constexpr std::string_view kProjectKind = "tarnwick.project";

struct ProjectFile {
  std::uint32_t schema = 1;
  std::string kind;
  std::string id;
  std::string name;
  std::string created;
  AppVersions app;
  DiscRef disc;
  std::optional<BaseRef> base;  // none while the project sits on the retail disc
  ProjectSettings settings;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ProjectFile>("ProjectFile", field("schema", &ProjectFile::schema),
                               field("kind", &ProjectFile::kind), field("id", &ProjectFile::id),
                               field("name", &ProjectFile::name), field("created", &ProjectFile::created),
                               field("app", &ProjectFile::app), field("disc", &ProjectFile::disc),
                               field("base", &ProjectFile::base, omit_none),
                               field("settings", &ProjectFile::settings));
  }
  friend bool operator==(const ProjectFile&, const ProjectFile&) = default;
};

struct LocalFile {
  std::uint32_t schema = 1;
  std::optional<std::string> disc_path;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<LocalFile>("LocalFile", field("schema", &LocalFile::schema),
                             field("discPath", &LocalFile::disc_path));
  }
  friend bool operator==(const LocalFile&, const LocalFile&) = default;
};

// --- edits/manifest.json ----------------------------------------------------

struct BlobRef {
  std::string sha256;  // not checked on reading: see object_store.hpp
  std::uint64_t bytes = 0;
  std::optional<std::uint32_t> sectors;  // present in `base` only

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<BlobRef>("BlobRef", field("sha256", &BlobRef::sha256), field("bytes", &BlobRef::bytes),
                           field("sectors", &BlobRef::sectors, omit_none));
  }
  friend bool operator==(const BlobRef&, const BlobRef&) = default;
};

struct SidecarRef {
  std::string sha256;
  std::string editor;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<SidecarRef>("SidecarRef", field("sha256", &SidecarRef::sha256),
                              field("editor", &SidecarRef::editor));
  }
  friend bool operator==(const SidecarRef&, const SidecarRef&) = default;
};

struct ManifestEntry {
  std::vector<std::string> alias_group;  // the first id is the entry's key
  BlobRef base;                          // the disc's bytes the edit was made against
  BlobRef current;                       // the staged bytes, stored as an object
  std::optional<SidecarRef> sidecar;
  std::string origin;
  std::string created;
  std::string modified;
  std::map<std::string, std::uint64_t> stats;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ManifestEntry>(
        "ManifestEntry", field("aliasGroup", &ManifestEntry::alias_group), field("base", &ManifestEntry::base),
        field("current", &ManifestEntry::current), field("sidecar", &ManifestEntry::sidecar),
        field("origin", &ManifestEntry::origin), field("created", &ManifestEntry::created),
        field("modified", &ManifestEntry::modified), field("stats", &ManifestEntry::stats, defaulted));
  }
  friend bool operator==(const ManifestEntry&, const ManifestEntry&) = default;
};

struct Manifest {
  std::uint32_t schema = 1;
  std::uint64_t rev = 0;
  std::uint64_t journal_seq = 0;  // reserved: carried as read
  std::string updated;
  std::map<std::string, ManifestEntry> entries;  // byte order of the key

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Manifest>("Manifest", field("schema", &Manifest::schema), field("rev", &Manifest::rev),
                            field("journalSeq", &Manifest::journal_seq), field("updated", &Manifest::updated),
                            field("entries", &Manifest::entries));
  }
  friend bool operator==(const Manifest&, const Manifest&) = default;
};

// One row of the manifest listing.
struct ManifestRow {
  std::string id;
  std::vector<std::string> alias_group;
  std::uint64_t base_bytes = 0;
  std::optional<std::uint32_t> base_sectors;
  std::uint64_t current_bytes = 0;
  std::string origin;
  std::string created;
  std::string modified;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ManifestRow>("ManifestRow", field("id", &ManifestRow::id),
                               field("aliasGroup", &ManifestRow::alias_group),
                               field("baseBytes", &ManifestRow::base_bytes),
                               field("baseSectors", &ManifestRow::base_sectors),
                               field("currentBytes", &ManifestRow::current_bytes),
                               field("origin", &ManifestRow::origin), field("created", &ManifestRow::created),
                               field("modified", &ManifestRow::modified));
  }
  friend bool operator==(const ManifestRow&, const ManifestRow&) = default;
};

// --- snapshots --------------------------------------------------------------

inline constexpr std::string_view kSnapshotNamed = "named";
inline constexpr std::string_view kSnapshotPreBuild = "pre-build";

struct Snapshot {
  std::uint32_t schema = 1;
  std::string id;
  std::string name;
  std::string kind;
  std::string created;
  std::uint64_t manifest_rev = 0;
  Manifest manifest;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Snapshot>("Snapshot", field("schema", &Snapshot::schema), field("id", &Snapshot::id),
                            field("name", &Snapshot::name), field("kind", &Snapshot::kind),
                            field("created", &Snapshot::created), field("manifestRev", &Snapshot::manifest_rev),
                            field("manifest", &Snapshot::manifest));
  }
  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

struct SnapshotInfo {
  std::string file;  // the file name inside `snapshots`
  std::string name;
  std::string kind;
  std::string created;
  std::uint64_t manifest_rev = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<SnapshotInfo>("SnapshotInfo", field("file", &SnapshotInfo::file),
                                field("name", &SnapshotInfo::name), field("kind", &SnapshotInfo::kind),
                                field("created", &SnapshotInfo::created),
                                field("manifestRev", &SnapshotInfo::manifest_rev));
  }
  friend bool operator==(const SnapshotInfo&, const SnapshotInfo&) = default;
};

// --- history.jsonl ----------------------------------------------------------

// One line of the history: `v`, `t`, `kind` and the event's own fields, which
// stand beside them in the same JSON object, in byte order of their keys.
struct HistoryEvent {
  std::uint32_t v = 1;
  std::string t;
  std::string kind;
  std::map<std::string, json::Value> fields;

  friend bool operator==(const HistoryEvent&, const HistoryEvent&) = default;
};

inline constexpr std::string_view kHistoryAutosave = "autosave";
inline constexpr std::string_view kHistoryRecovered = "manifest.recovered";
// An answer telling what a recovery couldn't bring back was handed to the
// user; its one field `rev` is the recovery's revision.
inline constexpr std::string_view kHistoryRecoveryTold = "manifest.recovery-told";

// The own fields of an "autosave" line.
struct AutosaveFields {
  std::vector<std::string> assets;  // the staged files' keys
  // Each staged file's entry as the staging left it (its object is the
  // entry's `current`), null where it went back to the disc's bytes. None in
  // lines written before the history kept them.
  std::optional<std::map<std::string, std::optional<ManifestEntry>>> entries;
  std::uint64_t rev = 0;  // the manifest's revision after the staging

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<AutosaveFields>("AutosaveFields", field("assets", &AutosaveFields::assets),
                                  field("entries", &AutosaveFields::entries, omit_none),
                                  field("rev", &AutosaveFields::rev));
  }
  friend bool operator==(const AutosaveFields&, const AutosaveFields&) = default;
};

// What a file a recovery couldn't bring back as last staged holds now.
enum class FileHoldsNow : std::uint8_t {
  earlier_staging,  // an earlier staging whose object is whole
  disc_copy,        // nothing: it reads as the disc has it
};
constexpr auto json_enum_names(FileHoldsNow) {
  return std::to_array<json::EnumName<FileHoldsNow>>(
      {{FileHoldsNow::earlier_staging, "earlierStaging"}, {FileHoldsNow::disc_copy, "discCopy"}});
}

struct FileNotRestored {
  std::string id;
  FileHoldsNow holds = FileHoldsNow::disc_copy;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<FileNotRestored>("FileNotRestored", field("id", &FileNotRestored::id),
                                   field("holds", &FileNotRestored::holds));
  }
  friend bool operator==(const FileNotRestored&, const FileNotRestored&) = default;
};

// The own fields of a "manifest.recovered" line. It is written, flushed,
// before the recovered manifest takes its place, so whenever that manifest
// stands its line does too, and an open can still tell what the recovery
// couldn't bring back when the editor stopped before saying so.
struct RecoveredFields {
  std::optional<std::string> bad;       // where the unreadable manifest is kept; null when none was
  // The files not brought back as last staged, with what each holds now.
  std::vector<FileNotRestored> not_restored;
  // The names left out as no files of the disc (from the history, the
  // manifest or the snapshot); as they were, not as a sentence shows them.
  std::vector<std::string> left_out;
  std::uint64_t rev = 0;                // the recovered manifest's revision
  std::optional<std::string> snapshot;  // the snapshot file the edits came from; null when none read

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<RecoveredFields>("RecoveredFields", field("bad", &RecoveredFields::bad),
                                   field("leftOut", &RecoveredFields::left_out, defaulted | omit_empty),
                                   field("notRestored", &RecoveredFields::not_restored, defaulted | omit_empty),
                                   field("rev", &RecoveredFields::rev),
                                   field("snapshot", &RecoveredFields::snapshot));
  }
  friend bool operator==(const RecoveredFields&, const RecoveredFields&) = default;
};

// --- projects.json ----------------------------------------------------------

struct RecentProject {
  std::string path;
  std::string name;
  std::string last_opened;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<RecentProject>("RecentProject", field("path", &RecentProject::path),
                                 field("name", &RecentProject::name),
                                 field("lastOpened", &RecentProject::last_opened));
  }
  friend bool operator==(const RecentProject&, const RecentProject&) = default;
};

struct ProjectsIndex {
  std::uint32_t schema = 1;
  std::vector<RecentProject> projects;  // most recent first

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ProjectsIndex>("ProjectsIndex", field("schema", &ProjectsIndex::schema),
                                 field("projects", &ProjectsIndex::projects));
  }
  friend bool operator==(const ProjectsIndex&, const ProjectsIndex&) = default;
};

// --- what the project commands answer ---------------------------------------

struct ProjectSummary {
  std::string path;
  std::string id;
  std::string name;
  DiscRef disc;
  std::optional<std::string> disc_path;
  std::optional<BaseRef> base;
  std::uint64_t changed_files = 0;
  std::uint64_t manifest_rev = 0;
  std::vector<SnapshotInfo> snapshots;  // newest first
  std::vector<HistoryEvent> history;    // newest first
  std::uint64_t history_skipped = 0;    // lines of history.jsonl that don't read

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ProjectSummary>(
        "ProjectSummary", field("path", &ProjectSummary::path), field("id", &ProjectSummary::id),
        field("name", &ProjectSummary::name), field("disc", &ProjectSummary::disc),
        field("discPath", &ProjectSummary::disc_path), field("base", &ProjectSummary::base),
        field("changedFiles", &ProjectSummary::changed_files), field("manifestRev", &ProjectSummary::manifest_rev),
        field("snapshots", &ProjectSummary::snapshots), field("history", &ProjectSummary::history),
        field("historySkipped", &ProjectSummary::history_skipped, defaulted));
  }
  friend bool operator==(const ProjectSummary&, const ProjectSummary&) = default;
};

}  // namespace tw::core::project

namespace tw::core::json {
// A history line is one flat object; defined in history.cpp.
template <>
struct Codec<project::HistoryEvent> {
  static bool read(Reader& r, project::HistoryEvent& out);
  static void write(Writer& w, const project::HistoryEvent& v);
  static Value to_value(const project::HistoryEvent& v);
};
}  // namespace tw::core::json
