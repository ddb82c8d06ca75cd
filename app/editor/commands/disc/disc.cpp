/*
 * Opens a disc image, keeps it as the editor's current disc and describes it to the pages as
 * JSON-ready records. An open runs through one chain: the path is resolved and opened under a time
 * limit, then the volume descriptor, optional hashes, executable and file table are read into one
 * `OpenDisc`. `disc_open` runs that chain through `ctx.blocking`, and takes the edit lock only
 * afterwards, to swap the result into `AppState`. The other commands work on that shared state and
 * report an absent disc as null or as an error. Failures travel as `CommandResult` values, and
 * progress goes to a sink that may be empty.
 */
#include "editor/commands/disc/disc.hpp"

#include <fmt/format.h>

#include <memory>
#include <utility>

#include "editor/commands/disc/bases.hpp"
#include "editor/commands/common/errors.hpp"
#include "editor/commands/common/time_limit.hpp"
#include "editor/dispatch/progress_channel.hpp"
#include "editor/project/project_store.hpp"
#include "tw-core/build/helpers.hpp"
#include "tw-core/disc/utf8.hpp"
#include "tw-core/fs/cut_short.hpp"
#include "tw-core/fs/file_table.hpp"
#include "tw-core/identity/identity.hpp"
#include "tw-core/iso9660/volume.hpp"
#include "tw-core/project/recent.hpp"
#include "tw-core/release/open_release.hpp"
#include "tw-core/savestate/field_state.hpp"
#include "tw-core/text/wide_chars.hpp"

namespace tw::editor::commands {

namespace {

namespace progress = core::progress;
using core::CommandError;
using core::to_command_error;

// A path as the pages show it: ill-formed UTF-8 replaced.
std::string display_text(const std::filesystem::path& path) {
  const std::string& native = path.native();
  return core::disc::utf8_lossy(core::ByteSpan(reinterpret_cast<const std::uint8_t*>(native.data()), native.size()));
}

}  // namespace

VolumeView VolumeView::of(const core::iso9660::VolumeInfo& v) {
  // The views are filled by position, so the order here must follow the order in which the struct
  // declares its fields.
  return {v.system_id, v.volume_id, v.volume_space_size, v.root_lba, v.root_size};
}

IdentityView IdentityView::of(const core::identity::DiscIdentity& id) {
  std::optional<std::string> release;
  // An image that matches no release keeps `release` empty, which the pages see as null.
  if (id.release) release = std::string(core::release::release_id_text(*id.release));
  return {id.crc32, id.sha1, id.size, id.sectors, id.matches_redump, std::move(release), id.from_project};
}

ReleaseJson ReleaseJson::of(core::release::ReleaseId id) {
  const core::release::ReleaseView v = core::release::release_view(id);
  return {v.id, v.title, v.region, v.serial, v.exe_name, v.dump, v.crc32, v.sectors, v.table_len, v.editable, v.pal};
}

core::CommandResult<core::disc::DiscImage> open_disc_image(const std::filesystem::path& path,
                                                           std::chrono::milliseconds limit) {
  // Only regular files open (a pipe named by the cue sheet, or being it, is
  // refused at once); a file system that stops answering meets the limit.
  auto opened = within_time_limit(limit, [path]() -> core::Result<core::disc::DiscImage> {
    // The closure holds its own copy of `path`, so it doesn't lean on the caller's reference while
    // the time limit runs.
    auto resolved = core::disc::resolve_cue_binary(path);
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    return core::fs::open_game_image(*resolved);
  });
  // Two layers come back: the outer one is empty when the limit passed, the inner one holds the
  // open's own result or error. The outer must be tested before the inner is read.
  if (!opened) {
    // The cast drops fractions: 20,000 ms reads "20 seconds", and 1,500 ms would read "1 seconds".
    return std::unexpected(to_command_error(core::CoreError::io(
        path, fmt::format("no answer within {} seconds",
                          std::chrono::duration_cast<std::chrono::seconds>(limit).count()))));
  }
  if (!*opened) return std::unexpected(to_command_error(std::move(opened->error())));
  return std::move(**opened);
}

core::CommandResult<core::fs::OpenDisc> open_disc_with_progress(const std::filesystem::path& path, bool verify,
                                                                const progress::ProgressSink& sink) {
  auto send = [&](progress::DownloadEvent event) {
    // `open_disc` passes an empty sink, and calling an empty one would fail, hence the test.
    if (sink) sink(event);
  };
  // The `StepDone` numbers below are zero-based positions in this list, so adding or moving a
  // title means renumbering them.
  send(progress::Started{std::string(kOpenTitle),
                         {"Reading the image", "Checking it is a retail disc", "Finding the hidden file table",
                          "Indexing files"}});

  auto image = open_disc_image(path, kOpenTimeLimit);
  if (!image) return std::unexpected(std::move(image.error()));
  auto volume = core::iso9660::read_pvd(*image);
  if (!volume) return std::unexpected(to_command_error(std::move(volume.error())));
  // Step 0 covers the volume descriptor too: an image that opens but has no readable descriptor
  // never gets this record.
  send(progress::StepDone{0, fmt::format("{} sectors", image->sector_count())});

  std::optional<core::identity::DiscIdentity> fingerprint;
  if (verify) {
    auto identity = core::identity::identify_disc(*image, sink);
    if (!identity) return std::unexpected(to_command_error(std::move(identity.error())));
    send(progress::StepDone{1, "CRC32 " + identity->crc32});
    fingerprint = std::move(*identity);
  } else {
    // The skipped step is still reported, so that steps 0 to 3 all complete on a successful open.
    send(progress::StepDone{1, "skipped"});
  }

  // What points past the end of an image that is a release's disc cut short
  // is told as that, not as a patched table.
  auto failed = [&](core::CoreError error) {
    // `error` is only lent here; it is moved on the next line, and only when no cut-short error
    // replaces it. The lambda reads `*image`, so it can't be used after the image is moved into
    // the result.
    auto short_disc = core::fs::cut_short_error(*image, &error);
    return std::unexpected(to_command_error(short_disc ? std::move(*short_disc) : std::move(error)));
  };
  auto exe = core::release::open_release(*image);
  if (!exe) return failed(std::move(exe.error()));
  // The sector count goes in with the executable so that entries can be judged against the image's
  // real length.
  auto table = core::fs::read_file_table(*exe, image->sector_count());
  if (!table) return failed(std::move(table.error()));

  const auto& release = core::release::release_info(exe->release);
  send(progress::StepDone{2, fmt::format("{} entries in {}", table->entries.size(), release.exe_name)});
  send(progress::StepDone{3, fmt::format("{} files \u00B7 {} aliases", table->unique_files, table->alias_entries)});

  // Set only once nothing further can return an error, so a failed open leaves the previous
  // setting in place.
  core::text::set_text_wide_chars(release.wide_text);

  // `fingerprint` stays empty when `verify` was false.
  return core::fs::OpenDisc{std::move(*image), std::move(*volume), std::move(*exe),
                            std::make_shared<const core::fs::FileTable>(std::move(*table)), std::move(fingerprint)};
}

core::CommandResult<core::fs::OpenDisc> open_disc(const std::filesystem::path& path, bool verify) {
  return open_disc_with_progress(path, verify, {});
}

DiscSummary summarize_disc(const core::fs::OpenDisc& disc,
                           const std::optional<core::identity::DiscIdentity>& identity) {
  // The identity comes in as a parameter, not from `disc.fingerprint`, so callers choose which one
  // is shown.
  const std::filesystem::path& path = disc.image.path();
  DiscSummary s;
  s.path = display_text(path);
  s.file_name = display_text(path.filename());
  s.size = disc.image.size();
  s.sectors = disc.image.sector_count();
  s.volume = VolumeView::of(disc.volume);
  s.exe_lba = disc.exe.lba;
  s.exe_size = disc.exe.bytes.size();
  if (identity) s.fingerprint = IdentityView::of(*identity);
  s.release = ReleaseJson::of(disc.exe.release);
  s.table_entries = disc.table->entries.size();
  s.unique_files = disc.table->unique_files;
  s.alias_entries = disc.table->alias_entries;
  s.last_lba = disc.table->last_lba;
  return s;
}

std::optional<KnownBuild> known_build_for(const std::filesystem::path& image, std::string_view crc32,
                                          std::string_view sha1) {
  std::vector<std::filesystem::path> folders;
  std::error_code ec;
  // The `error_code` overload reports failure without throwing; the path is then used as it was
  // given.
  const std::filesystem::path whole = std::filesystem::absolute(image, ec);
  if (auto own = core::build::project_folder_of_build_output(ec ? image : whole)) folders.push_back(*own);
  core::project::ProjectsIndex listed;
  // Without an app data folder the list stays empty, and only the image's own project can match.
  if (auto app_data = project::app_data_dir()) listed = core::project::read_projects_index(core::project::projects_index_path(*app_data));
  for (const core::project::RecentProject& p : listed.projects) {
    // Normalising is purely textual: "a/./b" and "a/b" become one folder, while symbolic links
    // stay distinct. The name lookup below has to normalise the same way to find its match.
    std::filesystem::path folder = std::filesystem::path(p.path).lexically_normal();
    if (std::ranges::find(folders, folder) == folders.end()) folders.push_back(std::move(folder));
  }
  auto found = core::build::find_built_image(folders, image, crc32, sha1);
  if (!found) return std::nullopt;
  // The folder's name without its extension serves as the fallback; a listed project's name
  // replaces it, the last one winning if a folder is listed twice.
  std::string project = display_text(found->project_folder.stem());
  for (const core::project::RecentProject& p : listed.projects) {
    if (std::filesystem::path(p.path).lexically_normal() == found->project_folder) project = p.name;
  }
  return KnownBuild{std::move(project), found->record.number, std::move(found->record.label)};
}

DiscSummary build_disc_summary(const core::fs::OpenDisc& disc, state::AppState& app) {
  // `known_base` and `known_build` are left null here; only `disc_open` looks them up.
  DiscSummary s = summarize_disc(disc, app.opened_disc_identity(disc));
  s.base = mounted_base_json(app, disc.image.path());
  return s;
}

core::CommandResult<DiscSummary> disc_open(dispatch::CallContext& ctx, state::AppState& app, std::string path,
                                           bool verify, shell::Channel on_event) {
  const progress::ProgressSink sink = dispatch::channel_sink(std::move(on_event));
  // A project's record vouches only for the unchanged file it was made from;
  // any other is hashed even when the page asked for no checksum pass.
  auto opened = ctx.blocking(
      [&] { return open_disc_with_progress(path, verify || project::project_disc_needs_hashing(app, path), sink); });
  if (!opened) return std::unexpected(std::move(opened.error()));
  // The outer result belongs to `ctx.blocking`, the inner one to the open. The open routine never
  // sends "failed" itself, so it is sent here, before the error that `e` refers to is moved away.
  if (!*opened) {
    const CommandError& e = opened->error();
    sink(progress::Failed{e.code, e.message});
    return std::unexpected(std::move(opened->error()));
  }
  auto disc = std::make_shared<const core::fs::OpenDisc>(std::move(**opened));
  // Edits read the disc they stage against: none is between its read and
  // its staging while the disc changes.
  const state::EditLock edit = app.lock_edits();
  // The record is refreshed before the identity is asked for, and both happen under the same lock.
  project::refresh_disc_record(app, edit, *disc);
  DiscSummary summary = summarize_disc(*disc, app.opened_disc_identity(*disc));
  // An image the editor made, from a base or by a build, is named, so it isn't taken for a retail disc.
  if (summary.fingerprint && !summary.fingerprint->matches_redump) {
    summary.known_base = known_base_for_crc(summary.fingerprint->crc32);
    if (!summary.known_base) {
      summary.known_build = known_build_for(disc->image.path(), summary.fingerprint->crc32, summary.fingerprint->sha1);
    }
  }
  // The base belonged to the previous disc, so it goes before the new one is set; the summary's
  // null `base` agrees with that.
  app.clear_base();
  core::savestate::relocate_game_addresses(disc->exe.layout.get());
  // This empties `disc`, so everything that reads it, the summary and the relocation included, has
  // to come earlier.
  app.set_disc(std::move(disc));
  // Sent once the new disc is in place, so a page that reacts by asking for the summary can find
  // it.
  sink(progress::Finished{});
  return summary;
}

void disc_close(dispatch::CallContext&, state::AppState& app) {
  // The same lock as in `disc_open`, so a close can't fall between an edit's read and its staging.
  const state::EditLock edit = app.lock_edits();
  app.clear_base();
  app.take_disc();
}

std::optional<DiscSummary> disc_summary(dispatch::CallContext&, state::AppState& app) {
  state::DiscHandle disc = app.current_disc();
  if (!disc) return std::nullopt;
  return build_disc_summary(*disc, app);
}

core::CommandResult<std::vector<IsoDirEntryView>> iso_root(dispatch::CallContext&, state::AppState& app) {
  state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  // The root directory's position and size come from the volume descriptor read at open;
  // subdirectories are listed as entries but not entered.
  auto entries = core::iso9660::read_iso_directory(disc->image, disc->volume.root_lba, disc->volume.root_size);
  if (!entries) return std::unexpected(to_command_error(std::move(entries.error())));
  std::vector<IsoDirEntryView> out;
  out.reserve(entries->size());
  for (auto& e : *entries) out.push_back({std::move(e.name), e.lba, e.size, e.is_dir});
  return out;
}

void register_disc_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  using dispatch::read_path;
  using dispatch::channel;
  constexpr auto app = dispatch::state<state::AppState>("state");
  // The bindings follow the handler's parameters after the call context: state, path, flag,
  // channel. This command alone is asynchronous, as it reads and perhaps hashes a whole image.
  table.add_async("disc_open", &disc_open, app, read_path("path"), arg<bool>("verify"), channel("onEvent"));
  table.add_inline("disc_close", &disc_close, app);
  table.add_inline("disc_summary", &disc_summary, app);
  table.add_inline("iso_root", &iso_root, app);
}

}  // namespace tw::editor::commands
