/*
 * Converts a picture header to and from its 32 bytes, with both functions using the same fixed
 * offsets, so a change to one needs the same change in the other.
 */
#include "protocol/picture.hpp"

#include "tw-core/bytes/bytes.hpp"

#include <bit>

namespace tw::protocol {

std::array<std::uint8_t, kPictureHeaderSize> encode_picture_header(const PictureHeader& h) {
  std::array<std::uint8_t, kPictureHeaderSize> out{};
  tw::core::store_le(out.data() + 0, h.frame);
  // The bit cast keeps the exact floating-point pattern, so the value survives unrounded.
  tw::core::store_le(out.data() + 8, std::bit_cast<std::uint64_t>(h.emu_seconds));
  tw::core::store_le(out.data() + 16, std::bit_cast<std::uint32_t>(h.frame_ms));
  tw::core::store_le(out.data() + 20, h.width);
  tw::core::store_le(out.data() + 22, h.height);
  tw::core::store_le(out.data() + 24, std::bit_cast<std::uint64_t>(h.wall_ms));
  return out;
}

// The fixed-extent span makes the size part of the type, so no length check is needed. Width and
// height are returned as read, including zero.
PictureHeader decode_picture_header(std::span<const std::uint8_t, kPictureHeaderSize> b) {
  PictureHeader h;
  h.frame = tw::core::load_le<std::uint64_t>(b.data() + 0);
  h.emu_seconds = std::bit_cast<double>(tw::core::load_le<std::uint64_t>(b.data() + 8));
  h.frame_ms = std::bit_cast<float>(tw::core::load_le<std::uint32_t>(b.data() + 16));
  h.width = tw::core::load_le<std::uint16_t>(b.data() + 20);
  h.height = tw::core::load_le<std::uint16_t>(b.data() + 22);
  h.wall_ms = std::bit_cast<double>(tw::core::load_le<std::uint64_t>(b.data() + 24));
  return h;
}

}  // namespace tw::protocol
