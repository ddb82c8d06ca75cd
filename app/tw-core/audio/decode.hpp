#pragma once
// Audio files of the common formats (MP3, Ogg Vorbis, FLAC, WAV, AIFF, M4A)
// decoded from memory into floating-point PCM.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/bytes/bytes.hpp"

namespace tw::core::audio {

struct DecodedAudio {
  std::vector<float> left;   // channel 0, clamped to [-1, 1]
  std::vector<float> right;  // channel 1, or channel 0 again for one channel
  std::optional<std::string> title;
  std::uint32_t rate = 0;
  std::uint16_t channels = 0;  // of the last decoded block
};

inline constexpr std::uint32_t kDecodeMaxMinutes = 20;
// Sources above this rate are brought down to it (by a whole factor) while
// they decode, so twenty minutes never hold more than this many samples a
// second, whatever rate a file declares.
inline constexpr std::uint32_t kDecodeMaxRate = 48000;

// The file's first audio track, at most 20 minutes. The bytes are read from
// memory only: no file or network is opened, only the six container formats
// are probed, and only the codecs of MP3, Vorbis, Opus, FLAC, PCM, AAC and
// ALAC decode. `extension` (without the dot) is a probing hint. A title tag
// that isn't UTF-8 is read as Latin-1.
std::expected<DecodedAudio, std::string> decode_audio_file(ByteSpan file, std::string_view extension = {});

// Where the decoder library's own messages go (warnings and errors, one line
// each). They never reach the standard error stream; without a sink they are
// dropped.
void set_decoder_log(std::function<void(std::string_view)> sink);

// A title tag's text: trimmed, read as Latin-1 when it isn't UTF-8.
std::string title_tag_text(std::string_view raw);

}  // namespace tw::core::audio
