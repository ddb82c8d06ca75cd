/*
 * Serves the file listing, raw reads, replacement, export, extraction and reveal calls. The
 * commands that need a disc take the current disc's handle once at the start, refuse with kNoDisc
 * when it is empty, and use that handle to the end. Slow work runs inside ctx.blocking, and
 * failures travel back as CommandError values. An extraction shares a cancel flag with
 * files_cancel through the jobs registry, under the caller's job number. register_files_commands
 * ties names and arguments to the functions.
 */
#include "editor/commands/disc/files.hpp"

#include <atomic>
#include <filesystem>
#include <system_error>
#include <utility>

#include "editor/commands/common/errors.hpp"
#include "editor/dispatch/progress_channel.hpp"
#include "editor/project/project_store.hpp"
#include "editor/state/output_path.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/release/release.hpp"

namespace tw::editor::commands {

namespace {

namespace files = core::files;
using core::CommandError;
using core::CommandResult;

const CommandError kNoProjectToSave{"NO_PROJECT", "Open or create a project to save edits."};

constexpr std::string_view kSpareKind = "spare";

// The slot is created on first use, so it doesn't depend on the start-up order of globals. A null
// pointer in it means that the system's file manager is used.
state::NamedMutex<std::shared_ptr<platform::FileRevealer>>& revealer_slot() {
  static state::NamedMutex<std::shared_ptr<platform::FileRevealer>> slot{"revealer lock"};
  return slot;
}

// The staged copy an export of `id` takes: the overlay's, for the current version only.
core::SharedBytes staged_copy(state::AppState& app, std::string_view id, files::Version version) {
  return version == files::Version::Current ? app.overlay_lookup(id) : nullptr;
}

// How the files area refuses an output.
constexpr state::OutputRefusals kRefusals{"FILES_OVERWRITE", "choose another file: the disc image is never written"};

// The row starts at the release's table_len, just past the built-in table: with a table_len of 100
// and 3 spares it has first 100 and count 3. It has no sector cap.
SubTableRow spare_row(const core::release::ReleaseInfo& release, std::uint16_t count) {
  return {std::string(kSpareKind), "new", "New files", static_cast<std::uint16_t>(release.table_len), count,
          "FileTable_Spare", "Bvl_LoadSpare / Bvl_RunOverlay (0x8014F000)", std::nullopt};
}

}  // namespace

// Joins two sources: the sub-table rows come from the fixed data of the release, the entries from
// the table read off this disc.
FsTable build_fs_table(const core::fs::OpenDisc& disc) {
  const core::fs::FileTable& table = *disc.table;
  const auto& release = core::release::release_info(table.release);
  FsTable out;
  out.release = std::string(core::release::release_id_text(table.release));
  for (const core::release::SubTable& row : *release.sub_tables) {
    out.sub_tables.push_back({std::string(core::fs::file_kind_name(static_cast<core::fs::FileKind>(row.kind))),
                              std::string(row.prefix), std::string(row.label), row.first, row.count,
                              std::string(row.symbol), std::string(row.loaded_to), row.cap_sectors});
  }
  std::uint16_t spares = 0;
  out.entries.reserve(table.entries.size());
  // Spares are counted in the same pass that copies the entries, so their row can only be added
  // after the loop and comes last among the sub-tables.
  for (const core::fs::FileEntry& e : table.entries) {
    if (e.kind == core::fs::FileKind::Spare) ++spares;
    out.entries.push_back({e.global, std::string(core::fs::file_kind_name(e.kind)), e.index, e.id,
                           std::vector<std::uint8_t>(e.raw.begin(), e.raw.end()),
                           {e.minute, e.second, e.frame}, {e.lba, e.sectors}, e.aliases, e.exe_offset, e.vaddr});
  }
  if (spares > 0) out.sub_tables.push_back(spare_row(release, spares));
  out.unique_files = table.unique_files;
  out.alias_entries = table.alias_entries;
  out.last_lba = table.last_lba;
  return out;
}

CommandResult<FsTable> fs_table(dispatch::CallContext&, state::AppState& app) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  return build_fs_table(*disc);
}

// Reads part of one file by its global index. The table and the image come from the same handle,
// so the sector looked up belongs to the image being read.
CommandResult<std::vector<std::uint8_t>> fs_read(dispatch::CallContext&, state::AppState& app, std::uint16_t global,
                                                 std::uint64_t offset, std::uint64_t len) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  auto entry = core::fs::file_entry_by_index(*disc->table, global);
  if (!entry) return std::unexpected(core::to_command_error(std::move(entry.error())));
  // Widened to 64 bits before multiplying, so a large sector count can't overflow. The size is in
  // whole sectors, so it includes whatever fills the file's last one.
  const std::uint64_t size = std::uint64_t{(*entry)->sectors} * core::disc::kUserDataSize;
  // Reading at or past the end gives an empty result, not an error. It also guards the next step,
  // where size - offset would wrap around if the offset were larger.
  if (offset >= size) return std::vector<std::uint8_t>{};
  // The shortest of three limits wins. With a size of 6144, an offset of 6000 and a len of 500,
  // 144 bytes are read. A caller that wants more than kMaxFsRead has to ask again with a higher
  // offset.
  const std::uint64_t count = std::min({len, size - offset, kMaxFsRead});
  auto bytes = disc->image.read_sectors((*entry)->lba, offset, count);
  if (!bytes) return std::unexpected(core::to_command_error(std::move(bytes.error())));
  return std::move(*bytes);
}

CommandResult<files::ReplaceCheck> files_replace_check(dispatch::CallContext& ctx, state::AppState& app,
                                                       std::string id, std::string path) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  // Only checks the file at the path against the entry; nothing is staged here. files_replace
  // reads the file again for itself, so an earlier check is no precondition.
  auto checked = ctx.blocking([&] { return files::check_replacement(*disc, id, path); });
  if (!checked) return std::unexpected(std::move(checked.error()));
  return std::move(*checked);
}

CommandResult<std::optional<core::project::ProjectSummary>> files_replace(dispatch::CallContext&,
                                                                          state::AppState& app, std::string id,
                                                                          std::string path) {
  // Taken before anything is looked at and held until the function returns, so the project check,
  // the read and the staging happen under one edit lock. stage_project_file is handed the lock as
  // well.
  const state::EditLock edit = app.lock_edits();
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  {
    // The inner block releases the project lock right after the test, so it isn't held while the
    // replacement is read or when stage_project_file runs.
    auto project = app.project().lock();
    if (!*project) return std::unexpected(kNoProjectToSave);
  }
  auto read = files::read_replacement(*disc, id, path);
  if (!read) return std::unexpected(std::move(read.error()));
  return project::stage_project_file(app, edit, id, std::move(read->new_bytes), "raw-replace");
}

CommandResult<files::ExportedFile> files_export(dispatch::CallContext& ctx, state::AppState& app, std::string id,
                                                std::string path, files::Version version) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  // Fetched before the blocking part, so an edit made during the export doesn't change which bytes
  // are written. For versions other than the current one this is null.
  const core::SharedBytes staged = staged_copy(app, id, version);
  // The output path is checked before any disc data is read, and the write below goes to the
  // checked path.
  auto target = state::check_output_path(app, path, kRefusals);
  if (!target) return std::unexpected(std::move(target.error()));
  auto done = ctx.blocking([&]() -> CommandResult<files::ExportedFile> {
    // Reading comes first, so a failed read returns before the output file is touched.
    auto read = files::read_export_bytes(*disc, id, staged);
    if (!read) return std::unexpected(std::move(read.error()));
    if (auto w = files::write_export_file(target->path(), read->bytes); !w) {
      return std::unexpected(std::move(w.error()));
    }
    return files::ExportedFile::of(id, path, *read);
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return std::move(*done);
}

CommandResult<files::ExtractResult> files_extract_all(dispatch::CallContext& ctx, state::AppState& app,
                                                      state::FilesJobs& jobs, std::uint32_t job,
                                                      std::vector<files::ExtractItem> items, std::string dir,
                                                      files::Version version, std::optional<std::string> title,
                                                      shell::Channel on_event) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  // Refused before a job is registered, so an empty request leaves nothing to clean up.
  if (items.empty()) return std::unexpected(CommandError{"FILES_NOTHING", "nothing to extract"});

  std::vector<files::ExtractJobItem> work;
  work.reserve(items.size());
  for (files::ExtractItem& item : items) {
    // Must come before the next line, which moves item.id away. Collecting the staged copies up
    // front also means that edits made while the job runs don't get mixed into it.
    core::SharedBytes staged = staged_copy(app, item.id, version);
    work.push_back({std::move(item.id), std::move(item.name), std::move(staged)});
  }

  // The folder is checked once; each file then only as itself, by the
  // guard taken from the state when the job starts.
  const state::OutputGuard guard(app);
  auto folder = guard.check_folder(dir, kRefusals);
  if (!folder) return std::unexpected(std::move(folder.error()));
  // Returns nothing for an accepted target and the error for a refused one. The guard is captured
  // by reference, which holds because it lives in this function until the blocking call has
  // returned.
  files::TargetCheck check = [&guard, folder = std::move(*folder)](
                                 const std::filesystem::path& target) -> std::optional<CommandError> {
    auto checked = guard.check_file_in(folder, target.native(), kRefusals);
    if (!checked) return std::move(checked.error());
    return std::nullopt;
  };
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  // Registered before the work starts, so a cancel that arrives at once finds its flag. The
  // registry lock ends with this statement; held any longer, it would keep files_cancel waiting
  // until the extraction was over.
  jobs.jobs.lock()->insert_or_assign(job, cancel);
  const core::progress::ProgressSink sink = dispatch::channel_sink(std::move(on_event));
  auto done = ctx.blocking([&] {
    return files::extract_files(*disc, {work, std::move(dir), version, std::move(title), std::move(check)}, *cancel, sink);
  });
  // Removed before the result is looked at, so a failed job is unregistered just like a finished
  // one.
  jobs.jobs.lock()->erase(job);
  if (!done) return std::unexpected(std::move(done.error()));
  return std::move(*done);
}

// Only raises the flag; the extraction, which was given the same flag, has to notice it. A cancel
// that comes after the job has ended finds no entry and does nothing.
void cancel_files_job(state::FilesJobs& jobs, std::uint32_t job) {
  auto registry = jobs.jobs.lock();
  if (auto it = registry->find(job); it != registry->end()) it->second->store(true);
}

void files_cancel(dispatch::CallContext&, state::FilesJobs& jobs, std::uint32_t job) { cancel_files_job(jobs, job); }

CommandResult<void> files_reveal(dispatch::CallContext& ctx, std::string path) {
  std::error_code error;
  // status() follows symbolic links, so a link whose target is gone counts as missing. Any other
  // error from the query, such as a folder that may not be searched, is reported as
  // FILES_NOT_FOUND too.
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (error || !std::filesystem::exists(status)) return std::unexpected(CommandError{"FILES_NOT_FOUND", path + " no longer exists"});
  // Copies the pointer and lets go of the lock in one statement. The copy keeps the revealer alive
  // if set_file_revealer replaces it while this call is running.
  std::shared_ptr<platform::FileRevealer> chosen = *revealer_slot().lock();
  auto shown = ctx.blocking([&] {
    platform::FileRevealer& revealer = chosen ? *chosen : platform::system_file_revealer();
    return revealer.reveal(path);
  });
  // Two results are nested: the outer error is passed on as it is, while the inner one holds the
  // reason text that ends up in parentheses in the FILES_NO_FILE_MANAGER message.
  if (!shown) return std::unexpected(std::move(shown.error()));
  if (!*shown) {
    return std::unexpected(
        CommandError{"FILES_NO_FILE_MANAGER", "no file manager could be started to show " + path + " (" + shown->error() + ")"});
  }
  return {};
}

// Affects later reveals; one that has already taken its copy goes on with the old revealer.
void set_file_revealer(std::shared_ptr<platform::FileRevealer> revealer) {
  *revealer_slot().lock() = std::move(revealer);
}

// The bindings after each function follow the order of its parameters behind the call context, so
// a parameter that is added or moved needs the same change here. The quoted names are the keys
// that callers send. Functions that use ctx.blocking are added with add_async.
void register_files_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  using dispatch::read_path;
  using dispatch::write_path;
  using dispatch::channel;
  constexpr auto app = dispatch::state<state::AppState>("state");
  constexpr auto jobs = dispatch::state<state::FilesJobs>("jobs");
  table.add_inline("fs_table", &fs_table, app);
  table.add_inline("fs_read", &fs_read, app, arg<std::uint16_t>("global"), arg<std::uint64_t>("offset"),
                   arg<std::uint64_t>("len"));
  table.add_async("files_replace_check", &files_replace_check, app, arg<std::string>("id"), read_path("path"));
  table.add_async("files_replace", &files_replace, app, arg<std::string>("id"), read_path("path"));
  table.add_async("files_export", &files_export, app, arg<std::string>("id"), write_path("path"),
                  arg<files::Version>("version"));
  table.add_async("files_extract_all", &files_extract_all, app, jobs, arg<std::uint32_t>("job"),
                  arg<std::vector<files::ExtractItem>>("items"), write_path("dir"),
                  arg<files::Version>("version"), arg<std::optional<std::string>>("title"), channel("onEvent"));
  table.add_inline("files_cancel", &files_cancel, jobs, arg<std::uint32_t>("job"));
  table.add_async("files_reveal", &files_reveal, read_path("path"));
}

}  // namespace tw::editor::commands
