/*
 * Converts transforms, lighting and short vectors between little-endian bytes, packed 32-bit GTE
 * control words and plain integer arrays, and moves points through a transform. The small readers
 * and packers at the top carry the sign handling for the functions below them. Nothing here keeps
 * state, so the results depend on the arguments alone.
 */
#include "scene/fixed.hpp"

#include <cassert>

namespace tw::remaster::scene {

namespace {

// The two bytes form a value from 0 to 65535 that the casts then read as signed, so FF FF gives
// -1. There is no bounds check: at + 1 must lie inside b.
std::int16_t i16_at(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)));
}

std::int32_t i32_at(std::span<const std::uint8_t> b, std::size_t at) {
  // Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more never passes
  // through signed arithmetic.
  return static_cast<std::int32_t>(std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) |
                                   (std::uint32_t{b[at + 2]} << 16) | (std::uint32_t{b[at + 3]} << 24));
}

std::int16_t low_half(std::uint32_t v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v)); }
std::int16_t high_half(std::uint32_t v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v >> 16)); }

// Nine values from five registers: two per register, low half first; the
// ninth the low half of the fifth.
std::array<std::int16_t, 9> unpack_matrix(std::span<const std::uint32_t> regs) {
  std::array<std::int16_t, 9> m{};
  for (std::size_t k = 0; k < 4; ++k) {
    m[2 * k] = low_half(regs[k]);
    m[2 * k + 1] = high_half(regs[k]);
  }
  m[8] = low_half(regs[4]);
  return m;
}

std::uint32_t pair(std::int16_t low, std::int16_t high) {
  // Going through uint16_t keeps a negative low half from sign-extending over the high one:
  // pair(-1, 1) is 0x0001FFFF.
  return std::uint32_t{static_cast<std::uint16_t>(low)} | (std::uint32_t{static_cast<std::uint16_t>(high)} << 16);
}

void pack_matrix(std::vector<GteRegisterWrite>& out, std::uint8_t first, const std::array<std::int16_t, 9>& m) {
  for (std::uint8_t k = 0; k < 4; ++k) out.push_back({static_cast<std::uint8_t>(first + k), pair(m[2 * k], m[2 * k + 1])});
  out.push_back({static_cast<std::uint8_t>(first + 4), std::uint32_t{static_cast<std::uint16_t>(m[8])}});
}

}  // namespace

FixedTransform matrix_from_bytes(std::span<const std::uint8_t> bytes) {
  assert(bytes.size() >= 32);
  FixedTransform t;
  for (std::size_t k = 0; k < 9; ++k) t.rotation[k] = i16_at(bytes, 2 * k);
  for (std::size_t k = 0; k < 3; ++k) t.translation[k] = i32_at(bytes, 20 + 4 * k);
  return t;
}

FixedPoint3 transform_point_fixed(const FixedTransform& transform, const FixedPoint3& point) {
  FixedPoint3 out{};
  for (std::size_t row = 0; row < 3; ++row) {
    // A product is at most 2^46 in size, so three of them fit a 64-bit sum with room to spare.
    std::int64_t s = 0;
    for (std::size_t col = 0; col < 3; ++col) {
      s += std::int64_t{transform.rotation[3 * row + col]} * std::int64_t{point[col]};
    }
    // Shifting the signed sum rounds down: 2048 times -3 is -6144, which becomes -2, not -1. The
    // rest is unsigned so that adding the translation wraps instead of overflowing.
    const auto shifted = static_cast<std::uint32_t>(static_cast<std::uint64_t>(s >> 12));
    out[row] = static_cast<std::int32_t>(shifted + static_cast<std::uint32_t>(transform.translation[row]));
  }
  return out;
}

FixedTransform read_gte_transform(const corvane::Gte& gte) {
  std::array<std::uint32_t, 8> regs{};
  for (std::uint32_t r = 0; r < 8; ++r) regs[r] = corvane::gte_read_control(gte, r);
  FixedTransform t;
  t.rotation = unpack_matrix(std::span(regs).first(5));
  for (std::size_t k = 0; k < 3; ++k) t.translation[k] = static_cast<std::int32_t>(regs[5 + k]);
  return t;
}

GteLighting gte_lighting_from_registers(std::span<const std::uint32_t> control) {
  assert(control.size() >= 21);
  GteLighting l;
  // The span is indexed by register number, so its first element must be control register 0.
  for (std::size_t k = 0; k < 3; ++k) l.background[k] = static_cast<std::int32_t>(control[13 + k]);
  l.light = unpack_matrix(control.subspan(8, 5));
  l.light_colour = unpack_matrix(control.subspan(16, 5));
  return l;
}

std::vector<GteRegisterWrite> gte_lighting_registers(const GteLighting& lighting) {
  std::vector<GteRegisterWrite> out;
  out.reserve(13);
  pack_matrix(out, 8, lighting.light);
  for (std::uint8_t k = 0; k < 3; ++k) {
    out.push_back({static_cast<std::uint8_t>(13 + k), static_cast<std::uint32_t>(lighting.background[k])});
  }
  pack_matrix(out, 16, lighting.light_colour);
  return out;
}

std::vector<ShortVector> read_short_vectors(std::span<const std::uint8_t> bytes, std::size_t stride) {
  std::vector<ShortVector> out;
  // Three i16 need six bytes; this test also keeps a stride of zero away from the division below.
  if (stride < 6) return out;
  // A partial last element is dropped even if it could hold a vector: 22 bytes at stride 8 give
  // two, not three.
  const std::size_t count = bytes.size() / stride;
  out.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t at = k * stride;
    out.push_back({i16_at(bytes, at), i16_at(bytes, at + 2), i16_at(bytes, at + 4)});
  }
  return out;
}

}  // namespace tw::remaster::scene
