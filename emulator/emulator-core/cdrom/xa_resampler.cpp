#include "emulator-core/cdrom/xa_resampler.hpp"

#include <algorithm>

namespace corvane {

const std::array<std::array<std::int16_t, kZigzagTaps>, kZigzagPhases> kZigzagTable = {{
    {0, 0, 0, 0, 0, -2, 10, -34, 65, -84, 52, 9, -266, 1024, -2680, 9036, 26516, -6016, 3021, -1571, 848, -365, 107,
     10, -16, 17, -8, 3, -1},
    {0, 0, 0, -2, 0, 3, -19, 60, -75, 162, -227, 306, -67, -615, 3229, 29883, -4532, 2488, -1471, 882, -424, 166, -27,
     5, 6, -8, 3, -1, 0},
    {0, 0, -1, 3, -2, -5, 31, -74, 179, -402, 689, -926, 1272, -1446, 31033, -1446, 1272, -926, 689, -402, 179, -74,
     31, -5, -2, 3, -1, 0, 0},
    {0, -1, 3, -8, 6, 5, -27, 166, -424, 882, -1471, 2488, -4532, 29883, 3229, -615, -67, 306, -227, 162, -75, 60,
     -19, 3, 0, -2, 0, 0, 0},
    {-1, 3, -8, 17, -16, 10, 107, -365, 848, -1571, 3021, -6016, 26516, 9036, -2680, 1024, -266, 9, 52, -84, 65, -34,
     10, -1, 0, 1, 0, 0, 0},
    {2, -8, 16, -35, 43, 26, -235, 635, -1352, 2810, -5882, 21472, 15367, -4681, 2062, -839, 347, -68, -23, 70, -35,
     17, -5, 0, 0, 0, 0, 0, 0},
    {-5, 17, -35, 70, -23, -68, 347, -839, 2062, -4681, 15367, 21472, -5882, 2810, -1352, 635, -235, 26, 43, -35, 16,
     -8, 2, 0, 0, 0, 0, 0, 0},
}};

std::int16_t zigzag_interpolate(std::span<const std::int16_t, 32> samples, std::uint32_t count,
                                std::size_t phase) noexcept {
    const auto& z = kZigzagTable[phase % kZigzagPhases];
    // |sample| * sum(|Z|) stays far below 2^31 (about 2^15 * 2^17), so the
    // 32-bit sum cannot overflow.
    std::int32_t sum = 0;
    for (std::size_t k = 0; k < kZigzagTaps; ++k) {
        sum += std::int32_t{samples[(count - 1 - k) & 31]} * z[k];
    }
    return static_cast<std::int16_t>(std::clamp(sum >> 15, -0x8000, 0x7FFF));
}

std::size_t xa_resample_push(XaResampler& r, std::int16_t left, std::int16_t right,
                             std::span<SamplePair, kXaResamplerFrames> out) noexcept {
    const std::uint32_t at = r.ring_pos & 31;
    r.ring_left[at] = left;
    r.ring_right[at] = right;
    r.ring_pos = (at + 1) & 31;
    // The countdown runs 6..1; a loaded state outside that (0 would wrap to
    // 2^32 - 1 and silence the stream for hours) starts a full count.
    if (r.six_step == 0 || r.six_step > 6) {
        r.six_step = 6;
    }
    if (--r.six_step != 0) {
        return 0;
    }
    r.six_step = 6;
    // The 29 newest samples of each channel laid out newest first, so the
    // seven phases are plain dot products over contiguous taps (the same
    // sums `zigzag_interpolate` forms through the ring).
    std::array<std::int32_t, kZigzagTaps> left_taps;
    std::array<std::int32_t, kZigzagTaps> right_taps;
    for (std::size_t k = 0; k < kZigzagTaps; ++k) {
        const std::uint32_t i = (r.ring_pos - 1 - static_cast<std::uint32_t>(k)) & 31;
        left_taps[k] = r.ring_left[i];
        right_taps[k] = r.ring_right[i];
    }
    for (std::size_t phase = 0; phase < kZigzagPhases; ++phase) {
        const auto& z = kZigzagTable[phase];
        std::int32_t sum_left = 0;
        std::int32_t sum_right = 0;
        for (std::size_t k = 0; k < kZigzagTaps; ++k) {
            sum_left += left_taps[k] * z[k];
            sum_right += right_taps[k] * z[k];
        }
        out[phase] = SamplePair{static_cast<std::int16_t>(std::clamp(sum_left >> 15, -0x8000, 0x7FFF)),
                                static_cast<std::int16_t>(std::clamp(sum_right >> 15, -0x8000, 0x7FFF))};
    }
    return kXaResamplerFrames;
}

void xa_resampler_reset(XaResampler& r) noexcept { r = XaResampler{}; }

}  // namespace corvane
