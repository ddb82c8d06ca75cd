#pragma once
// Bringing a new movie in place of one of the game's: a folder of PNG frames
// with an optional WAV, encoded at the old movie's picture size, or a ready
// STR file of raw sectors checked against it; and the player records of
// overlay 1 that say at which frame the game stops a movie.

#include <cstdint>
#include <array>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <optional>
#include <span>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/movie/str.hpp"

namespace tw::core::layout {
struct Layout;
}

namespace tw::core::edit::movie {

enum class FitMode : std::uint8_t { Contain = 0, Cover = 1, Stretch = 2 };

// The figures of a new movie, as the movie_replace command reports them.
// The import fills all but `entries` and `last_frame_before`, which the
// command takes from the movie table and overlay 1.
struct MovieFigures {
  std::string source;  // "frames" or "str"
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint32_t frames = 0;
  std::uint32_t sectors = 0;
  std::uint32_t sectors_before = 0;
  double seconds = 0;
  std::optional<double> audio_seconds;
  std::uint16_t qscale_min = 0;
  std::uint16_t qscale_max = 0;
  std::uint32_t frame_bytes = 0;
  std::optional<double> psnr;
  std::vector<std::uint16_t> entries;  // the movie-table ids on the same sectors, in table order
  std::uint32_t last_frame_before = 0;
  bool moves = false;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using S = MovieFigures;
    return record<S>("MovieReport", field("source", &S::source), field("width", &S::width),
                     field("height", &S::height), field("frames", &S::frames), field("sectors", &S::sectors),
                     field("sectorsBefore", &S::sectors_before), field("seconds", &S::seconds),
                     field("audioSeconds", &S::audio_seconds), field("qscaleMin", &S::qscale_min),
                     field("qscaleMax", &S::qscale_max), field("frameBytes", &S::frame_bytes),
                     field("psnr", &S::psnr), field("entries", &S::entries),
                     field("lastFrameBefore", &S::last_frame_before), field("moves", &S::moves));
  }
};

struct MovieImport {
  Bytes new_sectors;  // 2336-byte sectors
  MovieFigures figures;
};

// The folder's files whose extension is "png" in any case, in natural order
// of their names (equal keys keep listing order). IO "{folder}: {reason}",
// MOVIE_NO_FRAMES "{folder} has no PNG frames.".
EditResult<std::vector<std::filesystem::path>> list_frame_pngs(const std::filesystem::path& folder);

// RGBA of target_w × target_h from src_w × src_h: scaled to fit inside
// (contain, black bars), to fill (cover, cropped) or to the exact size
// (stretch), bilinear; alpha is 255 everywhere.
Bytes fit_frame_to_size(ByteSpan rgba, std::uint32_t src_w, std::uint32_t src_h, std::uint32_t target_w,
                        std::uint32_t target_h, FitMode fit);

// Interleaved stereo 16-bit PCM at 37800 Hz, or the WAV reader's sentence;
// a sound over 20 minutes "The file is longer than 20 minutes.".
std::expected<std::vector<std::int16_t>, std::string> load_wav_for_movie(ByteSpan wav);

// Closeness of two RGBA pictures in dB over their colour bytes (alpha skipped).
double frame_psnr(ByteSpan a, ByteSpan b);

// Sectors of 2352 bytes without their first 16 (sync and header).
Bytes strip_sector_sync(ByteSpan raw);

// The 4-byte subheader of sector `sector` of `movie` (counted from its
// first sector), none when it can't be read.
std::optional<std::array<std::uint8_t, 4>> read_sector_subheader(const core::movie::MovieSource& source,
                                                                 const core::movie::StrMovie& movie,
                                                                 std::uint32_t sector);

// Called after each frame is encoded with (frames done, frames in all); false
// stops the import with CANCELLED "The import was cancelled.".
using FrameProgress = std::function<bool(std::uint32_t done, std::uint32_t total)>;

// PNG frames (bytes, in order) and an optional WAV encoded at `old_movie`'s
// size, read back and one frame checked: MOVIE_NO_FRAMES, WAV_BAD,
// MOVIE_ENCODE, MOVIE_VERIFY. `source` is where the old movie's sectors are.
EditResult<MovieImport> import_movie_frames(const core::movie::StrMovie& old_movie,
                                            const core::movie::MovieSource& source, std::span<const Bytes> pngs,
                                            std::optional<ByteSpan> wav, FitMode fit,
                                            const FrameProgress& progress = {});

// An STR file (2352-byte sectors with sync, or 2336 without) checked to read
// as a movie of `old_movie`'s size whose first frame decodes:
// MOVIE_STR_SECTORS, MOVIE_STR_BAD, MOVIE_SIZE.
EditResult<MovieImport> check_movie_import(const core::movie::StrMovie& old_movie, ByteSpan file);

// Overlay 1 with `value` as the last frame of each player record in
// `records`, the table found where its reader finds it; MOVIE_SETTINGS
// "OVR01 has no player record {k}." when the file ends before record k does.
EditResult<Bytes> set_movie_player_records(ByteSpan ovr1, std::span<const std::uint16_t> records,
                                           std::uint32_t value, const layout::Layout* layout);

}  // namespace tw::core::edit::movie
