#pragma once
// Streamed songs of a Brimvale base's music player: the TWMS file (a head
// sector, then SPU ADPCM sectors the player copies into a ring buffer in
// sound memory), the ring's placement behind a music bank's samples, the
// music bank rebuilt without its streamed cues, and decoding for preview.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tw-core/audio/decode.hpp"
#include "tw-core/bytes/bytes.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::core::audio {

inline constexpr std::uint32_t kStreamRegionBytes = 114688;  // 112 KiB
inline constexpr std::uint32_t kStreamSequenceSpace = 10240;
inline constexpr double kVideoFieldsPerSecond = 59.81733341206013;

struct Head {
  std::uint32_t sectors = 0;
  std::uint32_t loop_sector = 0;
  std::uint32_t ring_offset = 0;
  std::uint16_t pitch = 0;
  std::uint16_t volume = 0;
  std::uint16_t ring_frames = 0;
  std::uint16_t seg_vbl = 0;
  std::uint8_t channels = 0;
  std::uint8_t flags = 0;
  std::uint8_t bounce = 0;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Head>("Head", field("channels", &Head::channels), field("flags", &Head::flags),
                        field("bounce", &Head::bounce), field("pitch", &Head::pitch), field("volume", &Head::volume),
                        field("sectors", &Head::sectors), field("loopSector", &Head::loop_sector),
                        field("ringOffset", &Head::ring_offset), field("ringFrames", &Head::ring_frames),
                        field("segVbl", &Head::seg_vbl));
  }
  friend bool operator==(const Head&, const Head&) = default;
};

// "Head { channels: 2, flags: 1, ..., seg_vbl: 9956 }"
std::string head_text(const Head& h);
bool head_holds_together(const Head& h);

struct StreamRing {
  std::uint32_t ring_offset = 0;
  std::uint16_t ring_frames = 0;
  std::uint8_t bounce = 0;
  friend bool operator==(const StreamRing&, const StreamRing&) = default;
};

// The ring of a stream that takes over the bank's whole region.
inline constexpr StreamRing kWholeRegionRing{0, 56, 5};

enum class StreamLoopKind : std::uint8_t { Whole, Off, From };
struct StreamLoop {
  StreamLoopKind kind = StreamLoopKind::Whole;
  double at = 0;  // seconds, for From
};

struct StreamOptions {
  std::uint32_t rate = 22050;
  bool stereo = true;
  StreamLoop looping;
  float volume = 0.8f;
  bool normalize = true;
};

struct StreamReport {
  Head head;
  double seconds = 0;
  double source_seconds = 0;
  std::uint32_t source_rate = 0;
  std::uint16_t source_channels = 0;
  double rate = 0;
  std::optional<double> loop_seconds;
  double tempo_change = 0;
  std::uint32_t bytes = 0;
  double snr_db = 0;
  double gain_db = 0;
  bool clipped = false;
  double ahead_seconds = 0;
  std::optional<std::string> title;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = StreamReport;
    return record<R>("StreamReport", field("head", &R::head), field("seconds", &R::seconds),
                     field("sourceSeconds", &R::source_seconds), field("sourceRate", &R::source_rate),
                     field("sourceChannels", &R::source_channels), field("rate", &R::rate),
                     field("loopSeconds", &R::loop_seconds), field("tempoChange", &R::tempo_change),
                     field("bytes", &R::bytes), field("snrDb", &R::snr_db), field("gainDb", &R::gain_db),
                     field("clipped", &R::clipped), field("aheadSeconds", &R::ahead_seconds),
                     field("title", &R::title));
  }
};

struct StreamSong {
  Bytes file;
  StreamReport report;
};

struct StreamPreview {
  Head head;
  std::vector<std::vector<std::int16_t>> channels;
};

struct StreamInfo {
  Head head;
  std::optional<std::string> title;
};

struct RebuiltMusicBank {
  Bytes file;
  std::uint32_t data_size = 0;
  std::uint64_t sequence_bytes = 0;
};

struct MusicBankRing {
  Bytes file;
  StreamRing ring;
};

std::expected<StreamSong, std::string> build_stream_song(const DecodedAudio& audio, const StreamOptions& options,
                                                        const StreamRing& ring, const std::optional<std::string>& title);
// A copy with the ring fields replaced; none when the bytes are no stream or
// the new head does not hold together.
std::optional<Bytes> restamp_stream_header(ByteSpan stream, const StreamRing& ring);
std::expected<StreamRing, std::string> stream_bank_budget(std::uint32_t sample_bytes, std::uint64_t sequence_bytes);
std::expected<RebuiltMusicBank, std::string> rebuild_music_bank(ByteSpan music, std::span<const std::uint64_t> cues);
std::expected<MusicBankRing, std::string> stream_ring_for_bank(ByteSpan music, std::span<const std::uint64_t> cues);
std::optional<StreamPreview> decode_stream_song(ByteSpan stream, double extra_seconds);
std::optional<Bytes> stream_preview_wav(ByteSpan stream, double extra_seconds);
std::optional<StreamInfo> read_stream_info(ByteSpan stream);

}  // namespace tw::core::audio
