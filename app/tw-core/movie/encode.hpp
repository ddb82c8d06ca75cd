#pragma once
// The STR encoder: pictures and optional stereo PCM into a whole movie of
// 2336-byte Mode 2 sectors (10 a frame, an XA audio sector every 8th).

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/movie/mdec_encode.hpp"

namespace tw::core::movie {

struct StrEncodeSettings {
  std::array<std::uint8_t, 4> video_subheader{1, 1, 0x48, 0x00};
  std::array<std::uint8_t, 4> audio_subheader{1, 1, 0x64, 0x01};
  std::uint16_t width = 0;
  std::uint16_t height = 0;
};

struct StrEncodeStats {
  double seconds = 0;
  std::uint32_t frames = 0;
  std::uint32_t sectors = 0;
  std::uint32_t audio_sectors = 0;
  std::uint32_t frame_bytes = 0;
  std::uint16_t smallest_scale = 0;
  std::uint16_t largest_scale = 0;
};

struct StrEncoded {
  Bytes sectors;
  StrEncodeStats stats;
};

// Pictures of frames [begin, end), width × height × 4 RGBA bytes each, or the
// message that ends the encoding.
using FramesSource = std::function<std::expected<std::vector<Bytes>, std::string>(std::uint32_t, std::uint32_t)>;

std::expected<StrEncoded, std::string> encode_str_movie(const StrEncodeSettings& settings, std::uint32_t frames,
                                                        const FramesSource& source,
                                                        std::optional<std::span<const std::int16_t>> pcm);

// Encodes pictures[i] as frame first + i into results[i] (none when it fits
// no scale).
void encode_movie_frames(const StrEncodeSettings& settings, std::uint32_t first, std::span<const Bytes> pictures,
                         std::span<std::optional<MdecEncodedFrame>> results);

// The subheader twice, then the payload (at most 2328 bytes), zero after it.
Bytes build_raw_sector(std::span<const std::uint8_t, 4> subheader, std::span<const std::uint8_t> payload);

// Video slots of frame f in the encoder's layout (9, 9, 9, 8, repeating).
std::uint32_t frame_video_slots(std::uint32_t f);

}  // namespace tw::core::movie
