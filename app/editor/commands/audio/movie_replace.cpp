/*
 * Runs a movie replacement in layers: the command checks the paths and registers a cancel flag,
 * movie_replace chooses the locking, movie_replace_body resolves the table entry and stages, and
 * movie_replace_job makes the new sectors and figures. The movie being replaced is read from the
 * disc image, while ovr/1 is read overlay first, so earlier staged player records carry over into
 * the next run. A dry run takes the same path but returns before anything is staged. Cancelling
 * works through shared flags that a real run polls between steps.
 */
#include "editor/commands/audio/movie_replace.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "editor/commands/common/errors.hpp"
#include "editor/commands/audio/movies.hpp"
#include "editor/dispatch/glue.hpp"
#include "editor/dispatch/progress_channel.hpp"
#include "editor/state/project_gate.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/movie/player_table.hpp"
#include "tw-core/platform/capped_read.hpp"
#include "tw-core/release/release.hpp"

namespace tw::editor::commands {

namespace mv = core::movie;
namespace im = core::edit::movie;
using core::CommandError;
using core::CommandResult;

namespace {

// Inputs are read whole; a movie file on a CD is far below this.
constexpr std::uint64_t kMovieInputCap = std::uint64_t{2} << 30;

// Failures of the capped read, a file over the cap included, come back as one IO error that names
// the path, so callers pass it on unchanged.
CommandResult<core::Bytes> read_movie_input(const std::string& path) {
  auto bytes = core::platform::read_file_capped(path, kMovieInputCap);
  if (!bytes) return std::unexpected(CommandError{"IO", fmt::format("{}: {}", path, bytes.error().message())});
  return std::move(*bytes);
}

// bytes stays empty in a dry run, and movie_replace_body takes that as one of its signs that there
// is nothing to stage.
struct ReplaceJobResult {
  MovieReport report;
  std::optional<core::Bytes> bytes;
};

// The disc's own movie, read back as it is whatever the project staged.
CommandResult<ReplaceJobResult> movie_replace_job(const state::DiscHandle& disc, const core::fs::FileEntry& entry,
                                                  const MovieReplaceRequest& request,
                                                  const core::progress::ProgressSink& sink,
                                                  const std::atomic<bool>& cancelled) {
  const mv::MovieSource source = &disc->image;
  // The parser pulls sectors through the callback, starting at the entry's lba and covering
  // entry.sectors of them. Its result is what both kinds of input are checked or encoded against.
  auto current = mv::parse_str_movie([&](std::uint32_t s) { return mv::read_movie_sector(source, s); }, entry.lba,
                                     entry.sectors);
  if (!current) return std::unexpected(movie_error_to_command(current.error()));
  const auto edit_failed = [](core::EditError e) { return std::unexpected(core::to_command_error(std::move(e))); };
  if (const auto* str = std::get_if<MovieStrInput>(&request.input.value)) {
    auto file = read_movie_input(str->path);
    if (!file) return std::unexpected(std::move(file.error()));
    // The STR is checked in full in a dry run too, so both modes refuse the same files; a dry run
    // merely drops the new sectors.
    auto checked = im::check_movie_import(*current, *file);
    if (!checked) return edit_failed(std::move(checked.error()));
    ReplaceJobResult out{std::move(checked->figures), std::nullopt};
    if (!request.dry_run) out.bytes = std::move(checked->new_sectors);
    return out;
  }
  // The STR branch has returned by now, so the variant can only hold frames and std::get cannot
  // throw.
  const auto& frames = std::get<MovieFramesInput>(request.input.value);
  auto listed = im::list_frame_pngs(frames.dir);
  if (!listed) return edit_failed(std::move(listed.error()));
  std::optional<core::Bytes> wav;
  if (frames.wav) {
    auto read = read_movie_input(*frames.wav);
    if (!read) return std::unexpected(std::move(read.error()));
    wav = std::move(*read);
  }
  // This is a view into wav, not a copy, so wav has to stay alive and unmoved until the import
  // calls below are over.
  std::optional<core::ByteSpan> wav_span;
  if (wav) wav_span = core::ByteSpan(*wav);
  const auto n = static_cast<std::uint32_t>(listed->size());
  if (request.dry_run) {
    // One picture from the middle of the list stands for all of them: of 3 it is index 1, of 301
    // index 150. The other pictures are not opened, so a bad one among them shows up only in a
    // real run.
    auto middle = read_movie_input((*listed)[n / 2].string());
    if (!middle) return std::unexpected(std::move(middle.error()));
    const std::vector<core::Bytes> one{std::move(*middle)};
    auto sample = im::import_movie_frames(*current, source, one, wav_span, request.options.fit);
    if (!sample) return edit_failed(std::move(sample.error()));
    ReplaceJobResult out{std::move(sample->figures), std::nullopt};
    // The sample's figures describe a one-picture movie, so those that depend on length are worked
    // out again at 10 sectors a frame and 15 frames a second. Three pictures give 30 sectors and
    // 0.2 s; against a disc movie of 1 sector, moves becomes true. sectors_before must still be
    // the sample's own value here.
    out.report.frames = n;
    out.report.sectors = 10 * n;
    out.report.seconds = n / 15.0;
    out.report.moves = 10 * n > out.report.sectors_before;
    return out;
  }
  std::vector<core::Bytes> pngs;
  pngs.reserve(n);
  for (const auto& p : *listed) {
    // Polled before each picture is read, so a cancel during a long folder read doesn't wait for
    // the encoder to start.
    if (cancelled.load()) return std::unexpected(CommandError{"CANCELLED", "The import was cancelled."});
    auto png = read_movie_input(p.string());
    if (!png) return std::unexpected(std::move(png.error()));
    pngs.push_back(std::move(*png));
  }
  // Returning false tells the importer to stop. The sink may be empty, as it is when a caller
  // wants no progress, and calling an empty std::function would throw.
  const auto progress = [&](std::uint32_t done, std::uint32_t total) {
    if (sink) sink(core::progress::Progress{0, done, total, std::nullopt});
    return !cancelled.load();
  };
  auto imported = im::import_movie_frames(*current, source, pngs, wav_span, request.options.fit, progress);
  if (!imported) return edit_failed(std::move(imported.error()));
  ReplaceJobResult out{std::move(imported->figures), std::move(imported->new_sectors)};
  return out;
}

}  // namespace

// The registry and the caller share ownership of the flag, so cancel_all can write to it for as
// long as it is listed.
std::shared_ptr<std::atomic<bool>> MovieReplaceCancels::add() {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard lock(mutex_);
  flags_.push_back(flag);
  return flag;
}

// Compares shared_ptr identity, not the stored bool, so ending one run leaves the flags of the
// others listed.
void MovieReplaceCancels::remove(const std::shared_ptr<std::atomic<bool>>& flag) {
  std::lock_guard lock(mutex_);
  std::erase(flags_, flag);
}

// Reaches the flags listed at this moment; a run that registers afterwards starts with a fresh
// false flag and is not stopped.
void MovieReplaceCancels::cancel_all() {
  std::lock_guard lock(mutex_);
  for (const auto& f : flags_) f->store(true);
}

MovieReplaceCancels& movie_replace_cancels() {
  static MovieReplaceCancels cancels;
  return cancels;
}

namespace {

// `edit` is held from here to the staging in a real run; null in a dry run.
CommandResult<MovieReplaceReply> movie_replace_body(state::AppState& app, const state::DiscHandle& disc,
                                                    const MovieReplaceRequest& request,
                                                    const core::progress::ProgressSink& sink,
                                                    const std::atomic<bool>& cancelled, const state::EditLock* edit) {
  auto found = find_movie_entry(*disc->table, request.id);
  if (!found) return std::unexpected(std::move(found.error()));
  const core::fs::FileEntry& entry = **found;
  const auto aliases = core::fs::file_alias_ids(*disc->table, entry.id);
  // A movie that several ids share is staged under one of them, the first alias id. With movie/1
  // an alias of movie/0, a request for 1 stages movie/0.
  const std::string staged_id = aliases.empty() ? entry.id : aliases.front();
  MovieReport extra;
  // Entries with the same start and length play the same sectors, so all their player records need
  // the new frame count, not just the requested one.
  for (const core::fs::FileEntry& e : disc->table->entries) {
    if (e.kind == core::fs::FileKind::Movie && e.lba == entry.lba && e.sectors == entry.sectors) {
      extra.entries.push_back(static_cast<std::uint16_t>(e.index));
    }
  }
  auto ovr = app.read_file_overlay_first(*disc, "ovr/1");
  if (!ovr) return std::unexpected(std::move(ovr.error()));
  {
    // Reading id + 1 records is just enough to reach the one at index id. If fewer come back,
    // last_frame_before is left as it was.
    const auto players = mv::read_movie_player_table(static_cast<std::uint32_t>(request.id) + 1,
                                                     disc->exe.layout.get(), *ovr);
    if (request.id < players.size()) extra.last_frame_before = players[request.id].last_frame;
  }

  auto job = movie_replace_job(disc, entry, request, sink, cancelled);
  if (!job) return std::unexpected(std::move(job.error()));
  MovieReplaceReply reply;
  reply.report = std::move(job->report);
  // The job's report replaces the whole struct, so the table's figures wait in extra and are
  // filled in only after that move.
  reply.report.entries = std::move(extra.entries);
  reply.report.last_frame_before = extra.last_frame_before;
  if (request.dry_run || !job->bytes || !edit) return reply;
  // The last point where a cancel counts; past it the run goes through to staging. For an STR
  // input it is also the only one, since that branch of the job doesn't poll the flag.
  if (cancelled.load()) return std::unexpected(CommandError{"CANCELLED", "The import was cancelled."});

  // Every file and the reply are made before the one write.
  std::vector<project::FileBytes> files;
  files.push_back({staged_id, std::move(*job->bytes)});
  auto patched = im::set_movie_player_records(*ovr, reply.report.entries, reply.report.frames, disc->exe.layout.get());
  if (!patched) return std::unexpected(core::to_command_error(std::move(patched.error())));
  // ovr/1 is staged only if patching changed it. Importing 3 frames over records that already say
  // 3 leaves the movie as the sole file.
  if (*patched != *ovr) files.push_back({"ovr/1", std::move(*patched)});
  // The ids are copied out first because the staging call below takes files by move.
  for (const auto& f : files) reply.files.push_back(f.id);
  auto summary = project::stage_project_files(app, *edit, std::move(files), "import");
  if (!summary) return std::unexpected(std::move(summary.error()));
  reply.project = std::move(*summary);
  return reply;
}

}  // namespace

CommandResult<MovieReplaceReply> movie_replace(state::AppState& app, const MovieReplaceRequest& request,
                                               const core::progress::ProgressSink& sink,
                                               const std::atomic<bool>& cancelled) {
  // Nothing is written, so neither the edit lock nor an open project is needed; the null lock
  // keeps the body from staging.
  if (request.dry_run) {
    const state::DiscHandle disc = app.current_disc();
    if (!disc) return std::unexpected(kNoDisc);
    return movie_replace_body(app, disc, request, sink, cancelled, nullptr);
  }
  // A real run takes the disc, reads ovr/1 and stages under one hold of the
  // edit lock: a disc or project opened meanwhile is never staged into with
  // another disc's files, and an edit of ovr/1 is neither lost nor overwritten.
  const state::EditLock edit = app.lock_edits();
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  // Checked after the disc, so with neither open the caller gets kNoDisc.
  if (auto open = state::require_open_project(app); !open) return std::unexpected(std::move(open.error()));
  return movie_replace_body(app, disc, request, sink, cancelled, &edit);
}

namespace {

CommandResult<MovieReplaceReply> movie_replace_command(dispatch::CallContext& ctx, state::AppState& app,
                                                       std::uint16_t id, MovieInput input,
                                                       std::optional<MovieOptions> options, bool dry_run,
                                                       shell::Channel on_event) {
  // The paths inside the input are checked as every path argument is.
  const auto refused = std::visit(
      [](const auto& given) {
        // The two inputs have different fields, so the choice has to be made at compile time for
        // each alternative. Both branches return the same type, as std::visit requires, and wav is
        // looked at only when dir has passed.
        if constexpr (std::is_same_v<std::decay_t<decltype(given)>, MovieStrInput>) {
          return dispatch::refuse_nul_path("input.path", given.path);
        } else {
          auto bad = dispatch::refuse_nul_path("input.dir", given.dir);
          if (!bad && given.wav) bad = dispatch::refuse_nul_path("input.wav", *given.wav);
          return bad;
        }
      },
      input.value);
  if (refused) return std::unexpected(*refused);
  MovieReplaceRequest request{id, std::move(input), options.value_or(MovieOptions{}), dry_run};
  const core::progress::ProgressSink sink = dispatch::channel_sink(std::move(on_event));
  auto& cancels = movie_replace_cancels();
  // Registered before the blocking work starts, so a cancel that arrives while the run is still
  // waiting for the edit lock is kept and seen at the next poll.
  const auto flag = cancels.add();
  auto done = ctx.blocking([&] { return movie_replace(app, request, sink, *flag); });
  cancels.remove(flag);
  // Two results are nested here. The outer error means the blocking call itself failed and becomes
  // MOVIE_ENCODE; the inner one is movie_replace's own result, returned with its code intact.
  if (!done) return std::unexpected(CommandError{"MOVIE_ENCODE", done.error().message});
  return std::move(*done);
}

// Sets the flags and returns without waiting for the runs to end. It doesn't take the edit lock,
// so a real run holding that lock can't delay it.
void movie_replace_cancel(dispatch::CallContext&) { movie_replace_cancels().cancel_all(); }

}  // namespace

void register_movie_replace_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  using dispatch::channel;
  // The argument descriptors stand in the order of movie_replace_command's parameters after ctx,
  // so a change to one list has to be made in the other.
  table.add_async("movie_replace", &movie_replace_command, dispatch::state<state::AppState>("state"),
                  arg<std::uint16_t>("id"), arg<MovieInput>("input"), arg<std::optional<MovieOptions>>("options"),
                  arg<bool>("dryRun"), channel("onEvent"));
  table.add_inline("movie_replace_cancel", &movie_replace_cancel);
}

}  // namespace tw::editor::commands
