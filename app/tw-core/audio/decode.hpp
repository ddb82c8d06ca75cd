#pragma once
// Audio files of the common formats (MP3, Ogg Vorbis, FLAC, WAV, AIFF, M4A)
// decoded from memory into floating-point PCM.

#include <cstdint>
#include <expected>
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

// The file's first audio track, at most 20 minutes. The bytes are read from
// memory only: no file or network is opened, and only the six container
// formats are probed. `extension` (without the dot) is a probing hint.
std::expected<DecodedAudio, std::string> decode_audio_file(ByteSpan file, std::string_view extension = {});

}  // namespace tw::core::audio
