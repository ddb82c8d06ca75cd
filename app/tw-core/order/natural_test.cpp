#include "tw-core/order/natural.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace tw::core::order {
namespace {

TEST(NaturalSortKey, PadsAsciiDigitRunsToTwelve) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a7", "a000000000007"},
      {"0042", "000000000042"},  // its own zeros kept within the twelve
      {"part1.10", "part000000000001.000000000010"},
      {"1234567890123x", "1234567890123x"},  // 13 digits stay unpadded
      {"v123456789012", "v123456789012"},    // exactly 12: nothing to add
      {"", ""},
      {"no digits", "no digits"},
      {"\xD9\xA3", "\xD9\xA3"},  // an Arabic-Indic three is an ordinary character
      {"\xC3\xA9" "5", "\xC3\xA9" "000000000005"},
  };
  for (const auto& [text, key] : cases) EXPECT_EQ(natural_sort_key(text), key) << text;
}

TEST(NaturalSortKey, Order) {
  const std::pair<std::string_view, std::string_view> before[] = {
      {"file9", "file10"}, {"B", "a"}, {"a", "a0"}, {"Z9", "a1"}, {"x", "\xC3\xA9"},  // bytes, not signed chars
      {"", "a"}, {"1000000000000", "999999999999"},  // a long run is compared digit by digit
      {"frame2", "frame10"}, {"frame9", "frame10"}, {"Frame1", "frame1"},  // no case folding
      {"abc", "abd"}, {"abc", "abcd"},
  };
  for (const auto& [a, b] : before) {
    EXPECT_TRUE(natural_less(a, b)) << a << " < " << b;
    EXPECT_FALSE(natural_less(b, a)) << b << " < " << a;
  }
  // Equal keys are neither less, so a stable sort keeps their order.
  EXPECT_FALSE(natural_less("a01", "a1"));
  EXPECT_FALSE(natural_less("a1", "a01"));
  EXPECT_FALSE(natural_less("frame02", "frame2"));
  EXPECT_FALSE(natural_less("frame2", "frame02"));
  std::vector<std::string> paths = {"p10.png", "p01.png", "p9.png", "p1.png"};
  std::stable_sort(paths.begin(), paths.end(), natural_less);
  EXPECT_EQ(paths, (std::vector<std::string>{"p01.png", "p1.png", "p9.png", "p10.png"}));
}

TEST(FileNameSortParts, SplitsTheFileNameOnly) {
  const std::pair<std::filesystem::path, SortParts> cases[] = {
      {"frames/Frame12.PNG", {{"frame", 12}, {".png", 0}}},
      {"clip", {{"clip", 0}}},
      {"clip1", {{"clip", 1}}},
      {"12", {{"", 12}}},
      {"a1b22", {{"a", 1}, {"b", 22}}},
      {"/movies/", {{"movies", 0}}},  // a trailing separator still names the folder
      {"/", {{"", 0}}},
      {"..", {{"", 0}}},
      {"", {{"", 0}}},
      {"n99999999999999999999999", {{"n", UINT64_MAX}}},
      {"bad\xFF", {{"bad\xEF\xBF\xBD", 0}}},
  };
  for (const auto& [path, parts] : cases) EXPECT_EQ(file_name_sort_parts(path), parts) << path;
}

TEST(FileNameOrder, Cases) {
  struct Case {
    std::filesystem::path a, b;
    int order;  // -1: a first, 0: equal, 1: b first
  };
  const Case cases[] = {
      {"frame2.png", "frame10.png", -1},
      {"Frame1.png", "frame1.png", 0},
      {"clip", "clip1", -1},
      {"a1", "a1b", -1},
      {"x/one/f3.png", "y/two/f3.png", 0},
      {"f99999999999999999999", "f88888888888888888888", 0},  // both saturate
      {"b1", "a2", 1},
      {"f01", "f1", 0},
      {"frame9", "frame10", -1},
      {"frame010", "frame10", 0},
      {"frame10", "frame10b", -1},
      {"clip0", "clip", 0},  // a final 0 is the same as no final number
      {"FRAME3", "frame3", 0},
      {"\xC3\x89" "1", "\xC3\xA9" "1", -1},  // only ASCII letters are folded: É before é by their bytes
      {"\xC3\xA9" "1", "f1", 1},
      {"9.png", "10.png", -1},
      {"x1.png", "x.png", -1},  // the first parts' texts decide: "x" before "x.png"
      {"", "a", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(natural_frame_order(c.a, c.b), c.order < 0) << c.a << " vs " << c.b;
    EXPECT_EQ(natural_frame_order(c.b, c.a), c.order > 0) << c.b << " vs " << c.a;
  }
  // Equal keys keep the order they were gathered in.
  std::vector<std::filesystem::path> gathered = {"frame10.png", "frame9.png", "frame010.png", "Frame9.png"};
  std::ranges::stable_sort(gathered, natural_frame_order);
  EXPECT_EQ(gathered, (std::vector<std::filesystem::path>{"frame9.png", "Frame9.png", "frame10.png", "frame010.png"}));
}

}  // namespace
}  // namespace tw::core::order
