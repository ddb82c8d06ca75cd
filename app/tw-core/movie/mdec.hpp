#pragma once
// MDEC frame bitstreams: decoding one frame's bytes into an RGBA picture.
// A macroblock is six 8 × 8 blocks: Cr, Cb (one sample per 2 × 2 pixels),
// then the luma of the top-left, top-right, bottom-left and bottom-right
// quarters; macroblocks run column by column.

#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace tw::core::movie {

struct MdecFrameStats {
  std::uint64_t bits_used = 0;
  std::uint64_t macroblocks = 0;
  std::uint64_t codes = 0;
  std::uint16_t scale_word = 0;
  std::uint16_t version = 0;
  friend bool operator==(const MdecFrameStats&, const MdecFrameStats&) = default;
};

enum class MdecErrorKind : std::uint8_t { ShortHeader, BadMagic, BadVersion, NoCode, TooManyCoefficients, Truncated };

struct MdecError {
  MdecErrorKind kind = MdecErrorKind::ShortHeader;
  std::uint16_t value = 0;        // BadMagic, BadVersion
  std::uint64_t macroblock = 0;   // NoCode, TooManyCoefficients, Truncated
  std::uint8_t block = 0;         // NoCode, TooManyCoefficients
  std::string text() const;
  friend bool operator==(const MdecError&, const MdecError&) = default;
};

// Frames the movie readers decode are at most this large.
inline constexpr std::uint16_t kMaxFrameWidth = 1024;
inline constexpr std::uint16_t kMaxFrameHeight = 512;

// Decodes `frame` into `rgba` (at least width × height × 4 bytes, row-major
// R, G, B, 255). Pixels of macroblocks decoded before an error stay written.
std::expected<MdecFrameStats, MdecError> decode_mdec_frame(std::span<const std::uint8_t> frame, std::uint16_t width,
                                                           std::uint16_t height, std::span<std::uint8_t> rgba);

}  // namespace tw::core::movie
