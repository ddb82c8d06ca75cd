#pragma once
// The game's transforms in the PS1's own integer forms: 4.12 rotations with
// 32-bit translations as the MATRIX layout keeps them in memory and as the
// GTE holds them, the GTE's point arithmetic, and its lighting registers.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "psx-gte-core/gte.hpp"

namespace tw::remaster::scene {

struct FixedTransform {
  std::array<std::int32_t, 3> translation{};
  // Row-major 3x3 in 4.12 (4096 = 1.0): m00, m01, m02, m10, ..., m22.
  std::array<std::int16_t, 9> rotation{};
  friend bool operator==(const FixedTransform&, const FixedTransform&) = default;
};

using FixedPoint3 = std::array<std::int32_t, 3>;
using ShortVector = std::array<std::int16_t, 3>;

struct GteLighting {
  std::array<std::int32_t, 3> background{};     // BK: control registers 13 to 15
  std::array<std::int16_t, 9> light{};          // L, row-major: registers 8 to 12
  std::array<std::int16_t, 9> light_colour{};   // LR, row-major: registers 16 to 20
  friend bool operator==(const GteLighting&, const GteLighting&) = default;
};

struct GteRegisterWrite {
  std::uint8_t reg = 0;  // a GTE control register
  std::uint32_t value = 0;
  friend bool operator==(const GteRegisterWrite&, const GteRegisterWrite&) = default;
};

// The 32-byte MATRIX layout: nine i16 (row-major), two bytes of padding, three
// i32 of translation. `bytes` holds at least 32 bytes.
FixedTransform matrix_from_bytes(std::span<const std::uint8_t> bytes);

// The rotation applied to `point` in 64-bit sums, truncated by the shift of 12
// as the GTE does, plus the translation (wrapping 32-bit addition).
FixedPoint3 transform_point_fixed(const FixedTransform& transform, const FixedPoint3& point);

// The GTE's rotation (control registers 0 to 4) and translation (5 to 7).
FixedTransform read_gte_transform(const corvane::Gte& gte);

// The lighting of control register values 0 to 20 (at least 21 of them).
GteLighting gte_lighting_from_registers(std::span<const std::uint32_t> control);

// The 13 writes that load `lighting` back: 8 to 12 (L), 13 to 15 (BK), 16 to
// 20 (LR); the ninth values zero-extended.
std::vector<GteRegisterWrite> gte_lighting_registers(const GteLighting& lighting);

// One vector per whole `stride`-byte element: the i16 at offsets 0, 2 and 4.
std::vector<ShortVector> read_short_vectors(std::span<const std::uint8_t> bytes, std::size_t stride);

}  // namespace tw::remaster::scene
