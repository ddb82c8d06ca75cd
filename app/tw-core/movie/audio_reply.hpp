#pragma once
// The binary reply of a movie's decoded sound: a 16-byte little-endian header
// (rate, channels, frames, 0) and then the samples as they are stored.

#include <cstddef>
#include <cstdint>
#include <span>

#include "tw-core/bytes/bytes.hpp"

namespace tw::core::movie {

inline constexpr std::size_t kAudioHeaderBytes = 16;

// Sample frames in `samples` interleaved samples of `channels` channels; a
// channel count of 0 counts as 1 and a partial last frame is dropped.
std::uint64_t audio_frame_count(std::uint64_t samples, std::uint8_t channels);

// The reply: u32 rate, u32 channels, u32 frames (low 32 bits), u32 0, then
// every sample as a little-endian i16.
Bytes movie_audio_reply(std::span<const std::int16_t> samples, std::uint32_t sample_rate, std::uint8_t channels);

}  // namespace tw::core::movie
