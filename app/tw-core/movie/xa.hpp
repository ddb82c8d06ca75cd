#pragma once
// XA ADPCM: the sound groups of a movie's audio sectors to 16-bit PCM, and
// 2016 stereo sample pairs into one 4-bit stereo sector payload.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace tw::core::movie {

inline constexpr std::size_t kXaPayloadBytes = 2324;
inline constexpr std::size_t kXaGroupBytes = 128;
inline constexpr std::size_t kXaGroupsPerSector = 18;
// Interleaved stereo values one sector carries (2016 left-right pairs).
inline constexpr std::size_t kXaSectorValues = 4032;

// s1 left, s1 right, s2 left, s2 right; carried from sector to sector.
struct XaChannelHistory {
  std::array<std::int32_t, 4> s{};
};

struct XaFormat {
  std::uint8_t bits_per_sample = 4;
  bool stereo = true;
};

// Decodes min(18, payload.size() / 128) whole groups, appending to `out`.
void decode_xa_sound_group(XaChannelHistory& history, std::span<const std::uint8_t> payload, XaFormat format,
                           std::vector<std::int16_t>& out);

// Encodes up to 4032 interleaved stereo values (missing values are 0).
std::array<std::uint8_t, kXaPayloadBytes> encode_xa_sector(XaChannelHistory& history,
                                                           std::span<const std::int16_t> pcm);

}  // namespace tw::core::movie
