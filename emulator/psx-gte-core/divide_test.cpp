/*
 * Checks the reciprocal table and the perspective divide from three sides. Literal values fix the
 * exact rounding, boundary pairs fix where overflow begins, and a sweep over every non-zero depth
 * bounds the error where no literal is listed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numeric>
#include <utility>

#include "psx-gte-core/divide.hpp"

namespace corvane {
namespace {

TEST(GteUnrTable, MatchesItsFormula) {
    ASSERT_EQ(kGteUnrTable.size(), 257u);
    // Index 0 gives (1024 + 1) / 2 - 257 = 255. Index 256 gives (512 + 1) / 2 - 257 = -1, which
    // the table holds at 0.
    const std::pair<std::size_t, std::uint8_t> spots[] = {
        {0, 255}, {1, 253}, {2, 251}, {3, 249}, {64, 153}, {100, 111}, {128, 84},
        {192, 36}, {200, 30}, {250, 2},  {251, 2},  {252, 1},  {255, 0},  {256, 0},
    };
    for (const auto& [index, value] : spots) EXPECT_EQ(kGteUnrTable[index], value) << index;
    // The sum pins every entry at once.
    EXPECT_EQ(std::accumulate(kGteUnrTable.begin(), kGteUnrTable.end(), 0), 25186);
}

TEST(GteDivide, QuotientsRoundAsTheHardwareDoes) {
    struct Case {
        std::uint16_t h;
        std::uint16_t sz3;
        std::uint32_t quotient;
    };
    const Case cases[] = {
        {1000, 1000, 0x10000},     {0x100, 0x200, 0x8000},  {300, 1000, 19661},
        {0x8000, 0x4001, 131064},  {1, 1, 0x10000},         {0xFFFF, 0x8000, 131070},
        {0x1FF, 0x100, 130816},    {0, 1, 0},               {0x8000, 0x6000, 87381},
        {320, 1280, 16384},        {320, 757, 27704},       {320, 3652, 5742},
        {0xFFFF, 0xFFFF, 0xFFFF},  {1, 0xFFFF, 1},          {0x7FFF, 0x4000, 131068},
        {0xFFFF, 0x8001, 131066},
        // Rounding can reach 0x20000 below the overflow bound: held, not flagged.
        {65087, 32544, kGteMaxQuotient},
    };
    for (const Case& c : cases) {
        const GteDivide d = gte_divide(c.h, c.sz3);
        EXPECT_FALSE(d.overflow) << c.h << " / " << c.sz3;
        EXPECT_EQ(d.quotient, c.quotient) << c.h << " / " << c.sz3;
    }
}

TEST(GteDivide, OverflowsFromTwiceTheDepth) {
    // 0xFFFE / 0x7FFF is exactly twice the depth, so equality already overflows. A zero depth
    // overflows even when H is zero.
    const std::pair<std::uint16_t, std::uint16_t> cases[] = {
        {0x200, 0x100}, {0xFFFE, 0x7FFF}, {5, 0}, {0, 0}, {0xFFFF, 0x7FFF}, {2, 1},
    };
    for (const auto& [h, sz3] : cases) {
        const GteDivide d = gte_divide(h, sz3);
        EXPECT_TRUE(d.overflow) << h << " / " << sz3;
        EXPECT_EQ(d.quotient, kGteMaxQuotient);
    }
}

// The seeds and refinement keep every quotient within 3 of the exact one.
TEST(GteDivide, StaysCloseToTheExactQuotient) {
    for (std::uint32_t sz3 = 1; sz3 <= 0xFFFF; ++sz3) {
        // The last value is the largest H that does not overflow for this depth.
        for (std::uint32_t h : {1u, 0x155u, 0x1000u, 0xFFFFu, 2 * sz3 - 1}) {
            // Above depth 0x8000 that largest H no longer fits 16 bits, and the cast below would
            // truncate it.
            if (h >= 2 * sz3 || h > 0xFFFF) continue;
            const GteDivide d = gte_divide(static_cast<std::uint16_t>(h), static_cast<std::uint16_t>(sz3));
            const double exact = static_cast<double>(h) * 65536.0 / sz3;
            ASSERT_LT(std::abs(d.quotient - exact), 3.0) << h << " / " << sz3;
        }
    }
}

}  // namespace
}  // namespace corvane
