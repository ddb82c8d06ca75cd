#pragma once
// Two resamplers of floating-point PCM: a windowed sinc computed per tap
// between two integer rates, and a table-driven one for any ratio.

#include <cstdint>
#include <span>
#include <vector>

namespace tw::core::audio {

// Hann-windowed sinc, 32 taps, ends repeated, normalised per output sample.
std::vector<float> resample_hann(std::span<const float> samples, std::uint32_t from_rate, std::uint32_t to_rate);

// Blackman-windowed sinc from a 513-phase table cut at 0.94 of the lower
// Nyquist frequency; `ratio` is output rate / input rate.
std::vector<float> resample_sinc(std::span<const float> samples, double ratio);

}  // namespace tw::core::audio
