#pragma once
// RIFF/WAVE files read into floating-point PCM.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "tw-core/bytes/bytes.hpp"

namespace tw::core::audio {

struct WavAudio {
  std::vector<float> mono;   // mean of all channels, clamped to [-1, 1]
  std::vector<float> left;   // channel 0, clamped
  std::vector<float> right;  // channel 1, clamped; channel 0 again for one channel
  std::uint32_t rate = 0;
  std::uint16_t channels = 0;
};

// What a WAV file's header says, read without decoding a sample: its rate,
// its channels and the whole frames of its data chunk.
struct WavFormat {
  std::uint32_t rate = 0;
  std::uint16_t channels = 0;
  std::uint64_t frames = 0;
};
// The header checked as read_wav checks it, with read_wav's sentences
// (a format it can't convert is only found when decoding).
std::expected<WavFormat, std::string> read_wav_format(ByteSpan file);

// 8/16/24/32-bit PCM and 32-bit float, plain or extensible; otherwise one
// sentence saying what is wrong.
std::expected<WavAudio, std::string> read_wav(ByteSpan file);

}  // namespace tw::core::audio
