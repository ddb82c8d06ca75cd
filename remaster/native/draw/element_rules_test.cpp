/*
 * Checks the element rules against worked results and the list checks against passing and failing
 * input. Most cases compare for exact equality, using numbers whose results are exact in binary.
 * Rounding is instead compared with a std::round reference over fixed edge values and a seeded
 * random sample. The guest-memory rule runs with two small contexts, one for each way the template
 * finds its hooks. The list checks come last, with expectations that differ between debug and
 * release builds.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "native/draw/element_rules.hpp"
#include "native/draw/list_checks.hpp"

namespace tw::remaster::draw {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(DrawElementRules, TintColourRoundsHalfAwayAndHolds) {
    struct Case {
        std::uint8_t byte;
        float tint;
        std::uint8_t want;
    };
    // 200 x 1.5 = 300 is held to 255, and 10 x -1 is held to 0. The exact halves show the
    // direction of rounding: 0.5 gives 1, 1.5 gives 2 and 252.5 gives 253, where rounding half to
    // even would give 0 for the first and 252 for the last.
    const Case cases[] = {
        {200, 1.5f, 255}, {200, 0.5f, 100}, {1, 0.5f, 1}, {3, 0.5f, 2},  {255, 1.0f, 255},
        {10, -1.0f, 0},   {10, kNaN, 0},    {0, 9.0f, 0}, {101, 2.5f, 253},
    };
    for (const Case& c : cases) {
        // The case sits in each channel in turn; the others stay at byte 10 x 1.0.
        for (std::size_t ch = 0; ch < 3; ++ch) {
            Rgb8 colour{10, 10, 10};
            Float3 tint{1.0f, 1.0f, 1.0f};
            colour[ch] = c.byte;
            tint[ch] = c.tint;
            Rgb8 want{10, 10, 10};
            want[ch] = c.want;
            EXPECT_EQ(tint_colour(colour, tint), pack_rgb(want)) << int(c.byte) << " x " << c.tint << " in " << ch;
        }
    }
    // The first channel lands in the lowest byte, so the hexadecimal reads in reverse channel
    // order.
    EXPECT_EQ(pack_rgb({0x11, 0x22, 0x33}), 0x332211u);
}

TEST(DrawElementRules, RoundingThroughTheTruncationIsStdRound) {
    // The library rounding the fast form replaces.
    const auto reference = [](auto value, std::int64_t lo, std::int64_t hi) -> std::int64_t {
        using F = decltype(value);
        // A NaN has to leave here: it fails both comparisons below and would reach the integer
        // cast, which is undefined for it.
        if (std::isnan(value)) return 0;
        const F r = std::round(value);
        // Both bounds are compared as F before the cast. INT64_MAX becomes 2^63 in either type, so
        // a result too large for the cast returns `hi` first.
        if (r <= static_cast<F>(lo)) return lo;
        if (r >= static_cast<F>(hi)) return hi;
        return static_cast<std::int64_t>(r);
    };
    // 0.49999999999999994 is the largest double below 0.5; adding 0.5 and truncating would wrongly
    // give 1. 2251799813685247.5 lies just inside the 2^51 limit of the truncating branch, and
    // -2251799813685248.5 just outside it.
    std::vector<double> doubles{0.0, -0.0, 0.5, -0.5, 0.49999999999999994, -0.49999999999999994, 1.5, -2.5,
                                4503599627370495.5, 2251799813685247.5, -2251799813685248.5, 1e300, -1e300,
                                std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN(), 32767.5, -32768.5, 32767.499999999996};
    // The same edges for float: 4194303.5 is the last half inside 2^22, while 8388607.5 already
    // goes through std::round.
    std::vector<float> floats{0.0f, -0.0f, 0.5f, -0.5f, 0.49999997f, -0.49999997f, 4194303.5f, -4194303.5f,
                              8388607.5f, 16777216.0f, 1e30f, -1e30f, 255.5f, 254.5f, 255.49998f,
                              std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    // A fixed seed gives the same sample on each run, so a failure can be repeated.
    std::mt19937_64 engine(58);
    for (int k = 0; k < 200000; ++k) {
        const std::uint64_t bits = engine();
        // Every exponent from tiny to past the truncated range, both signs.
        const int exponent = static_cast<int>(bits % 70) - 10;
        // The upper 53 bits over 2^53 give a fraction from 0 up to 1. Bit 10, used for the sign
        // below, is not among them.
        const double mantissa = static_cast<double>(bits >> 11) / 9007199254740992.0;
        const double value = std::ldexp(1.0 + mantissa, exponent) * ((bits & 1024) ? -1 : 1);
        doubles.push_back(value);
        // The neighbour, toward zero, of a tie: 2.3 gives 2.5, then the double just below it,
        // which must round to 2 and not 3. The next line adds an exact tie, here 1.5.
        doubles.push_back(std::nextafter(std::round(value) + 0.5, 0.0));
        doubles.push_back(std::round(value) - 0.5);
        floats.push_back(static_cast<float>(value));
        // Raw bits reach floats the scaled values miss, such as NaNs, infinities and subnormals.
        floats.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(bits >> 32)));
        floats.push_back(static_cast<float>(std::round(value)) + 0.5f);
    }
    const std::array<std::pair<std::int64_t, std::int64_t>, 4> holds{
        {{-32768, 32767}, {0, 255}, {INT32_MIN, INT32_MAX}, {INT64_MIN, INT64_MAX}}};
    for (const auto& [lo, hi] : holds) {
        for (const double v : doubles) ASSERT_EQ(round_half_away_held(v, lo, hi), reference(v, lo, hi)) << v;
        for (const float v : floats) ASSERT_EQ(round_held(v, lo, hi), reference(v, lo, hi)) << v;
    }
}

TEST(DrawElementRules, RippleTexelMapsMinusOneToOne) {
    struct Case {
        double v;
        std::uint8_t want;
    };
    // 0 maps to 127.5 and rounds up to 128, and 0.5 maps to 191.25 and gives 191. 2 and -3 leave
    // 0..1 before scaling and are clamped to its ends.
    const Case cases[] = {{-1.0, 0}, {0.0, 128}, {1.0, 255}, {2.0, 255}, {-3.0, 0},
                          {0.5, 191}, {std::nan(""), 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(ripple_texel({c.v, 0.0, 0.0, 0.0}), pack_rgb({c.want, 128, 128})) << c.v;
        EXPECT_EQ(ripple_texel({0.0, 0.0, c.v, 0.0}), pack_rgb({128, 128, c.want})) << c.v;
    }
    // The fourth component is never packed.
    EXPECT_EQ(ripple_texel({0.0, 0.0, 0.0, 1.0}), pack_rgb({128, 128, 128}));
}

TEST(DrawElementRules, RotateShortVectorShiftsTheExactSum) {
    // 4096 is 1.0 in 4.12, so this matrix must return its input unchanged, the 16-bit extremes
    // included.
    const ShortMatrix identity{4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
    EXPECT_EQ(rotate_short_vector(identity, {123, -456, 32767}), (ShortVector{123, -456, 32767}));
    EXPECT_EQ(rotate_short_vector(identity, {-32768, 0, 1}), (ShortVector{-32768, 0, 1}));

    const ShortMatrix doubled{8192, 0, 0, 0, 8192, 0, 0, 0, 8192};
    // Twice 20000 is 40000, past the 16-bit range, so it is held at 32767 instead of wrapping to a
    // negative value.
    EXPECT_EQ(rotate_short_vector(doubled, {20000, -20000, 5}), (ShortVector{32767, -32768, 10}));

    // A sum of -1 shifts to -1, not 0; +1 shifts to 0.
    const ShortMatrix tiny{1, 0, 0, 0, 1, 0, 0, 0, 1};
    // -4097 / 4096 is just below -1, and the arithmetic shift rounds down to -2.
    EXPECT_EQ(rotate_short_vector(tiny, {-1, 1, -4097}), (ShortVector{-1, 0, -2}));

    // Rows are rows: row k dots the vector.
    const ShortMatrix rows{0, 4096, 0, 0, 0, 4096, 4096, 0, 0};
    // Reading the matrix by columns would give 3, 1, 2 instead.
    EXPECT_EQ(rotate_short_vector(rows, {1, 2, 3}), (ShortVector{2, 3, 1}));
}

TEST(DrawElementRules, IndexTriplesReadLittleEndianSixteenBitValues) {
    std::vector<std::uint8_t> bytes(64);
    // Each byte holds its own index, so the expected words spell out which bytes were read.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
    // p 4 with offsets 0, 2, 10: 0x0504, 0x0706, 0x0F0E.
    EXPECT_EQ(triangle_indices_at(bytes, 4, {0, 2, 10}), 0x0F0E'0706'0504ull);
    // Record 2 starts at byte 32; indices 0, 3, 7 read 32, 38, 46.
    EXPECT_EQ(record_indices(bytes, 2, {0, 3, 7}), 0x2F2E'2726'2120ull);
    const std::uint16_t values[] = {10, 20, 30, 0xFFFF};
    // The first index fills the lowest 16 bits: values[3] = 0xFFFF, then 10 (0x000A), then 30
    // (0x001E).
    EXPECT_EQ(short_triple(values, {3, 0, 2}), 0x001E'000A'FFFFull);
}

// Offers both hooks as members, which selects the member branches of guest_short_triple. `asked`
// starts at a value the test never passes, so it proves the argument number arrived.
struct MemberContext {
    std::uint32_t argument_value = 0;
    std::vector<std::uint8_t> memory;
    std::uint8_t asked = 0xFF;
    std::uint32_t hook_argument(std::uint8_t n) {
        asked = n;
        return argument_value;
    }
    std::vector<std::uint8_t> hook_read_bytes(std::uint32_t address, std::size_t length) {
        std::vector<std::uint8_t> out(length);
        for (std::size_t i = 0; i < length; ++i) {
            // Only the low 16 bits of the address index `memory`, so 0x80000010 reads from 0x10.
            // Bytes past the end come back as zero and the length stays as requested.
            const std::size_t at = (address & 0xFFFF) + i;
            out[i] = at < memory.size() ? memory[at] : 0;
        }
        return out;
    }
};

// Has no hook members, so the template falls back to the free functions below. They must stay in
// this type's namespace, where argument-dependent lookup finds them.
struct FreeContext {
    std::vector<std::uint8_t> six;
};
std::uint32_t hook_argument(const FreeContext&, std::uint8_t n) { return n; }
std::vector<std::uint8_t> hook_read_bytes(const FreeContext& c, std::uint32_t, std::size_t) { return c.six; }

TEST(DrawElementRules, GuestShortTripleReadsSixBytesAtTheArgument) {
    MemberContext member;
    member.argument_value = 0x80000010;
    member.memory.assign(32, 0);
    const std::uint8_t six[] = {0x34, 0x12, 0xFF, 0xFF, 0x00, 0x80};
    std::copy(std::begin(six), std::end(six), member.memory.begin() + 0x10);
    EXPECT_EQ(guest_short_triple(member, 3), 0x8000'FFFF'1234ull);
    EXPECT_EQ(member.asked, 3);

    // Whatever the read returns: unreadable bytes came back as zero.
    FreeContext free{{1, 0, 2, 0, 0, 0}};
    EXPECT_EQ(guest_short_triple(free, 1), 0x0000'0002'0001ull);
}

TEST(DrawElementRules, LightColourColumnIsColumnIScaled) {
    // Rows are red, green, blue; column i is light i's colour.
    const ShortMatrix lr{4096, 2048, -4096, 1024, 0, 512, 1, 3, 8192};
    struct Case {
        std::size_t light;
        Float3 want;
    };
    // Light 0 takes 4096, 1024 and 1, the first entry of each row. Dividing by 4096 is exact in
    // float, so plain equality holds.
    const Case cases[] = {{0, {1.0f, 0.25f, 1.0f / 4096.0f}},
                          {1, {0.5f, 0.0f, 3.0f / 4096.0f}},
                          {2, {-1.0f, 0.125f, 2.0f}}};
    for (const Case& c : cases) EXPECT_EQ(light_colour_column(lr, c.light), c.want) << c.light;
}

TEST(DrawElementRules, MatrixRules) {
    const Matrix3x3d inverse{{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}};
    // The rows dot (10, 20, 30) to 10, 30 and -20, and each is then negated.
    EXPECT_EQ(camera_translation_inverse(inverse, {10, 20, 30}), (Double3{-10, -30, 20}));

    const Matrix4x3d prev{{{0, 0, 0}, {1, 1, 1}, {2, 4, 8}, {-1, -2, -3}}};
    const Matrix4x3d cur{{{4, 8, -4}, {1, 1, 1}, {4, 0, 8}, {1, 2, 3}}};
    EXPECT_EQ(blend_matrix_rows(prev, cur, 0.0), prev);
    EXPECT_EQ(blend_matrix_rows(prev, cur, 1.0), cur);
    // A quarter of the way: in the third row 2 + (4 - 2) x 0.25 = 2.5 and 4 + (0 - 4) x 0.25 = 3.
    EXPECT_EQ(blend_matrix_rows(prev, cur, 0.25), (Matrix4x3d{{{1, 2, -1}, {1, 1, 1}, {2.5, 3, 8}, {-0.5, -1, -1.5}}}));

    std::array<std::array<float, 4>, 4> m{};
    std::array<std::array<std::uint32_t, 4>, 4> w{};
    for (std::size_t r = 0; r < 4; ++r) {
        for (std::size_t c = 0; c < 4; ++c) {
            m[r][c] = static_cast<float>(r * 4 + c);
            w[r][c] = static_cast<std::uint32_t>(r * 4 + c);
        }
    }
    const auto t = transpose4(m);
    const auto tw = transpose4(w);
    for (std::size_t r = 0; r < 4; ++r) {
        for (std::size_t c = 0; c < 4; ++c) {
            EXPECT_EQ(t[r][c], m[c][r]);
            EXPECT_EQ(tw[r][c], w[c][r]);
        }
    }

    Matrix4x4d d{};
    for (std::size_t r = 0; r < 4; ++r) {
        // Multiples of 0.1 are mostly inexact, so the expected value must be narrowed to float as
        // well.
        for (std::size_t c = 0; c < 4; ++c) d[r][c] = 0.1 * static_cast<double>(r * 4 + c);
    }
    const Matrix4x4f cols = matrix_columns_single(d);
    for (std::size_t r = 0; r < 4; ++r) {
        for (std::size_t c = 0; c < 4; ++c) EXPECT_EQ(cols[c][r], static_cast<float>(d[r][c]));
    }
}

TEST(DrawElementRules, GridAverageOfATwoByTwoBlock) {
    // A 3-wide grid; the block at row 0, column 1 holds 1, 2 (row 0) and 3, 4 (row 1).
    std::vector<GridCell> grid(6, GridCell{100, 100, 100, 100});
    // With three cells to a row, the block is cells 1, 2, 4 and 5. A wrong stride would pull in a
    // cell of 100s and show in the average.
    grid[1] = {1, 10, -1, 0};
    grid[2] = {2, 20, -2, 0};
    grid[4] = {3, 30, -3, 0};
    grid[5] = {4, 40, -4, 1};
    EXPECT_EQ(grid_average(grid, 3, 0, 1), (Double4{2.5, 25, -2.5, 0.25}));
}

TEST(DrawElementRules, OnlyTheGivenElementsAreFilled) {
    // Channel 1 is not listed and stays 0; listing channel 0 twice just computes it again.
    EXPECT_EQ(tint_colour({200, 200, 200}, {1, 1, 1}, {0, 0, 2}), pack_rgb({200, 0, 200}));
    const ShortMatrix identity{4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
    EXPECT_EQ(rotate_short_vector(identity, {1, 2, 3}, {1, 1, 1}), (ShortVector{0, 2, 0}));
    std::vector<GridCell> grid(4, GridCell{1, 2, 3, 4});
    EXPECT_EQ(grid_average(grid, 2, 0, 0, {3, 3, 3, 3}), (Double4{0, 0, 0, 4}));
}

// A failed check stops a debug build and answers false in a release build,
// so the caller skips the group instead of reading past its arrays.
TEST(DrawListChecksDeathTest, FailedChecksAssertInDebugAndSkipInRelease) {
    // An empty group may start anywhere up to and including the end of the mesh.
    EXPECT_TRUE(check_corner_range(0, 6, 6));
    EXPECT_TRUE(check_corner_range(6, 0, 6));
    EXPECT_TRUE(check_corner_range(3, 3, 6));
    // The quoted text must match part of the message list_check prints before aborting, so the two
    // change together. In release the statement simply runs and expects false.
    EXPECT_DEBUG_DEATH(EXPECT_FALSE(check_corner_range(4, 3, 6)), "corner range");
    EXPECT_DEBUG_DEATH(EXPECT_FALSE(check_corner_range(7, 0, 6)), "corner range");
    // 1 + (2^64 - 1) would wrap to 0 and look valid if the check added the two.
    EXPECT_DEBUG_DEATH(EXPECT_FALSE(check_corner_range(1, ~std::uint64_t{0}, 6)), "corner range");

    EXPECT_TRUE(check_entry_count(12, 12));
    EXPECT_DEBUG_DEATH(EXPECT_FALSE(check_entry_count(11, 12)), "one entry per corner");
    EXPECT_DEBUG_DEATH(EXPECT_FALSE(check_entry_count(13, 12)), "one entry per corner");

    const std::size_t good[] = {0, 1, 2};
    const std::size_t bad[] = {0, 3, 2};
    EXPECT_TRUE(check_element_indices(good, 3));
    EXPECT_TRUE(check_element_indices({}, 0));
    EXPECT_DEBUG_DEATH(EXPECT_FALSE(check_element_indices(bad, 3)), "element indices");

    const std::size_t offsets[] = {0, 2, 10};
    // 4 + 10 + 2 = 16 ends exactly at the buffer's end; position 5 needs 17 bytes.
    EXPECT_TRUE(check_buffer_reads(4, offsets, 2, 16));
    EXPECT_DEBUG_DEATH(EXPECT_FALSE(check_buffer_reads(5, offsets, 2, 16)), "buffer reads");
    EXPECT_DEBUG_DEATH(EXPECT_FALSE(check_buffer_reads(~std::size_t{0}, offsets, 2, 16)), "buffer reads");
}

}  // namespace
}  // namespace tw::remaster::draw
