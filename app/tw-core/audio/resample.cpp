/*
 * Converts floating-point PCM between rates by weighting 32 neighbouring input samples for each
 * output sample. resample_hann works out its weights for each output and repeats the end samples,
 * while resample_sinc picks rows from a table built on each call and treats positions outside the
 * input as silence. Both take their output length from count_of and give at least one sample for
 * accepted input that isn't empty.
 */
#include "tw-core/audio/resample.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace tw::core::audio {
namespace {

// round(x) with halves away from zero, saturating into a count.
std::uint64_t count_of(double x) {
  const double r = std::round(x);
  // Written as a negation so that NaN also gives 0 instead of reaching the cast.
  if (!(r > 0)) return 0;
  // This is the largest double below 2^64; converting anything above it to 64 bits would be
  // undefined.
  if (r >= 18446744073709549568.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(r);
}

}  // namespace

std::vector<float> resample_hann(std::span<const float> samples, std::uint32_t from_rate, std::uint32_t to_rate) {
  if (samples.empty()) return {};
  if (from_rate == to_rate) return {samples.begin(), samples.end()};
  const double ratio = static_cast<double>(to_rate) / static_cast<double>(from_rate);
  // Going down in rate widens the sinc and lowers its cut-off to the new Nyquist frequency: 44100
  // to 22050 Hz gives 0.5. Going up leaves it at 1.
  const double f = std::min(ratio, 1.0);
  const std::uint64_t n = std::max<std::uint64_t>(count_of(static_cast<double>(samples.size()) * ratio), 1);
  const auto last = static_cast<std::int64_t>(samples.size()) - 1;
  std::vector<float> out(n);
  constexpr double pi = std::numbers::pi;
  for (std::uint64_t i = 0; i < n; ++i) {
    // Output i sits at input position i / ratio: at ratio 2, output 3 falls at 1.5, so base is 1
    // and the taps run from -14 to 17.
    const double p = static_cast<double>(i) / ratio;
    const auto base = static_cast<std::int64_t>(std::floor(p));
    double acc = 0;
    double norm = 0;
    for (std::int64_t k = base - 15; k <= base + 16; ++k) {
      const double g = p - static_cast<double>(k);
      const double w = std::abs(g) < 16 ? 0.5 + 0.5 * std::cos(pi * g / 16) : 0.0;
      const double x = f * g;
      // The sinc's limit at zero, where the formula would divide 0 by 0.
      const double kern = std::abs(x) < 1e-9 ? f : f * std::sin(pi * x) / (pi * x);
      const double wk = w * kern;
      acc += samples[static_cast<std::size_t>(std::clamp<std::int64_t>(k, 0, last))] * wk;
      norm += wk;
    }
    out[i] = std::abs(norm) <= 1e-9 ? 0.0f : static_cast<float>(acc / norm);
  }
  return out;
}

std::vector<float> resample_sinc(std::span<const float> samples, double ratio) {
  if (samples.empty() || !(ratio > 0)) return {};
  constexpr int kPhases = 512;
  constexpr int kTaps = 32;
  constexpr double pi = std::numbers::pi;
  const double fc = std::min(ratio, 1.0) * 0.94;
  // The extra row serves fractions that round up to 512, such as 0.9995, so base needn't move on.
  std::vector<std::array<float, kTaps>> table(kPhases + 1);
  for (int i = 0; i <= kPhases; ++i) {
    std::array<double, kTaps> v{};
    double sum = 0;
    for (int j = 0; j < kTaps; ++j) {
      const double x = static_cast<double>(i) / kPhases - (j - 15);
      const double w = std::abs(x) < 16 ? 0.42 + 0.5 * std::cos(pi * x / 16) + 0.08 * std::cos(2 * pi * x / 16) : 0.0;
      const double k = std::abs(x) < 1e-9 ? 1.0 : std::sin(pi * fc * x) / (pi * fc * x);
      v[j] = w * k;
      sum += v[j];
    }
    // Each row sums to 1, so a constant signal keeps its level wherever all taps lie inside the
    // input.
    for (int j = 0; j < kTaps; ++j) table[i][j] = static_cast<float>(v[j] / sum);
  }
  const std::uint64_t n = std::max<std::uint64_t>(count_of(static_cast<double>(samples.size()) * ratio), 1);
  const double step = 1.0 / ratio;
  const auto size = static_cast<std::int64_t>(samples.size());
  std::vector<float> out(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    const double p = static_cast<double>(i) * step;
    const double fl = std::floor(p);
    const auto base = static_cast<std::int64_t>(fl);
    const auto phase = static_cast<std::size_t>(std::clamp(std::round((p - fl) * kPhases), 0.0, double(kPhases)));
    const auto& t = table[phase];
    float acc = 0;
    const std::int64_t first = base - 15;
    if (first >= 0 && first + kTaps <= size) {
      for (int j = 0; j < kTaps; ++j) acc += samples[static_cast<std::size_t>(first + j)] * t[j];
    } else {
      // Near the ends the missing taps add nothing and the row isn't rescaled, so the level can
      // drop there.
      for (int j = 0; j < kTaps; ++j) {
        const std::int64_t k = first + j;
        if (k >= 0 && k < size) acc += samples[static_cast<std::size_t>(k)] * t[j];
      }
    }
    out[i] = acc;
  }
  return out;
}

}  // namespace tw::core::audio
