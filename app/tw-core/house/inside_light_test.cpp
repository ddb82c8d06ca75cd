/*
 * Checks the light of single corners against values worked out by hand, one table row for each
 * rule: window reach, fire reach, rounding, limits and units of 0. The corner stays at the origin
 * in the table, so a point's distance can be read off its coordinates; a second test moves the
 * corner.
 */
#include "tw-core/house/inside_light.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tw::core::house {
namespace {

using Rgb = std::array<std::uint32_t, 3>;

Rgb split(std::uint32_t c) { return {c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF}; }

TEST(InsideVertexLight, Corners) {
  const std::vector<LightPoint> near_window = {{500, 500}, {64, 0}, {-900, 3}};  // nearest 64 away
  const std::vector<LightPoint> far_window = {{0, 192}};
  const std::vector<LightPoint> mid_window = {{-128, 0}};
  const std::vector<LightPoint> on_fire = {{0, 0}};
  const std::vector<LightPoint> half_fire = {{96, 0}, {1000, 1000}};
  const std::vector<LightPoint> none;
  // The point lists are held by reference and reach the corner as spans, so the vectors above must
  // outlive the loop.
  struct Case {
    const char* name;
    std::array<std::uint8_t, 3> tint;
    float brightness;
    bool window_light;
    const std::vector<LightPoint>& windows;
    std::int32_t kw;
    const std::vector<LightPoint>& fires;
    std::int32_t kf;
    Rgb expected;
  };
  // With a unit of 1 a window's light runs from 1.15 at 64 to 0.8 at 192: 128 × 1.15 = 147.2 gives
  // 147 and 128 × 0.8 = 102.4 gives 102. At 128 away t is 0.5, so 0.975 × 128 = 124.8 gives 125.
  // On a fire the factors are 1.3, 1.12 and 0.9, giving 166, 143 and 115; at 96 of 192 they are
  // 1.15, 1.06 and 0.95. Window and fire multiply: 147.2 × 1.3 = 191.36.
  const std::vector<Case> cases = {
      {"plain daylight, window light off", {128, 128, 128}, 1.0f, false, near_window, 1, none, 1, {128, 128, 128}},
      {"within lo of a window", {128, 128, 128}, 1.0f, true, near_window, 1, none, 1, {147, 147, 147}},
      {"at hi from a window", {128, 128, 128}, 1.0f, true, far_window, 1, none, 1, {102, 102, 102}},
      {"a large window unit: 192 away is within lo", {128, 128, 128}, 1.0f, true, far_window, 0x10000, none, 1, {147, 147, 147}},
      {"halfway: 0.975", {128, 128, 128}, 1.0f, true, mid_window, 1, none, 1, {125, 125, 125}},
      {"window light on, no windows", {128, 128, 128}, 1.0f, true, none, 1, none, 1, {128, 128, 128}},
      {"on a fire point", {128, 128, 128}, 1.0f, false, none, 1, on_fire, 1, {166, 143, 115}},
      {"halfway to a fire's reach", {128, 128, 128}, 1.0f, false, none, 1, half_fire, 1, {147, 136, 122}},
      {"beyond a fire's reach", {128, 128, 128}, 1.0f, false, none, 1, far_window, 1, {128, 128, 128}},
      {"window and fire", {128, 128, 128}, 1.0f, true, near_window, 1, on_fire, 1, {191, 165, 132}},
      {"a full channel near a window holds at 255", {255, 10, 200}, 1.0f, true, near_window, 1, none, 1,
       {255, 12, 230}},
      {"halves round away from zero", {1, 3, 5}, 0.5f, false, none, 1, none, 1, {1, 2, 3}},
      {"tint and brightness", {140, 120, 96}, 0.5f, false, none, 1, none, 1, {70, 60, 48}},
      {"negative brightness holds at 0", {128, 128, 128}, -2.0f, true, near_window, 1, none, 1, {0, 0, 0}},
      {"window unit 0 off the point", {128, 128, 128}, 1.0f, true, near_window, 0, none, 1, {102, 102, 102}},
      {"window unit 0 on the point", {128, 128, 128}, 1.0f, true, on_fire, 0, none, 1, {147, 147, 147}},
      {"fire unit 0 off the point", {128, 128, 128}, 1.0f, false, none, 1, half_fire, 0, {128, 128, 128}},
  };
  for (const Case& c : cases) {
    CornerLight corner;
    corner.tint = c.tint;
    corner.brightness = c.brightness;
    corner.window_light = c.window_light;
    corner.windows = c.windows;
    corner.window_unit = c.kw;
    corner.fires = c.fires;
    corner.fire_unit = c.kf;
    EXPECT_EQ(split(inside_vertex_light(corner)), c.expected) << c.name;
  }
}

TEST(InsideVertexLight, PositionIsTheCornersOwn) {
  // The corner at (-300, 40) is 64 from the window at (-300, 104), and the
  // result packs red low, blue high.
  const std::vector<LightPoint> window = {{-300, 104}};
  CornerLight corner;
  corner.x = -300;
  corner.z = 40;
  corner.tint = {100, 112, 136};
  corner.window_light = true;
  corner.windows = window;
  corner.window_unit = 1;
  // At 64 away the factor is 1.15: 115, 128.8 and 156.4 before rounding. Measured from the origin
  // the window would be over 300 away and the factor 0.8.
  EXPECT_EQ(inside_vertex_light(corner), 115u | (129u << 8) | (156u << 16));
}

}  // namespace
}  // namespace tw::core::house
