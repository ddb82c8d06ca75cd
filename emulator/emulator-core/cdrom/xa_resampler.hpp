#pragma once
// The XA resampler: 37,800 Hz stereo frames in, 44,100 Hz out. Every sixth
// frame pushed produces seven, each the 29-tap zigzag filter of one of seven
// phases over the last 29 input samples of its channel. The record itself,
// `XaResampler`, is a saved field of the drive (cdrom.hpp).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "emulator-core/cdrom/cdrom.hpp"

namespace corvane {

inline constexpr std::size_t kZigzagPhases = 7;
inline constexpr std::size_t kZigzagTaps = 29;
inline constexpr std::size_t kXaResamplerFrames = 7;  // produced per burst

// Z[phase][k]; tap 0 multiplies the newest input.
extern const std::array<std::array<std::int16_t, kZigzagTaps>, kZigzagPhases> kZigzagTable;

// One filtered sample: the taps over samples[(count - 1 - k) mod 32], summed
// in 32 bits, shifted right by 15 once and clamped to 16 bits.
[[nodiscard]] std::int16_t zigzag_interpolate(std::span<const std::int16_t, 32> samples, std::uint32_t count,
                                              std::size_t phase) noexcept;

// Pushes one input frame. Returns how many frames it wrote to `out`: 0, or 7
// on every sixth push (phases 0 to 6 in order).
std::size_t xa_resample_push(XaResampler& r, std::int16_t left, std::int16_t right,
                             std::span<SamplePair, kXaResamplerFrames> out) noexcept;

// Sample rings zeroed, write position 0, six pushes to the next burst, and
// the 18.9 kHz previous frame zeroed.
void xa_resampler_reset(XaResampler& r) noexcept;

}  // namespace corvane
