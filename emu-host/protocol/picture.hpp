#pragma once
// The 32-byte header in front of a picture frame's pixels. Pictures travel
// outside the serialisation: fixed little-endian fields, then width × height
// RGBA pixels, row by row.

#include <array>
#include <cstdint>
#include <span>

namespace tw::protocol {

inline constexpr std::size_t kPictureHeaderSize = 32;

struct PictureHeader {
  std::uint64_t frame = 0;  // the runner's frame counter at capture
  double emu_seconds = 0;   // CPU cycles run so far / 33,868,800
  float frame_ms = 0;       // wall-clock time of the frame shown; 0 outside the real-time loop
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  double wall_ms = 0;  // capture time, milliseconds since 1970-01-01 UTC
  bool operator==(const PictureHeader&) const = default;
};

std::array<std::uint8_t, kPictureHeaderSize> encode_picture_header(const PictureHeader& header);
PictureHeader decode_picture_header(std::span<const std::uint8_t, kPictureHeaderSize> bytes);

}  // namespace tw::protocol
