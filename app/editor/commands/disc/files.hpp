#pragma once
// The file commands of the Files page: the file table and raw reads of the
// disc (fs_table, fs_read), raw replacement of a game file
// (files_replace_check, files_replace), export and extraction
// (files_export, files_extract_all with progress records, files_cancel) and
// showing a written file in the file manager (files_reveal).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/dispatch/command_table.hpp"
#include "editor/platform/reveal.hpp"
#include "editor/state/app_state.hpp"
#include "editor/state/files_jobs.hpp"
#include "tw-core/files/export.hpp"
#include "tw-core/files/extract.hpp"
#include "tw-core/files/replace.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/project/documents.hpp"

namespace tw::editor::commands {

// --- The file-table listing, keys in the pages' order.

struct SubTableRow {
  std::string kind;
  std::string prefix;
  std::string label;
  std::uint16_t first = 0;
  std::uint16_t count = 0;
  std::string symbol;
  std::string loaded_to;
  std::optional<std::uint32_t> cap_sectors;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<SubTableRow>("SubTableRow", field("kind", &SubTableRow::kind), field("prefix", &SubTableRow::prefix),
                               field("label", &SubTableRow::label), field("first", &SubTableRow::first),
                               field("count", &SubTableRow::count), field("symbol", &SubTableRow::symbol),
                               field("loadedTo", &SubTableRow::loaded_to),
                               field("capSectors", &SubTableRow::cap_sectors));
  }
};

struct ExtentView {
  std::uint32_t lba = 0;
  std::uint32_t sectors = 0;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ExtentView>("Extent", field("lba", &ExtentView::lba), field("sectors", &ExtentView::sectors));
  }
};

struct FileEntryRow {
  std::uint16_t global = 0;
  std::string kind;
  std::uint16_t index = 0;
  std::string id;
  std::vector<std::uint8_t> raw;
  std::vector<std::uint8_t> msf;
  ExtentView extent;
  std::vector<std::uint16_t> aliases;
  std::uint32_t exe_offset = 0;
  std::uint32_t vaddr = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<FileEntryRow>("FileEntryRow", field("global", &FileEntryRow::global),
                                field("kind", &FileEntryRow::kind), field("index", &FileEntryRow::index),
                                field("id", &FileEntryRow::id), field("raw", &FileEntryRow::raw),
                                field("msf", &FileEntryRow::msf), field("extent", &FileEntryRow::extent),
                                field("aliases", &FileEntryRow::aliases),
                                field("exeOffset", &FileEntryRow::exe_offset), field("vaddr", &FileEntryRow::vaddr));
  }
};

struct FsTable {
  std::string release;
  std::vector<SubTableRow> sub_tables;
  std::vector<FileEntryRow> entries;
  std::uint64_t unique_files = 0;
  std::uint64_t alias_entries = 0;
  std::uint32_t last_lba = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<FsTable>("FsTable", field("release", &FsTable::release), field("subTables", &FsTable::sub_tables),
                           field("entries", &FsTable::entries), field("uniqueFiles", &FsTable::unique_files),
                           field("aliasEntries", &FsTable::alias_entries), field("lastLba", &FsTable::last_lba));
  }
};

// The most bytes one fs_read answers.
inline constexpr std::uint64_t kMaxFsRead = 0x100000;

// The listing of a disc's table: its release's 14 sub-tables, a row for the
// spare files when there are any, and every entry.
FsTable build_fs_table(const core::fs::OpenDisc& disc);

// --- Commands.

core::CommandResult<FsTable> fs_table(dispatch::CallContext& ctx, state::AppState& app);
core::CommandResult<std::vector<std::uint8_t>> fs_read(dispatch::CallContext& ctx, state::AppState& app,
                                                       std::uint16_t global, std::uint64_t offset, std::uint64_t len);

core::CommandResult<core::files::ReplaceCheck> files_replace_check(dispatch::CallContext& ctx, state::AppState& app,
                                                                   std::string id, std::string path);
core::CommandResult<std::optional<core::project::ProjectSummary>> files_replace(dispatch::CallContext& ctx,
                                                                                state::AppState& app, std::string id,
                                                                                std::string path);

core::CommandResult<core::files::ExportedFile> files_export(dispatch::CallContext& ctx, state::AppState& app,
                                                            std::string id, std::string path,
                                                            core::files::Version version);
core::CommandResult<core::files::ExtractResult> files_extract_all(dispatch::CallContext& ctx, state::AppState& app,
                                                                  state::FilesJobs& jobs, std::uint32_t job,
                                                                  std::vector<core::files::ExtractItem> items,
                                                                  std::string dir, core::files::Version version,
                                                                  std::optional<std::string> title,
                                                                  shell::Channel on_event);
void files_cancel(dispatch::CallContext& ctx, state::FilesJobs& jobs, std::uint32_t job);
// FILES_NOT_FOUND when the path is gone; FILES_NO_FILE_MANAGER when no file
// manager could be started (none installed, no desktop session).
core::CommandResult<void> files_reveal(dispatch::CallContext& ctx, std::string path);

// Sets the flag of job `job` when it is registered; otherwise nothing.
void cancel_files_job(state::FilesJobs& jobs, std::uint32_t job);

// The file manager files_reveal uses; null puts back the system's.
void set_file_revealer(std::shared_ptr<platform::FileRevealer> revealer);

void register_files_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
