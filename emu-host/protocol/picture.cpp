#include "protocol/picture.hpp"

#include <bit>

namespace tw::protocol {

namespace {

template <class U>
void put_le(std::uint8_t* p, U v) {
  for (std::size_t i = 0; i < sizeof(U); ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

template <class U>
U get_le(const std::uint8_t* p) {
  U v = 0;
  for (std::size_t i = 0; i < sizeof(U); ++i) v |= static_cast<U>(static_cast<U>(p[i]) << (8 * i));
  return v;
}

}  // namespace

std::array<std::uint8_t, kPictureHeaderSize> encode_picture_header(const PictureHeader& h) {
  std::array<std::uint8_t, kPictureHeaderSize> out{};
  put_le(out.data() + 0, h.frame);
  put_le(out.data() + 8, std::bit_cast<std::uint64_t>(h.emu_seconds));
  put_le(out.data() + 16, std::bit_cast<std::uint32_t>(h.frame_ms));
  put_le(out.data() + 20, h.width);
  put_le(out.data() + 22, h.height);
  put_le(out.data() + 24, std::bit_cast<std::uint64_t>(h.wall_ms));
  return out;
}

PictureHeader decode_picture_header(std::span<const std::uint8_t, kPictureHeaderSize> b) {
  PictureHeader h;
  h.frame = get_le<std::uint64_t>(b.data() + 0);
  h.emu_seconds = std::bit_cast<double>(get_le<std::uint64_t>(b.data() + 8));
  h.frame_ms = std::bit_cast<float>(get_le<std::uint32_t>(b.data() + 16));
  h.width = get_le<std::uint16_t>(b.data() + 20);
  h.height = get_le<std::uint16_t>(b.data() + 22);
  h.wall_ms = std::bit_cast<double>(get_le<std::uint64_t>(b.data() + 24));
  return h;
}

}  // namespace tw::protocol
