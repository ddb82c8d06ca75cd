#pragma once
// MDEC frame encoding: an RGBA picture into a version-2 bitstream at the
// finest quantiser scale that fits a byte budget.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tw-core/bytes/bytes.hpp"

namespace tw::core::movie {

// Six blocks a macroblock (Cr, Cb, Y top-left, top-right, bottom-left,
// bottom-right), 64 row-major DCT coefficients each, macroblocks column by column.
struct AnalysedFrame {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::vector<std::array<float, 64>> blocks;
};

struct MdecEncodedFrame {
  Bytes bytes;
  std::uint16_t scale = 0;
  std::uint16_t run_length_size = 0;
};

// The caller guarantees rgba.size() >= width × height × 4.
AnalysedFrame analyse_frame(std::span<const std::uint8_t> rgba, std::uint16_t width, std::uint16_t height);
// Scale 0 codes as 1, above 63 as 63.
MdecEncodedFrame encode_mdec_bitstream(const AnalysedFrame& frame, std::uint16_t scale);
// The finest scale from 1 to 63 whose frame fits `budget` bytes (and a
// run-length size of at most 7168); none when even scale 63 does not fit.
std::optional<MdecEncodedFrame> encode_frame_to_budget(std::span<const std::uint8_t> rgba, std::uint16_t width,
                                                       std::uint16_t height, std::size_t budget);

}  // namespace tw::core::movie
