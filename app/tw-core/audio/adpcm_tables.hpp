#pragma once
// The prediction filters shared by the sound processor's ADPCM (voice banks,
// streamed songs) and the XA ADPCM of movie sound. Filter f predicts
// (s1 * kAdpcmPrevCoef[f] + s2 * kAdpcmPrev2Coef[f]) >> 6, where s1 is the
// previous output sample and s2 the one before it. The SPU decodes filters 0
// to 4; XA uses filters 0 to 3.

#include <array>
#include <cstdint>

namespace tw::core::audio {

inline constexpr std::size_t kAdpcmFilterCount = 5;
inline constexpr std::size_t kXaFilterCount = 4;

inline constexpr std::array<std::int32_t, kAdpcmFilterCount> kAdpcmPrevCoef{0, 60, 115, 98, 122};
inline constexpr std::array<std::int32_t, kAdpcmFilterCount> kAdpcmPrev2Coef{0, 0, -52, -55, -60};

// The prediction of filter `filter` (0 to 4) from the two history samples,
// shifted right arithmetically by 6.
constexpr std::int32_t adpcm_predict(std::size_t filter, std::int32_t s1, std::int32_t s2) {
  return (s1 * kAdpcmPrevCoef[filter] + s2 * kAdpcmPrev2Coef[filter]) >> 6;
}

}  // namespace tw::core::audio
