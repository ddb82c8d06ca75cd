/*
 * Runs a table of material names through parse_material_name and compares the resulting fields
 * with the expected ones in one shared loop.
 */
#include <gtest/gtest.h>

#include "tw-core/edit/meshin/imported_mesh.hpp"

namespace tw::core::edit::meshin {
namespace {

TEST(MaterialName, ReadsTheTokens) {
  using C = std::optional<std::array<std::uint8_t, 3>>;
  // The near misses fix the limits of the rule: t10 is a digit short, c1234_t0ff has the pair in
  // the wrong order, and the last letter of k0000fg is neither a hex digit nor a "g" token. In
  // x.st the flag stands after the dot and does not count.
  struct Case {
    const char* name;
    bool textured, semi, vertex, smooth;
    C colour;
  } cases[] = {
      {"T010_C7FC0_ST.001", true, true, false, false, std::nullopt},
      {"body_k804020_g", false, false, true, false, C{{0x80, 0x40, 0x20}}},
      {"t10_c7fc0", false, false, false, false, std::nullopt},
      {"T0FF_C1234", true, false, false, false, std::nullopt},
      {"t0ff_c123", false, false, false, false, std::nullopt},
      {"c1234_t0ff", false, false, false, false, std::nullopt},
      {"x_k0000ff_k112233", false, false, false, false, C{{0, 0, 255}}},
      {"k0000fg", false, false, false, false, std::nullopt},
      {"st", false, true, false, false, std::nullopt},
      {"a__st", false, true, false, false, std::nullopt},
      {"ST.st", false, true, false, false, std::nullopt},
      {"x.st", false, false, false, false, std::nullopt},
      {"t123_c4567_sm_lit_mine", true, false, false, true, std::nullopt},
      {"", false, false, false, false, std::nullopt},
  };
  for (const auto& c : cases) {
    auto m = parse_material_name(c.name);
    // The name keeps its capitals and suffix, although matching uses a shortened lower-case copy.
    EXPECT_EQ(m.name, c.name);
    EXPECT_EQ(m.textured, c.textured) << c.name;
    EXPECT_EQ(m.semi_transparent, c.semi) << c.name;
    EXPECT_EQ(m.vertex_colours, c.vertex) << c.name;
    EXPECT_EQ(m.smooth, c.smooth) << c.name;
    // Comparing optionals keeps "no colour" apart from black.
    EXPECT_EQ(m.colour, c.colour) << c.name;
  }
}

}  // namespace
}  // namespace tw::core::edit::meshin
