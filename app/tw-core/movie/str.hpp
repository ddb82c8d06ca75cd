#pragma once
// STR movies: Mode 2 sectors in which video sectors carry MDEC frames and
// audio sectors carry XA sound, the parser that gathers them into frames and
// an audio stream, and the errors of the movie library.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::core::disc {
class DiscImage;
}

namespace tw::core::movie {

inline constexpr std::size_t kRawSectorBytes = 2352;
inline constexpr std::size_t kStoredSectorBytes = 2336;
inline constexpr std::size_t kFrameDataPerSector = 2016;
// Raw offset of a video sector's frame data: sync, header, subheaders, video header.
inline constexpr std::size_t kFrameDataOffset = 56;

enum class MovieErrorKind : std::uint8_t { Core, NoVideo, NoAudio, FrameRange, MissingChunk, BadFrame };

class MovieError {
 public:
  static MovieError core(CoreError e) { return MovieError(MovieErrorKind::Core, std::move(e)); }
  static MovieError no_video() { return MovieError(MovieErrorKind::NoVideo); }
  static MovieError no_audio() { return MovieError(MovieErrorKind::NoAudio); }
  static MovieError frame_range(std::uint32_t index, std::uint32_t count);
  static MovieError missing_chunk(std::uint32_t frame, std::uint16_t chunk);
  static MovieError bad_frame(std::uint32_t frame, std::string decoder_text);

  MovieErrorKind kind() const { return kind_; }
  const std::optional<CoreError>& core_error() const { return core_; }
  const std::string& text() const { return text_; }
  friend bool operator==(const MovieError&, const MovieError&) = default;

 private:
  explicit MovieError(MovieErrorKind kind);
  MovieError(MovieErrorKind kind, CoreError e) : kind_(kind), core_(std::move(e)), text_(core_->message()) {}
  MovieError(MovieErrorKind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  MovieErrorKind kind_;
  std::optional<CoreError> core_;
  std::string text_;
};

template <class T>
using MovieResult = std::expected<T, MovieError>;

struct StrSectorHeader {
  std::uint32_t frame_number = 0;
  std::uint32_t frame_size = 0;
  std::uint16_t chunk_index = 0;
  std::uint16_t chunk_count = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint16_t run_length_size = 0;
  std::uint16_t qscale = 0;
  std::uint16_t version = 0;
  friend bool operator==(const StrSectorHeader&, const StrSectorHeader&) = default;
};

struct StrFrame {
  // Entry k: the movie sector that carried chunk k, or -1. Its length is the
  // frame's chunk count, but never more than the sectors the parse read: a
  // frame cannot have more chunks present than that, so the slots past it
  // are missing by construction and are counted in `chunk_count` only.
  std::vector<std::int32_t> chunk_sectors;
  std::uint16_t chunk_count = 0;
  std::uint32_t frame_number = 0;
  std::uint32_t frame_size = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint16_t qscale = 0;
  std::uint16_t version = 0;
  bool complete() const;
  friend bool operator==(const StrFrame&, const StrFrame&) = default;
};

struct XaStreamInfo {
  std::uint8_t file = 0;
  std::uint8_t channel = 0;
  std::uint32_t rate = 0;
  std::uint8_t channels = 0;
  std::uint8_t bits = 0;
  bool emphasis = false;
  std::uint32_t sectors = 0;
  std::uint32_t stride = 0;
  std::uint32_t first_sector = 0;
  std::uint64_t frames = 0;
  double seconds = 0;
  double offset = 0;
  std::uint32_t other_sectors = 0;
  friend bool operator==(const XaStreamInfo&, const XaStreamInfo&) = default;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using S = XaStreamInfo;
    return record<S>("XaStreamInfo", field("file", &S::file), field("channel", &S::channel), field("rate", &S::rate),
                     field("channels", &S::channels), field("bits", &S::bits), field("emphasis", &S::emphasis),
                     field("sectors", &S::sectors), field("stride", &S::stride),
                     field("firstSector", &S::first_sector), field("frames", &S::frames),
                     field("seconds", &S::seconds), field("offset", &S::offset),
                     field("otherSectors", &S::other_sectors));
  }
};

struct StrInfo {
  std::uint32_t lba = 0;
  std::uint32_t sectors = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint32_t frames = 0;
  std::uint32_t first_frame = 0;
  std::uint32_t last_frame = 0;
  double sectors_per_frame = 0;
  std::uint8_t speed = 2;
  bool speed_assumed = true;
  double fps = 0;
  double duration = 0;
  std::vector<std::uint16_t> versions;
  std::uint16_t qscale_min = 0;
  std::uint16_t qscale_max = 0;
  std::uint16_t chunks_min = 0;
  std::uint16_t chunks_max = 0;
  std::uint32_t max_frame_bytes = 0;
  std::uint32_t video_sectors = 0;
  std::uint32_t audio_sectors = 0;
  std::uint32_t empty_sectors = 0;
  std::uint32_t other_sectors = 0;
  std::uint32_t incomplete_frames = 0;
  std::optional<XaStreamInfo> audio;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using S = StrInfo;
    return record<S>(
        "StrInfo", field("lba", &S::lba), field("sectors", &S::sectors), field("width", &S::width),
        field("height", &S::height), field("frames", &S::frames), field("firstFrame", &S::first_frame),
        field("lastFrame", &S::last_frame), field("sectorsPerFrame", &S::sectors_per_frame), field("speed", &S::speed),
        field("speedAssumed", &S::speed_assumed), field("fps", &S::fps), field("duration", &S::duration),
        field("versions", &S::versions), field("qscaleMin", &S::qscale_min), field("qscaleMax", &S::qscale_max),
        field("chunksMin", &S::chunks_min), field("chunksMax", &S::chunks_max),
        field("maxFrameBytes", &S::max_frame_bytes), field("videoSectors", &S::video_sectors),
        field("audioSectors", &S::audio_sectors), field("emptySectors", &S::empty_sectors),
        field("otherSectors", &S::other_sectors), field("incompleteFrames", &S::incomplete_frames),
        field("audio", &S::audio));
  }
};

struct StrMovie {
  std::vector<StrFrame> frames;
  std::vector<std::uint32_t> audio_sectors;
  StrInfo info;
  std::uint32_t first_sector = 0;
  std::uint32_t sector_count = 0;
};

// Gives raw sector j (2352 bytes) or the error of reading it.
using SectorReader = std::function<Result<Bytes>(std::uint32_t)>;

// Where a movie's sectors are read from: the disc image (by LBA) or stored
// 2336-byte sectors in memory (by index from 0).
using MovieSource = std::variant<const disc::DiscImage*, SharedBytes>;
Result<Bytes> read_movie_sector(const MovieSource& source, std::uint32_t sector);

// The header of a video sector from its data area (raw offset 24 on); none
// when it is not one.
std::optional<StrSectorHeader> parse_str_sector_header(std::span<const std::uint8_t> data);
// Raw sector i of stored 2336-byte sectors (SECTOR_OUT_OF_RANGE past the end).
Result<Bytes> expand_str_sector(std::span<const std::uint8_t> stored, std::uint32_t index);
// The movie sectors of frame n in the layout the encoder writes.
std::vector<std::uint32_t> movie_frame_sectors(std::uint32_t n);
std::uint32_t most_common_step(std::span<const std::uint32_t> sectors);
std::uint32_t count_audio_slots(std::span<const std::uint32_t> sectors, std::uint32_t stride);

MovieResult<StrMovie> parse_str_movie(const SectorReader& read, std::uint32_t first, std::uint32_t count);

}  // namespace tw::core::movie
