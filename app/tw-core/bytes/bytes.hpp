#pragma once
// Byte buffers and bounds-checked little-endian access shared by every reader.

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace tw::core {

using Bytes = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;
// Immutable bytes shared between readers (staged files, the overlay).
using SharedBytes = std::shared_ptr<const Bytes>;

// Unchecked loads: the caller has checked the range.
inline std::uint16_t load_u16le(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t load_u32le(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void store_u16le(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void store_u32le(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

// Appending writers for files built front to back.
inline void append_u16le(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void append_u32le(Bytes& b, std::uint32_t v) {
  append_u16le(b, static_cast<std::uint16_t>(v));
  append_u16le(b, static_cast<std::uint16_t>(v >> 16));
}
// Zero bytes up to a multiple of 4.
inline void pad4(Bytes& b) { b.resize((b.size() + 3) & ~std::size_t{3}, 0); }

// Any unsigned width, for fixed-layout headers.
template <class U>
U load_le(const std::uint8_t* p) {
  U v = 0;
  for (std::size_t i = 0; i < sizeof(U); ++i) v |= static_cast<U>(static_cast<U>(p[i]) << (8 * i));
  return v;
}
template <class U>
void store_le(std::uint8_t* p, U v) {
  for (std::size_t i = 0; i < sizeof(U); ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// True when [offset, offset + length) lies inside a buffer of `size` bytes,
// without overflow whatever the values.
inline bool fits(std::uint64_t size, std::uint64_t offset, std::uint64_t length) {
  return offset <= size && length <= size - offset;
}

// Checked loads: none when the value does not lie whole inside the bytes.
inline std::optional<std::uint16_t> read_u16le(ByteSpan b, std::uint64_t offset) {
  if (!fits(b.size(), offset, 2)) return std::nullopt;
  return load_u16le(b.data() + offset);
}
inline std::optional<std::uint32_t> read_u32le(ByteSpan b, std::uint64_t offset) {
  if (!fits(b.size(), offset, 4)) return std::nullopt;
  return load_u32le(b.data() + offset);
}
inline std::optional<std::int16_t> read_i16le(ByteSpan b, std::uint64_t offset) {
  auto v = read_u16le(b, offset);
  if (!v) return std::nullopt;
  return static_cast<std::int16_t>(*v);
}

}  // namespace tw::core
