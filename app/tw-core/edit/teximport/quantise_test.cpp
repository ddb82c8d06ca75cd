#include "tw-core/edit/teximport/quantise.hpp"

#include <gtest/gtest.h>

namespace tw::core::edit::teximport {
namespace {

std::vector<Rgb> repeat(std::initializer_list<std::pair<Rgb, int>> runs) {
  std::vector<Rgb> out;
  for (auto [c, n] : runs) out.insert(out.end(), static_cast<std::size_t>(n), c);
  return out;
}

// Published OKLab coordinates of the sRGB primaries and white.
TEST(Oklab, MatchesPublishedValues) {
  struct Case {
    Rgb in;
    Lab want;
  } cases[] = {
      {{255, 255, 255}, {1.0f, 0.0f, 0.0f}},
      {{0, 0, 0}, {0.0f, 0.0f, 0.0f}},
      {{255, 0, 0}, {0.62796f, 0.22486f, 0.12585f}},
      {{0, 255, 0}, {0.86644f, -0.23389f, 0.17950f}},
      {{0, 0, 255}, {0.45201f, -0.03246f, -0.31153f}},
  };
  for (const auto& c : cases) {
    const Lab got = oklab_from_srgb(c.in);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], c.want[i], 2e-4) << int(c.in[0]) << "," << int(c.in[1]) << "," << int(c.in[2]);
  }
}

TEST(Quantise, FewColoursComeBackSortedAndDistinct) {
  EXPECT_TRUE(quantise_colours({}, 4).empty());
  auto three = repeat({{{9, 1, 1}, 2}, {{1, 5, 5}, 1}, {{1, 5, 2}, 3}});
  EXPECT_EQ(quantise_colours(three, 15), (std::vector<Rgb>{{1, 5, 2}, {1, 5, 5}, {9, 1, 1}}));
  auto one = repeat({{{7, 8, 9}, 50}});
  EXPECT_EQ(quantise_colours(one, 1), (std::vector<Rgb>{{7, 8, 9}}));
  EXPECT_EQ(quantise_colours(one, 256), (std::vector<Rgb>{{7, 8, 9}}));
}

TEST(Quantise, MeanOfOneBoxRoundsDownThenKMeansRoundsToNearest) {
  auto list = repeat({{{10, 0, 0}, 2}, {{20, 0, 0}, 1}});
  EXPECT_EQ(quantise_colours(list, 1), (std::vector<Rgb>{{13, 0, 0}}));
  // 2×10 + 2×21 = 62 over 4 is 15.5: the mean rounds down to 15, k-means to 16.
  auto half = repeat({{{10, 0, 0}, 2}, {{21, 0, 0}, 2}});
  EXPECT_EQ(quantise_colours(half, 1), (std::vector<Rgb>{{16, 0, 0}}));
}

TEST(Quantise, SplitsOnTheWidestChannelAndTheLaterBoxOnTies) {
  // Colours differing only in blue: the cut falls on blue.
  auto blues = repeat({{{5, 5, 0}, 1}, {{5, 5, 10}, 1}, {{5, 5, 200}, 1}, {{5, 5, 210}, 1}});
  EXPECT_EQ(quantise_colours(blues, 2), (std::vector<Rgb>{{5, 5, 5}, {5, 5, 205}}));
  // A tie of ranges between red and blue goes to blue: the halves are split by
  // blue, so each centre keeps red spread across both ends.
  auto tie = repeat({{{0, 0, 100}, 1}, {{100, 0, 0}, 1}, {{0, 0, 0}, 1}, {{100, 0, 100}, 1}});
  auto got = quantise_colours(tie, 2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0][2], 0);
  EXPECT_EQ(got[1][2], 100);
  // Four equal clusters: after the first split both halves score alike and
  // the later one (the upper half) is split first, then the moved box.
  auto four = repeat({{{0, 0, 0}, 1}, {{0, 0, 2}, 1}, {{200, 0, 0}, 1}, {{200, 0, 2}, 1}});
  auto three = quantise_colours(four, 3);
  ASSERT_EQ(three.size(), 3u);
  EXPECT_EQ(three[0], (Rgb{0, 0, 1}));  // the lower half moved into the freed place, unsplit
}

}  // namespace
}  // namespace tw::core::edit::teximport
