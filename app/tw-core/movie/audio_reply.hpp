#pragma once
// A movie's XA sound decoded to 16-bit PCM, and the binary reply of it: a
// 16-byte little-endian header (rate, channels, frames, 0) and then the
// samples as they are stored.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/movie/str.hpp"

namespace tw::core::movie {

inline constexpr std::size_t kAudioHeaderBytes = 16;

// Sample frames in `samples` interleaved samples of `channels` channels; a
// channel count of 0 counts as 1 and a partial last frame is dropped.
std::uint64_t audio_frame_count(std::uint64_t samples, std::uint8_t channels);

// The reply: u32 rate, u32 channels, u32 frames (low 32 bits), u32 0, then
// every sample as a little-endian i16.
Bytes movie_audio_reply(std::span<const std::int16_t> samples, std::uint32_t sample_rate, std::uint8_t channels);

struct MovieAudio {
  std::vector<std::int16_t> samples;  // channels interleaved, left first
  std::uint32_t rate = 0;
  std::uint8_t channels = 0;
};

// The movie's audio stream: every sector of its audio list decoded in order
// with one history, the coding of the first sector for all of them, and a
// silent sector's worth of samples for each sector place missing from the
// stream's stride. NoAudio without a stream; a sector read error as it is.
MovieResult<MovieAudio> decode_movie_audio(const StrMovie& movie, const SectorReader& read);

// A 16-bit PCM WAV of the sound as decoded (one channel when it says 0).
Bytes encode_pcm_wav(const MovieAudio& sound);

}  // namespace tw::core::movie
