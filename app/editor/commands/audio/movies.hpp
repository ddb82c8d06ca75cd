#pragma once
// The movie frame command: one decoded frame of a game movie for the Movies
// page (movie_frame), read as the project has the movie (its staged copy
// first), through the shared MovieCache: parsed movies, the sound of the two
// movies heard last and the most recently used frames, with the read-ahead
// thread "movie-ahead" decoding the frames after the one asked for.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/dispatch/command_table.hpp"
#include "editor/dispatch/glue.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/fs/file_table.hpp"
#include "tw-core/movie/frame_cache.hpp"
#include "tw-core/movie/player_table.hpp"
#include "tw-core/movie/str.hpp"

namespace tw::editor::commands {

// The managed state: the frame cache of the open disc and its thread.
class MovieCache {
 public:
  MovieCache();
  core::movie::MovieFrameCache& frames() { return frames_; }

 private:
  core::movie::MovieFrameCache frames_;
};

// A movie as the cache serves it: where its sectors are read (and what keeps
// that alive), the parsed movie and its key.
struct CachedMovie {
  core::movie::MovieSource source;
  std::shared_ptr<const void> keep;
  std::shared_ptr<const core::movie::StrMovie> movie;
  core::movie::MovieKey key;
};

// The first movie row numbered `id` that has sectors; MOVIE_UNKNOWN "movie/{}
// is not in the movie table (0–{})" naming the table's own last movie.
core::CommandResult<const core::fs::FileEntry*> find_movie_entry(const core::fs::FileTable& table, std::uint16_t id);
// MOVIE_NO_VIDEO, MOVIE_NO_AUDIO, MOVIE_FRAME_RANGE, MOVIE_MISSING_CHUNK,
// MOVIE_BAD_FRAME with the error's text; a core error keeps its own code.
core::CommandError movie_error_to_command(const core::movie::MovieError& error);
// The movie parsed once per key: the staged copy under a key of its LBA and
// the staged files' stamp, else the disc's sectors under its LBA.
core::CommandResult<CachedMovie> get_cached_movie(state::AppState& app, const state::DiscHandle& disc,
                                                  MovieCache& cache, std::uint16_t id);

// u32 width, u32 height, RGBA pixels. NO_DISC, find/parse errors,
// MOVIE_FRAME_RANGE "movie/{} has {} frames", the decoder's errors.
core::CommandResult<dispatch::BinaryReply> movie_frame(state::AppState& app, MovieCache& cache, std::uint16_t id,
                                                       std::uint32_t frame);

// One movie of the catalogue: its row, the rows over the same sectors, its
// parsed figures, how the game shows it and whether the project replaced it.
struct MovieListEntry {
  std::uint16_t id = 0;
  std::uint16_t global = 0;
  std::vector<std::uint16_t> aliases;
  core::movie::StrInfo info;
  std::optional<core::movie::MoviePlayerRecord> player;
  bool replaced = false;

  static constexpr auto json_record() {
    using namespace core::json;
    using S = MovieListEntry;
    return record<S>("MovieListEntry", field("id", &S::id), field("global", &S::global), field("aliases", &S::aliases),
                     field("info", &S::info, flatten), field("player", &S::player), field("replaced", &S::replaced));
  }
};
using MovieList = std::vector<MovieListEntry>;

// Every movie row with sectors, in table order, parsed as the project has it
// (through the cache), with the player records of the overlay-1 table (none
// when ovr/1 can't be read). NO_DISC; the first movie's find/parse error.
core::CommandResult<MovieList> movies_list(state::AppState& app, MovieCache& cache);

// The movie's decoded sound as the reply of movie_audio (u32 rate, channels,
// frames, 0, then i16 samples), kept in the cache for the two movies heard
// last. NO_DISC, find/parse errors, MOVIE_NO_AUDIO "the movie has no XA
// audio", a sector's read error.
core::CommandResult<dispatch::BinaryReply> movie_audio(state::AppState& app, MovieCache& cache, std::uint16_t id);

struct ExportResult {
  std::string path;
  std::uint64_t bytes = 0;

  static constexpr auto json_record() {
    using namespace core::json;
    return record<ExportResult>("ExportResult", field("path", &ExportResult::path), field("bytes", &ExportResult::bytes));
  }
};

// One frame as an RGB PNG (kind "png", `frame` or 0) or the whole sound as a
// WAV (kind "wav") written to `path`. NO_DISC, find/parse errors,
// MOVIE_BAD_EXPORT "unknown export kind {}" / "a {} export must be a .{}
// file", MOVIE_FRAME_RANGE, the decoders' errors, IO.
core::CommandResult<ExportResult> movie_export(state::AppState& app, MovieCache& cache, std::uint16_t id,
                                               const std::string& kind, const std::string& path,
                                               std::optional<std::uint32_t> frame);

void register_movie_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
