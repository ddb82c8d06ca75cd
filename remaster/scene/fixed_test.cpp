/*
 * Checks the fixed-point conversions and the point arithmetic in three ways: against values worked
 * out by hand, against the emulated GTE, and against a plain Eigen matrix product. The helpers
 * build simple transforms and load them into GTE registers, so that one transform can be run
 * through both the code under test and the emulated hardware. The tests are independent of each
 * other and use a fresh GTE wherever they need one.
 */
#include "scene/fixed.hpp"

#include <gtest/gtest.h>

#include <Eigen/Core>
#include <random>

namespace tw::remaster::scene {
namespace {

// Scales each axis by d / 4096 before the translation, so 4096 is the identity and 2048 halves.
FixedTransform diagonal(std::int16_t d, FixedPoint3 translation = {}) {
  FixedTransform t;
  t.rotation = {d, 0, 0, 0, d, 0, 0, 0, d};
  t.translation = translation;
  return t;
}

// Packs register halves separately from the code under test, so the expected words do not come
// from the function they check.
std::uint32_t pair(std::int16_t low, std::int16_t high) {
  return std::uint32_t{static_cast<std::uint16_t>(low)} | (std::uint32_t{static_cast<std::uint16_t>(high)} << 16);
}

// Loads `t` into the GTE's rotation and translation registers.
void load(corvane::Gte& gte, const FixedTransform& t) {
  const auto& m = t.rotation;
  for (std::uint32_t k = 0; k < 4; ++k) corvane::gte_write_control(gte, k, pair(m[2 * k], m[2 * k + 1]));
  corvane::gte_write_control(gte, 4, static_cast<std::uint16_t>(m[8]));
  for (std::uint32_t k = 0; k < 3; ++k) corvane::gte_write_control(gte, 5 + k, static_cast<std::uint32_t>(t.translation[k]));
}

TEST(FixedTransform, PointTransformEdges) {
  struct Case {
    const char* what;
    FixedTransform t;
    FixedPoint3 in, out;
  };
  // In the halving case -3 * 2048 = -6144 floors to -2, while 3 gives 1 and -1 gives -1. In the
  // wrapping case 0x7FFFFFFF + 1 becomes the smallest int32 and the smallest minus 1 becomes the
  // largest. In the full row 4 * 4096 + 8 * 2048 - 16 * 1024 = 16384, which shifts to 4, and the
  // translation makes it 14.
  const std::vector<Case> cases{
      {"identity", diagonal(4096), {-7, 123456, -2147483647 - 1}, {-7, 123456, -2147483647 - 1}},
      {"half, truncating toward minus infinity", diagonal(2048), {-3, 3, -1}, {-2, 1, -1}},
      {"large coordinates, wrapping translation", diagonal(4096, {1, 0, -1}), {0x7FFFFFFF, 0, -2147483647 - 1},
       {-2147483647 - 1, 0, 0x7FFFFFFF}},
      {"a full row", FixedTransform{{10, 20, 30}, {4096, 2048, -1024, 0, 0, 0, 0, 0, -4096}}, {4, 8, 16},
       {10 + 4 + 4 - 4, 20, 30 - 16}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(transform_point_fixed(c.t, c.in), c.out);
  }
}

TEST(FixedTransform, MatrixLayoutFromBytes) {
  std::vector<std::uint8_t> bytes(32);
  // The nine values all differ and mix signs, so a swapped element, a swapped byte or a lost sign
  // shows up.
  const std::int16_t rot[9] = {4096, -1, 2, -3, 4, -5, 6, -7, -32768};
  for (int k = 0; k < 9; ++k) {
    bytes[2 * k] = static_cast<std::uint8_t>(rot[k]);
    bytes[2 * k + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(rot[k]) >> 8);
  }
  // Nonzero padding makes a translation read from offset 18 instead of 20 fail.
  bytes[18] = bytes[19] = 0xEE;  // padding
  const std::int32_t tr[3] = {-1, 0x12345678, -100000};
  for (int k = 0; k < 3; ++k) {
    for (int b = 0; b < 4; ++b) bytes[20 + 4 * k + b] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(tr[k]) >> (8 * b));
  }
  const FixedTransform t = matrix_from_bytes(bytes);
  EXPECT_EQ(t.rotation, (std::array<std::int16_t, 9>{4096, -1, 2, -3, 4, -5, 6, -7, -32768}));
  EXPECT_EQ(t.translation, (std::array<std::int32_t, 3>{-1, 0x12345678, -100000}));
}

TEST(FixedTransform, GteRegisterHalves) {
  corvane::Gte gte{};
  // The low half FFFF is m00 = -1 and the high half 0001 is m01 = 1; swapped halves would exchange
  // them.
  corvane::gte_write_control(gte, 0, 0x0001FFFF);
  const FixedTransform t = read_gte_transform(gte);
  EXPECT_EQ(t.rotation[0], -1);
  EXPECT_EQ(t.rotation[1], 1);
}

// The point transform and the GTE reads agree with the landed GTE's RTPS
// (its MAC1 to MAC3) and with an independent matrix product, over random
// matrices, translations and vectors kept inside the GTE's unflagged range.
TEST(FixedTransform, AgreesWithTheGteAndAMatrixProduct) {
  // The fixed seed repeats the same sequence on each run, so a failing round can be reproduced.
  std::mt19937 rng(20261219);
  std::uniform_int_distribution<int> i16(-32768, 32767);
  // Three products of at most 2^30 shift down to at most 786432, and a translation of at most
  // 524288 keeps the result far inside 32 bits. No wrapping is therefore involved in the
  // comparison.
  std::uniform_int_distribution<int> tr(-(1 << 19), 1 << 19);
  for (int round = 0; round < 2000; ++round) {
    FixedTransform t;
    for (auto& m : t.rotation) m = static_cast<std::int16_t>(i16(rng));
    for (auto& v : t.translation) v = tr(rng);
    const std::array<std::int16_t, 3> v{static_cast<std::int16_t>(i16(rng)), static_cast<std::int16_t>(i16(rng)),
                                        static_cast<std::int16_t>(i16(rng))};
    const FixedPoint3 point{v[0], v[1], v[2]};
    const FixedPoint3 ours = transform_point_fixed(t, point);

    corvane::Gte gte{};
    load(gte, t);
    // Confirms that the load and the read-back agree first, so a later mismatch points at the
    // arithmetic and not at the registers.
    ASSERT_EQ(read_gte_transform(gte), t);
    // Data registers 0 and 1 hold the input vector V0: x and y packed into the first, z in the
    // second.
    corvane::gte_write_data(gte, 0, pair(v[0], v[1]));
    corvane::gte_write_data(gte, 1, static_cast<std::uint16_t>(v[2]));
    corvane::gte_execute(gte, 0x4A180001);  // RTPS, sf = 1
    for (std::uint32_t k = 0; k < 3; ++k) {
      ASSERT_EQ(static_cast<std::int32_t>(corvane::gte_read_data(gte, 25 + k)), ours[k]) << "round " << round << " row " << k;
    }

    Eigen::Matrix<std::int64_t, 3, 3, Eigen::RowMajor> m;
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) m(r, c) = t.rotation[3 * r + c];
    }
    const Eigen::Matrix<std::int64_t, 3, 1> p(point[0], point[1], point[2]);
    const Eigen::Matrix<std::int64_t, 3, 1> product = m * p;
    for (int k = 0; k < 3; ++k) {
      // Integer division truncates toward zero, so a negative product has its magnitude rounded up
      // instead. For -6144 that is (6144 + 4095) / 4096 = 2, negated to -2, the same as the
      // arithmetic shift gives.
      const std::int64_t floor_div = product[k] >= 0 ? product[k] / 4096 : -((-product[k] + 4095) / 4096);
      ASSERT_EQ(ours[k], static_cast<std::int32_t>(floor_div + t.translation[k])) << "round " << round;
    }
  }
}

TEST(GteLighting, RegistersRoundTripThroughTheGte) {
  GteLighting l;
  // Background values need all 32 bits, unlike the matrix halves, so these would expose a cut to
  // 16 bits.
  l.background = {-5, 0x12345, 0x7FFFFFFF};
  l.light = {1, -2, 3, -4, 5, -6, 7, -8, -2};
  l.light_colour = {4096, 0, -4096, 100, 200, 300, -32768, 32767, -9};
  const std::vector<GteRegisterWrite> writes = gte_lighting_registers(l);
  ASSERT_EQ(writes.size(), 13u);
  const std::vector<std::uint8_t> order{8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  for (std::size_t k = 0; k < writes.size(); ++k) EXPECT_EQ(writes[k].reg, order[k]);
  EXPECT_EQ(writes[0].value, pair(1, -2));
  EXPECT_EQ(writes[4].value, 0x0000FFFEu);  // L33 = -2, zero-extended
  // The background's -5 fills the whole register, in contrast to the ninth matrix values, whose
  // upper half stays zero.
  EXPECT_EQ(writes[5].value, 0xFFFFFFFBu);
  EXPECT_EQ(writes[12].value, 0x0000FFF7u);

  corvane::Gte gte{};
  for (const GteRegisterWrite& w : writes) corvane::gte_write_control(gte, w.reg, w.value);
  // Indexes run from register 0 because the decoder looks values up by register number. It takes
  // just the low half of registers 12 and 20, so their upper bits do not affect the round trip.
  std::vector<std::uint32_t> control(21);
  for (std::uint32_t r = 0; r < 21; ++r) control[r] = corvane::gte_read_control(gte, r);
  EXPECT_EQ(gte_lighting_from_registers(control), l);
}

TEST(ShortVectors, WholeElementsOnly) {
  std::vector<std::uint8_t> bytes(20);
  // At stride 8 each 99 lies in the fourth, unread slot, and the final 7 and 8 form a partial
  // element that must not appear. At stride 6 the same 20 bytes hold three elements with two bytes
  // left over.
  const std::int16_t values[10] = {1, -2, 3, 99, -4, 5, -6, 99, 7, 8};
  for (int k = 0; k < 10; ++k) {
    bytes[2 * k] = static_cast<std::uint8_t>(values[k]);
    bytes[2 * k + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(values[k]) >> 8);
  }
  EXPECT_EQ(read_short_vectors(bytes, 8), (std::vector<ShortVector>{{1, -2, 3}, {-4, 5, -6}}));
  EXPECT_EQ(read_short_vectors(bytes, 6).size(), 3u);
  EXPECT_TRUE(read_short_vectors(bytes, 0).empty());
  EXPECT_TRUE(read_short_vectors(bytes, 4).empty());
  EXPECT_TRUE(read_short_vectors({}, 8).empty());
}

}  // namespace
}  // namespace tw::remaster::scene
