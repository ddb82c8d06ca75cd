// The design check from a case file (every code, message and module in
// order, and the early stops), the presets, and the stock lookups it uses.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tw-core/house/checks.hpp"
#include "tw-core/house/presets.hpp"

namespace tw::core::house {
namespace {

struct CheckCase {
  std::size_t line = 0;
  std::string design;
  std::string problems;
};

// "design JSON" lines, each followed by "=> the problems' compact list".
std::vector<CheckCase> read_check_cases(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<CheckCase> cases;
  std::string line;
  std::size_t number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    if (line.starts_with("design ")) {
      cases.push_back({number, line.substr(7), {}});
    } else if (line.starts_with("=> ") && !cases.empty() && cases.back().problems.empty()) {
      cases.back().problems = line.substr(3);
    } else {
      ADD_FAILURE() << path << ":" << number << ": not a case line";
    }
  }
  return cases;
}

// Every case of the file through `check`, compared as the compact list.
template <class Check>
void run_check_cases(const char* file, Check&& check) {
  const auto cases = read_check_cases(std::string(TW_HOUSE_TESTDATA) + "/" + file);
  EXPECT_GT(cases.size(), 30u);
  for (const auto& c : cases) {
    auto design = parse_house_design_json(c.design);
    ASSERT_TRUE(design) << "line " << c.line << ": " << design.error().to_string();
    EXPECT_EQ(write_house_problems_json(check(*design)), c.problems) << "line " << c.line;
  }
}

TEST(DesignChecks, CaseFile) {
  run_check_cases("design_checks_cases.txt", [](const HouseDesign& d) { return list_design_problems(d); });
}

// The inside's problems alone, as the design check hands the inside over.
TEST(DesignChecks, InsideCaseFile) {
  run_check_cases("inside_checks_cases.txt", [](const HouseDesign& d) {
    const ModuleMap map = map_wing_modules(d);
    std::vector<HouseProblem> problems;
    list_inside_problems(d, map, design_outside_doors(d, map), furniture_footprint, problems);
    return problems;
  });
}

TEST(DesignChecks, Presets) {
  // Every preset is a design the checks accept, also the two with a porch
  // or balcony on the south wall of row 0, looking out on row -1.
  for (const auto& preset : build_house_presets()) {
    EXPECT_EQ(write_house_problems_json(list_design_problems(preset.design)), "[]") << preset.id;
  }
}

// Values far outside their meanings become problems, never faults.
TEST(DesignChecks, TakesAnyDesignTheReaderAccepts) {
  HouseDesign d;
  d.name = "Edge";
  d.storeys = 255;
  d.wings = {Wing{{255, 255}, 255, Axis::Z, 255}, Wing{{0, 0}, 0, Axis::X, 0}, Wing{{254, 254}, 8, Axis::X, {}}};
  d.walls = {WallSet{255, {255, 255}, Side::West, WallKind::Door}};
  d.chimneys = {{255, 0}};
  d.extras = {Extra{ExtraKind::Balcony, 255, {0, 0}, Side::South}};
  d.yard = Yard{{255, 255}, {255, 255}, true, {PlotEdge{{255, 0}, Side::East}}, {Patch{{0, 255}, 255}},
                {YardProp{"pine", {255, 255}, 255}}};
  const auto problems = list_design_problems(d);
  ASSERT_FALSE(problems.empty());
  EXPECT_EQ(problems.front().code, "STOREYS");
  // The wing checks stop the list: nothing after them.
  EXPECT_EQ(problems.back().code, "WINGS_OVERLAP");

  // Shrink the wings onto the plan and the rest of the checks run on the
  // same wild values.
  d.wings = {Wing{{0, 0}, 2, Axis::X, {}}};
  d.storeys = 1;
  std::vector<std::string> codes;
  for (const auto& p : list_design_problems(d)) codes.push_back(p.code);
  EXPECT_EQ(codes, (std::vector<std::string>{"WALLS_STALE", "CHIMNEY_OFF", "EXTRA_OFF", "PLOT_SIZE",
                                             "EXTRA_OFF_PLOT"}));
}

// The door under a porch is the last ground-floor setting of its wall,
// however many settings and porches a design holds (a house file of a few
// megabytes is checked as the user types).
TEST(DesignChecks, PorchDoorsOfManySettings) {
  HouseDesign d;
  d.name = "Many";
  d.storeys = 2;
  d.wings = {Wing{{0, 0}, 8, Axis::X, {}}};
  // South walls of row 0: x even ends on a door, x odd on a window; upper
  // storeys' settings and other sides never count.
  constexpr int kRepeats = 20000;
  for (int r = 0; r < kRepeats; ++r) {
    for (std::uint8_t x = 0; x < 8; ++x) {
      const bool last = r == kRepeats - 1;
      const WallKind kind = last ? (x % 2 == 0 ? WallKind::Door : WallKind::Window)
                                 : (x % 2 == 0 ? WallKind::Window : WallKind::Door);
      d.walls.push_back(WallSet{0, {x, 0}, Side::South, kind});
      d.walls.push_back(WallSet{1, {x, 0}, Side::South, WallKind::Window});
    }
  }
  for (int r = 0; r < kRepeats; ++r) {
    for (std::uint8_t x = 0; x < 8; ++x) d.extras.push_back(Extra{ExtraKind::Porch, 0, {x, 0}, Side::South});
  }
  const auto problems = list_design_problems(d);
  std::size_t no_door = 0, twice = 0;
  std::set<std::uint8_t> refused;
  for (const auto& p : problems) {
    if (p.code == "PORCH_NO_DOOR") {
      ++no_door;
      refused.insert(p.at->at(0));
    }
    if (p.code == "EXTRA_TWICE") ++twice;
  }
  EXPECT_EQ(no_door, 4u * kRepeats);
  EXPECT_EQ(refused, (std::set<std::uint8_t>{1, 3, 5, 7}));
  EXPECT_EQ(twice, 8u * (kRepeats - 1));
}

TEST(DesignChecks, StockLookups) {
  EXPECT_EQ(yard_prop_ids().size(), 15u);
  for (const char* item : {"well", "stumps", "hay-cart"}) EXPECT_TRUE(is_yard_prop(item)) << item;
  for (const char* item : {"Well", "well ", "", "cart"}) EXPECT_FALSE(is_yard_prop(item)) << item;
  // Furniture is what the stock lists among the interiors, and nothing else
  // of the stock (a tree) is.
  for (const char* item : {"bed-quilt", "chest", "pot", "crate"}) EXPECT_TRUE(is_known_furniture(item)) << item;
  for (const char* item : {"Chest", "stone-well", "", "sofa"}) EXPECT_FALSE(is_known_furniture(item)) << item;
}

}  // namespace
}  // namespace tw::core::house
