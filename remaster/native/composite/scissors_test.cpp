/*
 * Checks the scissor rectangles against hand-computed numbers for one scaled display with margins,
 * and for an unscaled one without. The cases cover both outcomes of an empty area, which is none
 * for a layer draw and a single row for the replaced rows, and the cap on the blend kind's
 * pipeline index.
 */
#include "native/composite/scissors.hpp"

#include <gtest/gtest.h>

namespace tw::remaster::composite {
namespace {

// A 320 x 224 display at VRAM (0, 16), scale 2, margin 53: targets 852 x 448.
constexpr DisplayPlace kPlace{0, 16, 320, 2, 53};
// Both margins of 53 make the 106, added before the scale is applied.
constexpr TargetSize kTarget{2 * (320 + 106), 448};

// The display begins at column 2 x 53 = 106 and the right margin at 2 x (53 + 320) = 746. For the
// area left of the margin, x2 = -60 gives -60 + 53 + 1 = -6, which is floored to 0 and leaves no
// columns.
TEST(CompositeScissors, LayerDrawsByAreaAndSide) {
    struct Case {
        const char* name;
        AreaRect area;
        LayerSide side;
        bool unclipped;
        std::optional<Scissor> want;
    } cases[] = {
        {"the whole display area", {0, 16, 319, 239}, LayerSide::Display, false, Scissor{106, 0, 640, 448}},
        {"unclipped spans the width", {0, 16, 319, 239}, LayerSide::Display, true, Scissor{0, 0, 852, 448}},
        {"left margin copy", {0, 16, 319, 239}, LayerSide::LeftMargin, false, Scissor{0, 0, 106, 448}},
        {"right margin copy", {0, 16, 319, 239}, LayerSide::RightMargin, false, Scissor{746, 0, 106, 448}},
        {"a strip of rows", {10, 26, 19, 35}, LayerSide::Display, false, Scissor{126, 20, 20, 20}},
        {"rows past the bottom are capped", {0, 200, 319, 511}, LayerSide::Display, false,
         Scissor{106, 368, 640, 80}},
        {"an area above the display's top draws nothing", {0, 0, 319, 15}, LayerSide::Display, false, std::nullopt},
        {"an area below the target draws nothing", {0, 300, 319, 400}, LayerSide::Display, false, std::nullopt},
        {"columns left of the margin draw nothing", {-200, 16, -60, 239}, LayerSide::Display, false, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(layer_draw_scissor(c.area, c.side, c.unclipped, kPlace, kTarget), c.want)
        << c.name;
    // No margin: the margin copies are empty.
    const DisplayPlace no_margin{0, 16, 320, 1, 0};
    EXPECT_EQ(layer_draw_scissor({0, 16, 319, 239}, LayerSide::LeftMargin, false, no_margin, {320, 224}),
              std::nullopt);
    // With no margin the right copy would start at column 320, already the target's width.
    EXPECT_EQ(layer_draw_scissor({0, 16, 319, 239}, LayerSide::RightMargin, false, no_margin, {320, 224}),
              std::nullopt);
}

// Rows 16 to 119 are 104 display rows, hence 208 at scale 2. The second area starts at 2 x (100 -
// 16) = 168 and is cut at 448, leaving 280.
TEST(CompositeScissors, ReplacedRowsAtLeastOneRow) {
    EXPECT_EQ(replaced_rows({0, 16, 319, 119}, kPlace, kTarget), (Scissor{0, 0, 852, 208}));
    EXPECT_EQ(replaced_rows({0, 100, 319, 500}, kPlace, kTarget), (Scissor{0, 168, 852, 280}));
    EXPECT_EQ(replaced_rows({0, 0, 319, 5}, kPlace, kTarget), (Scissor{0, 0, 852, 1}));       // above the top
    EXPECT_EQ(replaced_rows({0, 400, 319, 500}, kPlace, kTarget), (Scissor{0, 447, 852, 1}));  // below the end
}

// Kind 4 is the first to take the capped branch; 3 is the last passed through.
TEST(CompositeScissors, BlendKindsPastFourDrawAsAddQuarter) {
    struct Case {
        std::uint32_t kind, want;
    } cases[] = {{0, 0}, {1, 1}, {3, 3}, {4, 4}, {7, 4}, {255, 4}};
    for (const Case& c : cases) EXPECT_EQ(layer_pipeline_index(c.kind), c.want) << c.kind;
}

}  // namespace
}  // namespace tw::remaster::composite
