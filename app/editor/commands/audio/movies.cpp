/*
 * Lists the movies of the open disc, decodes single frames and sound, and exports either to a
 * file. The four commands take the current disc and then go through get_cached_movie, which picks
 * the staged copy or the disc image as the sector source and parses only when the cache holds
 * nothing under that key. Kept frames and sound are filed under the same key, so a movie whose key
 * changes no longer meets its old ones. Failures of the movie library are turned into command
 * errors by movie_error_to_command.
 */
#include "editor/commands/audio/movies.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "editor/commands/audio/audio.hpp"
#include "editor/commands/common/errors.hpp"
#include "editor/commands/audio/movie_replace.hpp"
#include "editor/platform/threads.hpp"
#include "tw-core/edit/area/chunk_png.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/movie/frame_read.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/movie/audio_reply.hpp"
#include "tw-core/release/release.hpp"

namespace tw::editor::commands {

namespace mv = core::movie;
using core::CommandError;
using core::CommandResult;

// The callback names the thread it runs on, so it is handed to the cache to be run on the
// read-ahead thread instead of being called here.
MovieCache::MovieCache() : frames_({}, {}, [] { platform::set_current_thread_name("movie-ahead"); }) {}

// The result points into table.entries, so it is valid only while the caller keeps the table
// alive. A row without sectors doesn't match, and the search goes on past it.
CommandResult<const core::fs::FileEntry*> find_movie_entry(const core::fs::FileTable& table, std::uint16_t id) {
  std::uint32_t last = 0;
  for (const core::fs::FileEntry& e : table.entries) {
    if (e.kind != core::fs::FileKind::Movie) continue;
    if (e.index == id && e.sectors > 0) return &e;
    // Rows without sectors raise this too: with movie rows 0, 1 and an empty 2, asking for 2
    // reports the range 0–2.
    last = std::max<std::uint32_t>(last, e.index);
  }
  return std::unexpected(CommandError{"MOVIE_UNKNOWN", fmt::format("movie/{} is not in the movie table (0–{})", id, last)});
}

// core_error() is dereferenced only for kind Core. The switch has no default, so a compiler can
// warn when a new kind is added without a code.
CommandError movie_error_to_command(const mv::MovieError& error) {
  switch (error.kind()) {
    case mv::MovieErrorKind::Core: return core::to_command_error(*error.core_error());
    case mv::MovieErrorKind::NoVideo: return {"MOVIE_NO_VIDEO", error.text()};
    case mv::MovieErrorKind::NoAudio: return {"MOVIE_NO_AUDIO", error.text()};
    case mv::MovieErrorKind::FrameRange: return {"MOVIE_FRAME_RANGE", error.text()};
    case mv::MovieErrorKind::MissingChunk: return {"MOVIE_MISSING_CHUNK", error.text()};
    case mv::MovieErrorKind::BadFrame: return {"MOVIE_BAD_FRAME", error.text()};
  }
  return {"MOVIE_BAD_FRAME", error.text()};
}

// Sets the sector source and the key first and looks in the cache after that, so a hit also
// returns a source from which frames can be decoded.
CommandResult<CachedMovie> get_cached_movie(state::AppState& app, const state::DiscHandle& disc, MovieCache& cache,
                                            std::uint16_t id) {
  auto entry = find_movie_entry(*disc->table, id);
  if (!entry) return std::unexpected(std::move(entry.error()));
  // The key holds the row's LBA even for a staged copy.
  const std::uint32_t lba = (*entry)->lba;
  CachedMovie out;
  std::uint32_t first = lba;
  std::uint32_t count = (*entry)->sectors;
  // One snapshot supplies both the files and the stamp, so the bytes read and the key made from
  // them belong together. It also has to outlive the staged pointer found inside it.
  const std::shared_ptr<const state::OverlaySource> overlay = app.overlay_file_source();
  // A copy staged under one of the row's alias ids counts as this movie's, and the first one found
  // wins.
  for (const std::string& alias : core::fs::file_alias_ids(*disc->table, (*entry)->id)) {
    if (const core::SharedBytes* staged = core::overlay::staged_lookup(&overlay->files, alias)) {
      out.source = *staged;
      out.key = {lba, true, overlay->stamp};
      // A staged copy is numbered from its own first sector, not from the row's LBA.
      first = 0;
      // The division drops a trailing partial sector, so a copy shorter than one sector has a
      // count of 0.
      count = static_cast<std::uint32_t>((*staged)->size() / mv::kStoredSectorBytes);
      break;
    }
  }
  // Relies on a new CachedMovie having a key that isn't staged.
  if (!out.key.staged) {
    out.source = &disc->image;
    // The source is a bare pointer into the disc here, so the disc handle travels with it. A
    // staged source leaves keep empty.
    out.keep = disc;
    out.key = {lba, false, 0};
  }
  const core::disc::DiscKey which = core::fs::disc_key(*disc);
  if (auto kept = cache.frames().find_movie(which, out.key)) {
    out.movie = std::move(kept);
    return out;
  }
  const mv::MovieSource source = out.source;
  auto parsed = mv::parse_str_movie([&](std::uint32_t s) { return mv::read_movie_sector(source, s); }, first, count);
  // Returning before store_movie means a movie that fails to parse is not kept, and the next
  // request parses it again.
  if (!parsed) return std::unexpected(movie_error_to_command(parsed.error()));
  out.movie = cache.frames().store_movie(which, out.key, std::move(*parsed));
  return out;
}

// Answers from the frame cache or decodes and stores the frame, then asks for the following ones
// to be decoded ahead.
CommandResult<dispatch::BinaryReply> movie_frame(state::AppState& app, MovieCache& cache, std::uint16_t id,
                                                 std::uint32_t frame) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  auto movie = get_cached_movie(app, disc, cache, id);
  if (!movie) return std::unexpected(std::move(movie.error()));
  const auto count = static_cast<std::uint32_t>(movie->movie->frames.size());
  // Frames count from 0: of 20 frames, 19 is the last accepted and 20 is refused. The check must
  // come before the decoding and the frame + 1 below.
  if (frame >= count) {
    return std::unexpected(CommandError{"MOVIE_FRAME_RANGE", fmt::format("movie/{} has {} frames", id, count)});
  }
  const core::disc::DiscKey which = core::fs::disc_key(*disc);
  core::SharedBytes reply = cache.frames().lookup_movie_frame(which, movie->key, frame);
  if (!reply) {
    auto decoded = cache.frames().decode(movie->source, *movie->movie, frame);
    if (!decoded) return std::unexpected(movie_error_to_command(decoded.error()));
    reply = std::make_shared<const core::Bytes>(std::move(*decoded));
    cache.frames().store_movie_frame(which, movie->key, frame, reply);
  }
  // Posted after a cache hit as well, so playing through frames that are already decoded still
  // moves the read-ahead on. The last frame posts nothing: with 20 frames and frame 19, 20 < 20 is
  // false. The keep and movie pointers go along because the work can outlast this call.
  if (frame + 1 < count) {
    cache.frames().post_movie_prefetch(which, movie->source, movie->keep, movie->movie, movie->key, frame + 1);
  }
  return dispatch::BinaryReply{*reply};
}

// Parses each listed movie through the cache, so the first call bears the parsing cost. One movie
// that fails makes the whole list fail.
CommandResult<MovieList> movies_list(state::AppState& app, MovieCache& cache) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  std::vector<mv::MoviePlayerRecord> players;
  // When ovr/1 can't be read, players stays empty and the entries below are listed without a
  // player record.
  if (auto ovr = app.read_file_overlay_first(*disc, "ovr/1")) {
    const auto& tables = *core::release::release_info(disc->exe.release).sub_tables;
    // Stays 0 when the release has no sub-table with the prefix "movie".
    std::uint32_t rows = 0;
    for (const auto& t : tables) {
      if (t.prefix == "movie") rows = t.count;
    }
    players = mv::read_movie_player_table(rows, disc->exe.layout.get(), *ovr);
  }
  // Collected before the main loop because each entry compares its row with all the others to find
  // aliases.
  std::vector<const core::fs::FileEntry*> rows;
  for (const core::fs::FileEntry& e : disc->table->entries) {
    if (e.kind == core::fs::FileKind::Movie && e.sectors > 0) rows.push_back(&e);
  }
  MovieList out;
  for (const core::fs::FileEntry* e : rows) {
    auto movie = get_cached_movie(app, disc, cache, e->index);
    if (!movie) return std::unexpected(std::move(movie.error()));
    MovieListEntry entry;
    entry.id = e->index;
    entry.global = e->global;
    for (const core::fs::FileEntry* other : rows) {
      // Both start and length must match. Rows 3 and 7, each at LBA 5000 with 200 sectors, list
      // each other; a row of 150 sectors at 5000 lists neither.
      if (other != e && other->lba == e->lba && other->sectors == e->sectors) entry.aliases.push_back(other->index);
    }
    entry.info = movie->movie->info;
    // Player records are indexed by movie number, not by position in the list, which differs once
    // an empty row is skipped. With 14 records, movie 14 gets none.
    if (e->index < players.size()) entry.player = players[e->index];
    entry.replaced = movie->key.staged;
    out.push_back(std::move(entry));
  }
  return out;
}

// Decodes the whole sound on a miss and stores the finished reply, so a repeat request skips both
// decoding and packing. A failed decode returns before the store.
CommandResult<dispatch::BinaryReply> movie_audio(state::AppState& app, MovieCache& cache, std::uint16_t id) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  auto movie = get_cached_movie(app, disc, cache, id);
  if (!movie) return std::unexpected(std::move(movie.error()));
  const core::disc::DiscKey which = core::fs::disc_key(*disc);
  if (core::SharedBytes kept = cache.frames().lookup_movie_audio(which, movie->key)) return dispatch::BinaryReply{*kept};
  const mv::MovieSource source = movie->source;
  auto sound = mv::decode_movie_audio(*movie->movie, [&](std::uint32_t s) { return mv::read_movie_sector(source, s); });
  if (!sound) return std::unexpected(movie_error_to_command(sound.error()));
  auto reply = std::make_shared<const core::Bytes>(mv::movie_audio_reply(sound->samples, sound->rate, sound->channels));
  cache.frames().store_movie_audio(which, movie->key, reply);
  return dispatch::BinaryReply{*reply};
}

// The movie is looked up before kind and path are checked, so an unknown movie is reported ahead
// of a bad kind. The bytes are complete before write_export runs, so a refused or failed decode
// writes no file.
CommandResult<ExportResult> movie_export(state::AppState& app, MovieCache& cache, std::uint16_t id,
                                         const std::string& kind, const std::string& path,
                                         std::optional<std::uint32_t> frame) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  auto movie = get_cached_movie(app, disc, cache, id);
  if (!movie) return std::unexpected(std::move(movie.error()));
  if (kind != "png" && kind != "wav") {
    return std::unexpected(CommandError{"MOVIE_BAD_EXPORT", fmt::format("unknown export kind {}", kind)});
  }
  // kind is already "png" or "wav" here, so it can serve as both the expected extension and the
  // text of the message.
  if (export_extension(path) != kind) {
    return std::unexpected(CommandError{"MOVIE_BAD_EXPORT", fmt::format("a {} export must be a .{} file", kind, kind)});
  }
  core::Bytes bytes;
  if (kind == "png") {
    const std::uint32_t index = frame.value_or(0);
    const auto count = static_cast<std::uint32_t>(movie->movie->frames.size());
    if (index >= count) {
      return std::unexpected(CommandError{"MOVIE_FRAME_RANGE", fmt::format("movie/{} has {} frames", id, count)});
    }
    // Decodes directly and not through the frame cache, since the encoder needs width, height and
    // pixels apart, while a cached frame is one packed reply. An export therefore neither fills
    // the cache nor starts a read-ahead.
    auto decoded = mv::decode_movie_frame(movie->source, *movie->movie, index);
    if (!decoded) return std::unexpected(movie_error_to_command(decoded.error()));
    bytes = core::edit::encode_rgb_png(decoded->width, decoded->height, decoded->rgba);
  } else {
    const mv::MovieSource source = movie->source;
    auto sound = mv::decode_movie_audio(*movie->movie, [&](std::uint32_t s) { return mv::read_movie_sector(source, s); });
    if (!sound) return std::unexpected(movie_error_to_command(sound.error()));
    bytes = mv::encode_pcm_wav(*sound);
  }
  auto written = write_export(app, path, bytes);
  if (!written) return std::unexpected(std::move(written.error()));
  return ExportResult{path, *written};
}

namespace {

// kind and path are taken by value so that they live in this frame while the job, which captures
// them by reference, runs.
CommandResult<ExportResult> movie_export_command(dispatch::CallContext& ctx, state::AppState& app, MovieCache& cache,
                                                 std::uint16_t id, std::string kind, std::string path,
                                                 std::optional<std::uint32_t> frame) {
  auto done = ctx.blocking([&] { return movie_export(app, cache, id, kind, path, frame); });
  // Two results are nested: the outer one fails when the job itself does, the inner one is
  // movie_export's own result and is returned unchanged.
  if (!done) return std::unexpected(std::move(done.error()));
  return std::move(*done);
}

CommandResult<MovieList> movies_list_command(dispatch::CallContext&, state::AppState& app, MovieCache& cache) {
  return movies_list(app, cache);
}

CommandResult<dispatch::BinaryReply> movie_audio_command(dispatch::CallContext&, state::AppState& app, MovieCache& cache,
                                                         std::uint16_t id) {
  return movie_audio(app, cache, id);
}

CommandResult<dispatch::BinaryReply> movie_frame_command(dispatch::CallContext&, state::AppState& app,
                                                         MovieCache& cache, std::uint16_t id, std::uint32_t frame) {
  return movie_frame(app, cache, id, frame);
}

}  // namespace

// The arguments are bound in the order of each handler's parameters after the call context, so
// changing a handler's signature means changing its entry here.
void register_movie_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  using dispatch::write_path;
  table.add_async("movie_frame", &movie_frame_command, dispatch::state<state::AppState>("state"),
                  dispatch::state<MovieCache>("movies"), arg<std::uint16_t>("id"), arg<std::uint32_t>("frame"));
  table.add_async("movies_list", &movies_list_command, dispatch::state<state::AppState>("state"),
                  dispatch::state<MovieCache>("movies"));
  table.add_async("movie_export", &movie_export_command, dispatch::state<state::AppState>("state"),
                  dispatch::state<MovieCache>("movies"), arg<std::uint16_t>("id"), arg<std::string>("kind"),
                  write_path("path"), arg<std::optional<std::uint32_t>>("frame"));
  table.add_async("movie_audio", &movie_audio_command, dispatch::state<state::AppState>("state"),
                  dispatch::state<MovieCache>("movies"), arg<std::uint16_t>("id"));
  register_movie_replace_commands(table);
}

}  // namespace tw::editor::commands
