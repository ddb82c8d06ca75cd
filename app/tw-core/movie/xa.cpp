/*
 * Converts XA ADPCM sound groups to 16-bit PCM and encodes stereo PCM back into 4-bit groups.
 * Decoding picks the 8-bit or 4-bit layout once, then runs unit by unit, predicting each sample
 * from the two before it on the same channel. Encoding tries the filter and shift pairs for a unit
 * and keeps the one with the least squared error, measured on the samples a decoder would rebuild.
 * Both directions carry the last two samples per channel in the caller's history, so sectors of
 * one stream must be processed in order with the same history object.
 */
#include "tw-core/movie/xa.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tw-core/audio/adpcm_tables.hpp"

namespace tw::core::movie {

namespace {

using audio::kAdpcmPrev2Coef;
using audio::kAdpcmPrevCoef;
using audio::kXaFilterCount;

// Coefficients are in 64ths, and adding 32 rounds before the shift. decode_unit repeats this
// formula inline, so a change to one must be made in both or encoder and decoder drift apart.
inline std::int32_t predict(std::size_t filter, std::int32_t s1, std::int32_t s2) {
  return (kAdpcmPrevCoef[filter] * s1 + kAdpcmPrev2Coef[filter] * s2 + 32) >> 6;
}

}  // namespace

namespace {

// One unit's 28 samples into `out` at a stride of `step` values.
template <bool Eight>
inline void decode_unit(const std::uint8_t* group, std::size_t i, std::int32_t& s1, std::int32_t& s2,
                        std::int16_t* out, std::size_t step) {
  const std::uint8_t param = group[4 + i];
  std::uint32_t shift = param & 0x0F;
  // Shifts 13 to 15 are read as 9.
  if (shift > 12) shift = 9;
  const std::size_t filter = (param >> 4) & 3;
  const std::int32_t k0 = kAdpcmPrevCoef[filter], k1 = kAdpcmPrev2Coef[filter];
  // The 16 parameter bytes are followed by 28 rows of 4 bytes, one row per sample index.
  const std::uint8_t* rows = group + 16;
  for (std::size_t j = 0; j < 28; ++j) {
    std::int32_t raw = 0;
    if constexpr (Eight) {
      raw = static_cast<std::int8_t>(rows[4 * j + i]) * 256;
    } else {
      const std::uint8_t byte = rows[4 * j + i / 2];
      const std::uint8_t nib = (i & 1) == 0 ? (byte & 0x0F) : (byte >> 4);
      // Placing the nibble in the top four bits of a 16-bit value gives it its sign: 0xF becomes
      // -4096 and 7 becomes 28672.
      raw = static_cast<std::int16_t>(static_cast<std::uint16_t>(nib << 12));
    }
    // The clamped value is what enters the history, so the encoder has to clamp in the same way.
    const std::int32_t sample = std::clamp((raw >> shift) + ((k0 * s1 + k1 * s2 + 32) >> 6), -32768, 32767);
    s2 = s1;
    s1 = sample;
    out[j * step] = static_cast<std::int16_t>(sample);
  }
}

template <bool Eight>
void decode_groups(XaChannelHistory& history, const std::uint8_t* payload, std::size_t groups, bool stereo,
                   std::int16_t* out) {
  constexpr std::size_t units = Eight ? 4 : 8;
  for (std::size_t g = 0; g < groups; ++g) {
    const std::uint8_t* group = payload + g * kXaGroupBytes;
    for (std::size_t i = 0; i < units; ++i) {
      const std::size_t c = stereo ? i % 2 : 0;
      // Slots c and c + 2 hold the last and second-last sample of channel c. Mono uses channel 0
      // throughout.
      std::int32_t s1 = history.s[c], s2 = history.s[c + 2];
      // Stereo: units in pairs, 28 left-right pairs each; mono: one unit after another.
      std::int16_t* at = stereo ? out + (i / 2) * 56 + c : out + i * 28;
      decode_unit<Eight>(group, i, s1, s2, at, stereo ? 2 : 1);
      history.s[c] = s1;
      history.s[c + 2] = s2;
    }
    out += units * 28;
  }
}

}  // namespace

void decode_xa_sound_group(XaChannelHistory& history, std::span<const std::uint8_t> payload, XaFormat format,
                           std::vector<std::int16_t>& out) {
  // A trailing partial group is dropped, and bytes past the 18th group are ignored.
  const std::size_t groups = std::min(kXaGroupsPerSector, payload.size() / kXaGroupBytes);
  const bool eight = format.bits_per_sample == 8;
  const std::size_t at = out.size();
  // The buffer grows before its pointer is taken, since resizing may move it.
  out.resize(at + groups * (eight ? 4 : 8) * 28);
  if (eight) {
    decode_groups<true>(history, payload.data(), groups, format.stereo, out.data() + at);
  } else {
    decode_groups<false>(history, payload.data(), groups, format.stereo, out.data() + at);
  }
}

std::array<std::uint8_t, kXaPayloadBytes> encode_xa_sector(XaChannelHistory& history,
                                                           std::span<const std::int16_t> pcm) {
  std::array<std::uint8_t, kXaPayloadBytes> out{};
  std::array<std::int32_t, 28> x{};
  std::array<std::int8_t, 28> nibbles{}, best_nibbles{};
  for (std::size_t g = 0; g < kXaGroupsPerSector; ++g) {
    std::uint8_t* group = out.data() + g * kXaGroupBytes;
    for (std::size_t i = 0; i < 8; ++i) {
      const std::size_t c = i % 2;
      // Units pair up as left and right over 28 sample pairs. Group 1, unit 3 starts at pair (4 +
      // 1) * 28 = 140, which is value 281 on the right.
      const std::size_t first_pair = (4 * g + i / 2) * 28;
      for (std::size_t j = 0; j < 28; ++j) {
        const std::size_t at = 2 * (first_pair + j) + c;
        x[j] = at < pcm.size() ? pcm[at] : 0;
      }
      std::uint64_t best_error = std::numeric_limits<std::uint64_t>::max();
      std::uint8_t best_param = 0;
      std::int32_t best_s1 = 0, best_s2 = 0;
      for (std::size_t filter = 0; filter < kXaFilterCount; ++filter) {
        for (std::uint32_t shift = 0; shift <= 12; ++shift) {
          // Every trial restarts from the history before this unit. The history itself changes
          // only once the winner is known.
          std::int32_t s1 = history.s[c], s2 = history.s[c + 2];
          const double step = static_cast<double>(4096 >> shift);
          std::uint64_t error = 0;
          for (std::size_t j = 0; j < 28 && error < best_error; ++j) {
            const std::int32_t p = predict(filter, s1, s2);
            const double q = std::round(static_cast<double>(x[j] - p) / step);
            const auto n = static_cast<std::int32_t>(std::clamp(q, -8.0, 7.0));
            // n * 4096 equals the decoder's sign-extended nibble, so r is exactly the sample it
            // will produce.
            const std::int32_t r = std::clamp(((n * 4096) >> shift) + p, -32768, 32767);
            const std::int64_t d = static_cast<std::int64_t>(x[j]) - r;
            error += static_cast<std::uint64_t>(d * d);
            nibbles[j] = static_cast<std::int8_t>(n);
            s2 = s1;
            s1 = r;
          }
          // A trial stopped early already has an error no smaller than the best.
          if (error < best_error) {
            // The strict comparison keeps the earliest pair on a tie, so silence from a zero
            // history encodes to all zero bytes.
            best_error = error;
            best_param = static_cast<std::uint8_t>(filter * 16 + shift);
            best_nibbles = nibbles;
            best_s1 = s1;
            best_s2 = s2;
          }
        }
      }
      group[4 + i] = best_param;
      for (std::size_t j = 0; j < 28; ++j) {
        std::uint8_t& byte = group[16 + 4 * j + i / 2];
        const auto nib = static_cast<std::uint8_t>(best_nibbles[j] & 0x0F);
        // Even units fill the low nibble and odd units the high one, each preserving its
        // neighbour's half.
        byte = static_cast<std::uint8_t>(i % 2 == 0 ? (byte & 0xF0) | nib : (byte & 0x0F) | (nib << 4));
      }
      history.s[c] = best_s1;
      history.s[c + 2] = best_s2;
    }
    // Parameters are stored twice: bytes 4 to 7 are repeated at 0, and 8 to 11 at 12. The decoder
    // reads the middle eight.
    std::copy_n(group + 4, 4, group);
    std::copy_n(group + 8, 4, group + 12);
  }
  return out;
}

}  // namespace tw::core::movie
