#include "tw-core/house/roof.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tw::core::house {
namespace {

Wing roof_wing(std::uint8_t x, std::uint8_t z, std::uint8_t length, Axis along,
          std::optional<std::uint8_t> storeys = std::nullopt) {
  return Wing{{x, z}, length, along, storeys};
}

HouseDesign roof_design(std::vector<Wing> wings, std::optional<RoofShape> roof = RoofShape::Gable,
                   std::string style = "log-village", std::uint8_t storeys = 1) {
  HouseDesign d;
  d.name = "Roof";
  d.style = std::move(style);
  d.roof = roof;
  d.storeys = storeys;
  d.wings = std::move(wings);
  return d;
}

RoofPlan plan_of(const HouseDesign& d) {
  auto plan = plan_roof(d, map_wing_modules(d));
  EXPECT_TRUE(plan.has_value()) << (plan ? "" : plan.error().message);
  return plan.value_or(RoofPlan{});
}

using Corners = std::vector<std::uint8_t>;
using Heights = std::array<std::int32_t, 4>;

// Wing 0 along x at z 0: low side south at z 0, high side north at z 256,
// start end west at x 0.
constexpr RoofPlane kSouth{0, 0, 1, Side::South, 1};
constexpr RoofPlane kNorth{0, 256, -1, Side::North, 1};
constexpr RoofPlane kWest{0, 0, 1, Side::West, 0};

TEST(RoofPlanes, PlaneOrderAndHipEnds) {
  // A T: B's south end joins A, so B gets no start end plane.
  const HouseDesign d = roof_design({roof_wing(0, 0, 4, Axis::X), roof_wing(1, 2, 3, Axis::Z)});
  const ModuleMap map = map_wing_modules(d);
  EXPECT_EQ(wing_roof_planes(d, map, 0, RoofShape::Gable), (std::vector<RoofPlane>{kSouth, kNorth}));
  EXPECT_EQ(wing_roof_planes(d, map, 0, RoofShape::Hip),
            (std::vector<RoofPlane>{kSouth, kNorth, kWest, {0, 512, -1, Side::East, 0}}));
  EXPECT_EQ(wing_roof_planes(d, map, 1, RoofShape::Hip),
            (std::vector<RoofPlane>{{1, 128, 1, Side::West, 0}, {1, 384, -1, Side::East, 0},
                                    {1, 640, -1, Side::North, 1}}));
  EXPECT_TRUE(wing_roof_planes(d, map, 2, RoofShape::Hip).empty());
}

TEST(RoofPlanes, HeightTruncatesTowardsZero) {
  // 64 units in at pitch 96 is 48; 1 unit is 0.75, truncated to 0 on both
  // sides of the eave line.
  EXPECT_EQ(roof_plane_height(kSouth, 96, 0, 64), 48);
  EXPECT_EQ(roof_plane_height(kSouth, 96, 0, 1), 0);
  EXPECT_EQ(roof_plane_height(kSouth, 96, 0, -1), 0);
  EXPECT_EQ(roof_plane_height(kSouth, 96, 0, -3), -2);
  EXPECT_EQ(roof_plane_height(kNorth, 64, 999, 0), 128);
}

TEST(RoofPlan, StraightGable) {
  const RoofPlan plan = plan_of(roof_design({roof_wing(0, 0, 3, Axis::X)}));
  ASSERT_EQ(plan.size(), 6u);
  for (const auto& [m, roof] : plan) {
    EXPECT_EQ(roof.eave, 160);
    if (m.z == 0) {
      EXPECT_EQ(roof.heights, (Heights{0, 0, 64, 64}));
      EXPECT_EQ(roof.faces, (std::vector<RoofFace>{{kSouth, {0, 1, 2, 3}}}));
    } else {
      EXPECT_EQ(roof.heights, (Heights{64, 64, 0, 0}));
      EXPECT_EQ(roof.faces, (std::vector<RoofFace>{{kNorth, {0, 1, 2, 3}}}));
    }
  }
}

TEST(RoofPlan, HipCorner) {
  const RoofPlan plan = plan_of(roof_design({roof_wing(0, 0, 3, Axis::X)}, RoofShape::Hip));
  const ModuleRoof& corner = plan.at({0, 0});
  EXPECT_EQ(corner.heights, (Heights{0, 0, 0, 64}));
  EXPECT_EQ(corner.faces, (std::vector<RoofFace>{{kSouth, {0, 1, 3}}, {kWest, {0, 3, 2}}}));
  const ModuleRoof& middle = plan.at({1, 0});
  EXPECT_EQ(middle.heights, (Heights{0, 0, 64, 64}));
  EXPECT_EQ(middle.faces, (std::vector<RoofFace>{{kSouth, {0, 1, 2, 3}}}));
  // The far corner slopes down east and north.
  const ModuleRoof& far = plan.at({2, 1});
  EXPECT_EQ(far.heights, (Heights{64, 0, 0, 0}));
  ASSERT_EQ(far.faces.size(), 2u);
}

TEST(RoofPlan, ValleyWhereAWingJoinsACrossingWing) {
  const RoofPlan plan = plan_of(roof_design({roof_wing(0, 0, 4, Axis::X), roof_wing(1, 2, 3, Axis::Z)}));
  const RoofPlane b_west{1, 128, 1, Side::West, 0};
  const ModuleRoof& valley = plan.at({1, 1});
  EXPECT_EQ(valley.heights, (Heights{64, 64, 0, 64}));
  EXPECT_EQ(valley.faces, (std::vector<RoofFace>{{b_west, {1, 3, 2}}, {kNorth, {1, 2, 0}}}));
  // The mirror valley on B's east side takes the first diagonal.
  const ModuleRoof& other = plan.at({2, 1});
  EXPECT_EQ(other.heights, (Heights{64, 64, 64, 0}));
  EXPECT_EQ(other.faces, (std::vector<RoofFace>{{kNorth, {0, 1, 3}}, {{1, 384, -1, Side::East, 0}, {0, 3, 2}}}));
  // Every module of the plan is covered, B's own modules by B's planes.
  EXPECT_EQ(plan.size(), map_wing_modules(roof_design({roof_wing(0, 0, 4, Axis::X), roof_wing(1, 2, 3, Axis::Z)})).size());
  EXPECT_EQ(plan.at({1, 3}).faces, (std::vector<RoofFace>{{b_west, {0, 1, 2, 3}}}));
}

TEST(RoofPlan, Refusals) {
  struct Case {
    const char* name;
    HouseDesign d;
    const char* code;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"a wing end meeting one module of another", roof_design({roof_wing(0, 0, 4, Axis::X), roof_wing(3, 2, 3, Axis::Z)}),
       "ROOF_JOIN", "The roof doesn't meet itself at module 3, 2."},
      // Two overlapping wings half a wing apart: over the shared modules the
      // higher of two ridges that run side by side fits no plane or pair.
      {"overlapping wings shifted across", roof_design({roof_wing(5, 2, 2, Axis::Z), roof_wing(4, 1, 4, Axis::Z)}), "ROOF_JOIN",
       "The roof over module 5, 2 can't be built from these wings yet."},
      {"unknown style", roof_design({roof_wing(0, 0, 4, Axis::X)}, RoofShape::Gable, "Log-Village"), "STYLE",
       "Unknown style \u201cLog-Village\u201d."},
      {"unknown style stops an empty plan too", roof_design({}, std::nullopt, ""), "STYLE",
       "Unknown style \u201c\u201d."},
  };
  for (const Case& c : cases) {
    const auto plan = plan_roof(c.d, map_wing_modules(c.d));
    ASSERT_FALSE(plan.has_value()) << c.name;
    EXPECT_EQ(plan.error(), (EditError{c.code, c.message})) << c.name;
    const auto tops = design_chimney_tops(c.d);
    ASSERT_FALSE(tops.has_value()) << c.name;
    EXPECT_EQ(tops.error(), plan.error()) << c.name;
  }
}

TEST(RoofPlan, LowerWingBesideATallerOne) {
  // B (one storey) runs into A (two storeys): B's end abuts A, gets no hip
  // plane, and the two eaves never compare corners.
  HouseDesign d = roof_design({roof_wing(0, 0, 4, Axis::X), roof_wing(1, 2, 3, Axis::Z, 1)}, RoofShape::Hip, "log-village", 2);
  const ModuleMap map = map_wing_modules(d);
  EXPECT_EQ(wing_end_joins(d, map, 1)[0].kind, EndJoin::Abuts);
  EXPECT_EQ(wing_roof_planes(d, map, 1, RoofShape::Hip).size(), 3u);
  const RoofPlan plan = plan_of(d);
  EXPECT_EQ(plan.at({1, 1}).eave, 32 + 256);
  EXPECT_EQ(plan.at({1, 2}).eave, 32 + 128);
  // A's own roof over its modules: B doesn't run on over them.
  EXPECT_EQ(plan.at({1, 1}).faces, (std::vector<RoofFace>{{kNorth, {0, 1, 2, 3}}}));
}

TEST(RoofPlan, StyleGivesShapeWhenTheDesignHasNone) {
  struct Case {
    const char* style;
    std::size_t faces_at_corner;  // 2 under a hip
    std::int16_t eave;
    std::int32_t ridge;
  };
  const std::vector<Case> cases = {
      {"log-village", 1, 160, 64},
      {"timber-trisken", 1, 160, 96},
      {"plaster-claria", 2, 176, 64},
      {"stone-amos", 1, 160, 128},
  };
  for (const Case& c : cases) {
    const RoofPlan plan = plan_of(roof_design({roof_wing(0, 0, 3, Axis::X)}, std::nullopt, c.style));
    EXPECT_EQ(plan.at({0, 0}).faces.size(), c.faces_at_corner) << c.style;
    EXPECT_EQ(plan.at({1, 0}).eave, c.eave) << c.style;
    EXPECT_EQ(plan.at({1, 0}).heights[2], c.ridge) << c.style;
  }
}

TEST(RoofPlan, ChimneyTops) {
  HouseDesign d = roof_design({roof_wing(0, 0, 3, Axis::X)});
  d.chimneys = {{2, 1}, {9, 9}, {0, 0}};
  auto tops = design_chimney_tops(d);
  ASSERT_TRUE(tops.has_value());
  // 160 + 64 + 32; the chimney off the house has none.
  EXPECT_EQ(*tops, (std::vector<ChimneyTop>{{{2, 1}, 256}, {{0, 0}, 256}}));

  // Eave and chimney top are 16-bit: 255 storeys of stone reach an eave of
  // 32 + 32640 = 32672, and its top 32832 wraps to -32704.
  HouseDesign tall = roof_design({roof_wing(0, 0, 1, Axis::X)}, RoofShape::Gable, "stone-amos", 255);
  tall.chimneys = {{0, 0}};
  tops = design_chimney_tops(tall);
  ASSERT_TRUE(tops.has_value());
  EXPECT_EQ(*tops, (std::vector<ChimneyTop>{{{0, 0}, -32704}}));
  EXPECT_EQ(plan_of(tall).at({0, 0}).eave, 32672);
}

TEST(RoofPlan, PlansWhatTheReaderAccepts) {
  // Wings far past the plan, of length 0 and overlapping: planned or
  // refused, never out of bounds.
  const HouseDesign d = roof_design(
      {roof_wing(255, 255, 255, Axis::Z), roof_wing(0, 0, 0, Axis::X), roof_wing(254, 0, 255, Axis::X), roof_wing(255, 1, 3, Axis::Z)},
      RoofShape::Hip, "plaster-claria", 255);
  const auto plan = plan_roof(d, map_wing_modules(d));
  if (plan) EXPECT_EQ(plan->size(), map_wing_modules(d).size());
  else EXPECT_EQ(plan.error().code, "ROOF_JOIN");
}

}  // namespace
}  // namespace tw::core::house
