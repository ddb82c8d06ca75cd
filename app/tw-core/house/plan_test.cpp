/*
 * Tests the plan grid in two ways. Tables of small designs, built by wing and plan_design, pin
 * down module order, shared modules, wing ends, bounds, outside doors and summaries, and
 * ModuleGrid is compared with the ModuleMap of the same design, entry by entry and around each
 * entry. Case files then check summaries, doors and the inside plan: run_case_file keeps the
 * latest design it has read and passes each following line to the test's own check, which rebuilds
 * the expected text and compares it as a string.
 */
#include "tw-core/house/plan.hpp"

#include "tw-core/house/inside/cells.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tw::core::house {
namespace {

// Without storeys the wing has no count of its own, and the design's applies.
Wing wing(std::uint8_t x, std::uint8_t z, std::uint8_t length, Axis along,
          std::optional<std::uint8_t> storeys = std::nullopt) {
  return Wing{{x, z}, length, along, storeys};
}

// Sets just what the plan needs. Walls and extras stay empty until a test fills them in, and the
// wings are taken as given, overlapping or of zero length.
HouseDesign plan_design(std::vector<Wing> wings, std::uint8_t storeys = 1) {
  HouseDesign d;
  d.name = "Plan";
  d.storeys = storeys;
  d.wings = std::move(wings);
  return d;
}

TEST(PlanGrid, WingModulesRowByRow) {
  // The length runs along the named axis and the other direction is two modules deep: along x this
  // is three modules in row 3, then three in row 4.
  EXPECT_EQ(wing_modules(wing(2, 3, 3, Axis::X)),
            (std::vector<Module>{{2, 3}, {3, 3}, {4, 3}, {2, 4}, {3, 4}, {4, 4}}));
  EXPECT_EQ(wing_modules(wing(2, 3, 2, Axis::Z)), (std::vector<Module>{{2, 3}, {3, 3}, {2, 4}, {3, 4}}));
  EXPECT_TRUE(wing_modules(wing(2, 3, 0, Axis::Z)).empty());
  // Past the byte range the modules keep counting: 255 + 254 is module 509.
  const auto far = wing_modules(wing(255, 255, 255, Axis::X));
  // Two rows of 255. The last module is also past the byte range in z, at 255 + 1 = 256, so
  // neither coordinate may be kept in a byte.
  EXPECT_EQ(far.size(), 510u);
  EXPECT_EQ(far.back(), (Module{509, 256}));
}

TEST(PlanGrid, ModulesAcrossSides) {
  struct Case {
    Module from;
    Side side;
    Module to;
  };
  // Nothing is clamped at the plan's edge: -1 is an ordinary result. The last two cases step over
  // the ends of the 16-bit range, where 32767 + 1 becomes -32768 and -32768 - 1 becomes 32767.
  const std::vector<Case> cases = {
      {{3, 4}, Side::North, {3, 5}},           {{3, 4}, Side::East, {4, 4}},
      {{3, 4}, Side::South, {3, 3}},           {{3, 4}, Side::West, {2, 4}},
      {{0, 0}, Side::South, {0, -1}},          {{0, 0}, Side::West, {-1, 0}},
      {{32767, 0}, Side::East, {-32768, 0}},   {{0, -32768}, Side::South, {0, 32767}},
  };
  for (const Case& c : cases) EXPECT_EQ(module_across(c.from, c.side), c.to) << c.from.x << ", " << c.from.z;
}

TEST(PlanGrid, SharedModulesBelongToTheEarlierWing) {
  // The second wing covers x 1 to 2 and z 0 to 3. Its rows 0 and 1 are already covered by the
  // first, so four modules are shared.
  const HouseDesign d = plan_design({wing(0, 0, 3, Axis::X), wing(1, 0, 4, Axis::Z)});
  const ModuleMap map = map_wing_modules(d);
  EXPECT_EQ(map.size(), 6u + 8u - 4u);
  EXPECT_EQ(map.at({1, 0}), 0u);
  EXPECT_EQ(map.at({2, 1}), 0u);
  // Row 2 is beyond the first wing, so here the second one owns its module.
  EXPECT_EQ(map.at({1, 2}), 1u);
  // Walked in module order: x first, then z.
  std::vector<Module> keys;
  for (const auto& [m, i] : map) keys.push_back(m);
  EXPECT_TRUE(std::ranges::is_sorted(keys));
  EXPECT_EQ(keys.front(), (Module{0, 0}));
  // The second key tells this order from the row by row order of wing_modules, which would give
  // (1, 0) here.
  EXPECT_EQ(keys[1], (Module{0, 1}));
}

TEST(PlanGrid, EffectiveStoreysAreTheLowerOfDesignAndWing) {
  HouseDesign d = plan_design({}, 2);
  EXPECT_EQ(effective_storeys(d, wing(0, 0, 1, Axis::X)), 2);
  EXPECT_EQ(effective_storeys(d, wing(0, 0, 1, Axis::X, 1)), 1);
  // A wing can lower the count but not raise it: 9 is cut to the design's 2.
  EXPECT_EQ(effective_storeys(d, wing(0, 0, 1, Axis::X, 9)), 2);
}

// The wing index picks which wing's two ends are asked for; end0 is the end at the wing's own
// position, end1 the far one.
struct EndCase {
  const char* name;
  std::vector<Wing> wings;
  std::uint8_t storeys;
  std::size_t wing;
  WingEnd end0;
  WingEnd end1;
};

TEST(PlanGrid, WingEnds) {
  // The two modules just beyond an end decide its kind. In the T, wing 1 starts at (1, 2), so (1,
  // 1) and (2, 1) lie beyond its south end; both belong to wing 0, which crosses it: Joins. With
  // wing 1 at (3, 2) they are (3, 1) and (4, 1), and wing 0 ends at x 3, so one is empty: Bad. Two
  // owners are Bad as well. Storeys are compared after the cut to the design's count, so 7 in a
  // design of 2 still joins.
  const std::vector<EndCase> cases = {
      {"alone at the plan's edge", {wing(0, 0, 3, Axis::X)}, 1, 0, {EndJoin::Open, 0}, {EndJoin::Open, 0}},
      {"T: B's south end joins A", {wing(0, 0, 4, Axis::X), wing(1, 2, 3, Axis::Z)}, 1, 1,
       {EndJoin::Joins, 0}, {EndJoin::Open, 0}},
      {"the crossed wing's own ends stay open", {wing(0, 0, 4, Axis::X), wing(1, 2, 3, Axis::Z)}, 1, 0,
       {EndJoin::Open, 0}, {EndJoin::Open, 0}},
      {"L: A's east end joins B", {wing(0, 0, 3, Axis::X), wing(3, 0, 4, Axis::Z)}, 1, 0,
       {EndJoin::Open, 0}, {EndJoin::Joins, 1}},
      {"straight on into an aligned wing", {wing(0, 0, 2, Axis::X), wing(2, 0, 2, Axis::X)}, 1, 0,
       {EndJoin::Open, 0}, {EndJoin::Continues, 1}},
      {"aligned but shifted across", {wing(0, 0, 2, Axis::X), wing(2, 1, 2, Axis::X)}, 1, 0,
       {EndJoin::Open, 0}, {EndJoin::Bad, 0}},
      {"crossing wing of other storeys", {wing(0, 0, 4, Axis::X, 2), wing(1, 2, 3, Axis::Z, 1)}, 2, 1,
       {EndJoin::Abuts, 0}, {EndJoin::Open, 0}},
      {"aligned wing of other storeys", {wing(0, 0, 2, Axis::X, 2), wing(2, 0, 2, Axis::X, 1)}, 2, 0,
       {EndJoin::Open, 0}, {EndJoin::Abuts, 1}},
      {"shifted wing of other storeys", {wing(0, 0, 2, Axis::X, 2), wing(2, 1, 2, Axis::X, 1)}, 2, 0,
       {EndJoin::Open, 0}, {EndJoin::Bad, 0}},
      {"meets along one module only", {wing(0, 0, 4, Axis::X), wing(3, 2, 3, Axis::Z)}, 1, 1,
       {EndJoin::Bad, 0}, {EndJoin::Open, 0}},
      {"two different wings beyond", {wing(0, 0, 1, Axis::X), wing(1, 0, 1, Axis::X), wing(0, 2, 2, Axis::Z)},
       1, 2, {EndJoin::Bad, 0}, {EndJoin::Open, 0}},
      {"storeys above the design's count as the design's",
       {wing(0, 0, 4, Axis::X, 7), wing(1, 2, 3, Axis::Z)}, 2, 1, {EndJoin::Joins, 0}, {EndJoin::Open, 0}},
      // Wing 1 overlaps wing 0, which owns the shared modules: beyond wing
      // 1's far end lies wing 0, aligned, so it continues it.
      {"overlapping an earlier wing", {wing(2, 0, 3, Axis::X), wing(0, 0, 4, Axis::X)}, 1, 1,
       {EndJoin::Open, 0}, {EndJoin::Continues, 0}},
      {"index past the wings", {wing(0, 0, 2, Axis::X)}, 1, 5, {EndJoin::Open, 0}, {EndJoin::Open, 0}},
  };
  for (const EndCase& c : cases) {
    const HouseDesign d = plan_design(c.wings, c.storeys);
    const auto ends = wing_end_joins(d, map_wing_modules(d), c.wing);
    // Equality covers `other` too, so the Open and Bad ends in the table have to carry 0 there.
    // The kind is printed as its number.
    EXPECT_EQ(ends[0], c.end0) << c.name << ": end 0 is " << int(ends[0].kind);
    EXPECT_EQ(ends[1], c.end1) << c.name << ": end 1 is " << int(ends[1].kind);
  }
}

TEST(PlanGrid, Bounds) {
  struct Case {
    const char* name;
    HouseDesign d;
    PlanBounds bounds;
  };
  // The porch faces south from (2, 0), so it adds module (2, -1): min_z drops to -1 and the other
  // three bounds stay those of the wing.
  HouseDesign porch = plan_design({wing(0, 0, 3, Axis::X)});
  porch.extras = {Extra{ExtraKind::Porch, 0, {2, 0}, Side::South}};
  // Extras count here even without a wing, unlike in the drawing of an empty plan. West of (0, 3)
  // is (-1, 3) and north of (4, 5) is (4, 6), hence ends of 5 and 7.
  HouseDesign only_extras = plan_design({});
  only_extras.extras = {Extra{ExtraKind::Balcony, 1, {0, 3}, Side::West}, Extra{ExtraKind::Porch, 0, {4, 5}, Side::North}};
  HouseDesign l_shape = plan_design({wing(0, 0, 3, Axis::X), wing(3, 0, 4, Axis::Z)});
  const std::vector<Case> cases = {
      {"no wings", plan_design({}), {32767, 32767, -32768, -32768}},
      {"one wing", plan_design({wing(2, 3, 3, Axis::X)}), {2, 3, 5, 5}},
      {"L", l_shape, {0, 0, 5, 4}},
      {"porch south of z 0", porch, {0, -1, 3, 2}},
      {"extras alone", only_extras, {-1, 3, 5, 7}},
  };
  for (const Case& c : cases) EXPECT_EQ(design_plan_bounds(c.d), c.bounds) << c.name;
}

TEST(PlanGrid, OutsideDoors) {
  // A T: wing 0 covers x 0 to 3 in rows 0 and 1, wing 1 covers x 1 to 2 in rows 2 to 4. The door
  // on (1, 1) therefore faces (1, 2), a house module, while the one on (1, 4) faces the empty row
  // 5.
  HouseDesign d = plan_design({wing(0, 0, 4, Axis::X), wing(1, 2, 3, Axis::Z)});
  d.walls = {
      WallSet{0, {3, 0}, Side::South, WallKind::Door},   // kept
      WallSet{0, {1, 1}, Side::North, WallKind::Door},   // faces wing 1: inside
      WallSet{1, {0, 0}, Side::West, WallKind::Door},    // upper storey
      WallSet{0, {0, 0}, Side::South, WallKind::Window}, // a window
      WallSet{0, {9, 9}, Side::South, WallKind::Door},   // no house there
      WallSet{0, {1, 4}, Side::North, WallKind::Door},   // kept
      WallSet{0, {0, 1}, Side::West, WallKind::Logs},
      WallSet{0, {2, 3}, Side::East, WallKind::Door},    // kept
  };
  // Order matters in this comparison: the doors come back in the order of the walls, and the first
  // one is the way in.
  EXPECT_EQ(design_outside_doors(d, map_wing_modules(d)),
            (std::vector<OutsideDoor>{{{3, 0}, Side::South}, {{1, 4}, Side::North}, {{2, 3}, Side::East}}));
}

TEST(PlanGrid, Summaries) {
  struct Case {
    const char* name;
    std::vector<Wing> wings;
    std::uint8_t storeys;
    const char* summary;
  };
  // The size is that of the box around all modules: the L reaches x 4 and z 3, so 5 × 4. A letter
  // needs two wings that meet and a box larger than the modules in it. Two parallel wings of 6
  // modules fill their 3 × 4 box of 12, wings that stand apart leave it mostly empty but don't
  // meet, and three wings get no letter. The storeys are the design's, even where a wing has
  // fewer.
  const std::vector<Case> cases = {
      {"no wings", {}, 1, "Empty"},
      {"zero-length wings only", {wing(0, 0, 0, Axis::X)}, 2, "Empty"},
      {"one wing", {wing(0, 0, 3, Axis::X)}, 1, "3 × 2 · 1 storey"},
      {"L", {wing(0, 0, 3, Axis::X), wing(3, 0, 4, Axis::Z)}, 2, "L · 5 × 4 · 2 storeys"},
      {"L of other storeys (abuts)", {wing(0, 0, 3, Axis::X, 1), wing(3, 0, 4, Axis::Z)}, 2,
       "L · 5 × 4 · 2 storeys"},
      {"T", {wing(0, 0, 4, Axis::X), wing(1, 2, 3, Axis::Z)}, 1, "T · 4 × 5 · 1 storey"},
      {"parallel wings filling their box", {wing(0, 0, 3, Axis::X), wing(0, 2, 3, Axis::X)}, 1,
       "3 × 4 · 1 storey"},
      {"two wings that don't meet", {wing(0, 0, 2, Axis::X), wing(5, 5, 2, Axis::X)}, 1, "7 × 7 · 1 storey"},
      {"three wings", {wing(0, 0, 3, Axis::X), wing(3, 0, 4, Axis::Z), wing(5, 2, 2, Axis::X)}, 3,
       "7 × 4 · 3 storeys"},
      {"no storeys", {wing(0, 0, 1, Axis::Z)}, 0, "2 × 1 · 0 storeys"},
  };
  for (const Case& c : cases) EXPECT_EQ(summarise_plan(plan_design(c.wings, c.storeys)), c.summary) << c.name;
}

TEST(PlanGrid, SummaryAreaWrapsAsSixteenBits) {
  // Two wings of 255 modules in an L span 257 × 255 = 65535 modules, which
  // as a 16-bit number is -1: no more than the map's 1020 modules, so the
  // L gets no shape prefix.
  const HouseDesign d = plan_design({wing(0, 0, 255, Axis::X), wing(255, 0, 255, Axis::Z)});
  // Makes sure that the wings do meet, so the missing letter below can't come from their ends.
  EXPECT_EQ(wing_end_joins(d, map_wing_modules(d), 0)[1].kind, EndJoin::Joins);
  EXPECT_EQ(summarise_plan(d), "257 × 255 · 1 storey");
}

// The grid gives the map's owners, in the map's order, and none around them.
void expect_grid_matches(const ModuleGrid& grid, const ModuleMap& map, const std::string& name) {
  // Collected in walking order and compared as a list, so a grid that holds the right owners in
  // another order fails too.
  std::vector<std::pair<Module, std::size_t>> walked;
  grid.for_each([&](Module m, std::size_t wing) { walked.emplace_back(m, wing); });
  EXPECT_EQ(walked, (std::vector<std::pair<Module, std::size_t>>(map.begin(), map.end()))) << name;
  EXPECT_EQ(grid.size(), map.size()) << name;
  for (const auto& [m, wing] : map) {
    // Also asks for the module itself and its eight neighbours. That reaches one step outside the
    // grid's bounds and into the gaps between wings, where the grid has to answer kNone.
    for (int dx = -1; dx <= 1; ++dx) {
      for (int dz = -1; dz <= 1; ++dz) {
        // Wrapping as module arithmetic does.
        const Module at{static_cast<std::int16_t>(static_cast<std::uint16_t>(m.x + dx)),
                        static_cast<std::int16_t>(static_cast<std::uint16_t>(m.z + dz))};
        const auto found = map.find(at);
        EXPECT_EQ(grid.owner(at), found == map.end() ? ModuleGrid::kNone : found->second)
            << name << " at " << at.x << ", " << at.z;
      }
    }
  }
}

TEST(PlanGrid, GridHoldsWhatTheMapHolds) {
  struct Case {
    const char* name;
    std::vector<Wing> wings;
  };
  // In the last case the bounds span 510 by 254 modules, of which 510 + 4 are covered, so nearly
  // all of the grid has to answer kNone.
  const std::vector<Case> cases = {
      {"no wings", {}},
      {"zero-length wing only", {wing(4, 4, 0, Axis::Z)}},
      {"T", {wing(0, 0, 4, Axis::X), wing(1, 2, 3, Axis::Z)}},
      {"overlap keeps the earlier wing", {wing(0, 0, 3, Axis::X), wing(1, 0, 4, Axis::Z), wing(0, 0, 0, Axis::X)}},
      {"apart, up to the byte range's end", {wing(255, 255, 255, Axis::X), wing(0, 3, 2, Axis::Z)}},
  };
  for (const Case& c : cases) {
    const HouseDesign d = plan_design(c.wings);
    const ModuleMap map = map_wing_modules(d);
    // Both constructors are held to the same map, so they also have to agree with each other.
    expect_grid_matches(ModuleGrid(d), map, std::string(c.name) + " (design)");
    expect_grid_matches(ModuleGrid(map), map, std::string(c.name) + " (map)");
  }
  // A map spread over the whole 16-bit range, as a caller may hand one in.
  const ModuleMap spread = {{{-32768, 5}, 2}, {{0, 0}, 1}, {{32767, -32768}, 0}, {{32767, 32767}, 3}};
  const ModuleGrid grid(spread);
  expect_grid_matches(grid, spread, "spread");
  EXPECT_EQ(grid.min_x(), -32768);
  // One past the largest 16-bit z, which is why the grid's ends are ints.
  EXPECT_EQ(grid.end_z(), 32768);
}

// Reads a case file of the testdata folder that the House workbench page
// runs too: each "design JSON" line, then the lines that check it, handed to
// `check` (line number, design, line), which answers whether it knew the
// line. Answers how many lines were checked.
template <class Check>
std::size_t run_case_file(const std::string& name, Check check) {
  const std::string path = std::string(TW_HOUSE_TESTDATA) + "/" + name;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  // Empty until the first design has been read. A case line before that is reported as a failure
  // and never reaches the check.
  std::optional<HouseDesign> design;
  std::string line;
  std::size_t number = 0, checked = 0;
  while (std::getline(in, line)) {
    // Counted before blank lines and # lines are skipped, so the number in a message is the line's
    // place in the file.
    ++number;
    if (line.empty() || line[0] == '#') continue;
    if (line.starts_with("design ")) {
      auto parsed = parse_house_design_json(line.substr(7));
      EXPECT_TRUE(parsed) << name << ":" << number << ": " << (parsed ? "" : parsed.error().to_string());
      if (parsed) design = std::move(*parsed);
    } else if (design && check(number, *design, line)) {
      ++checked;
    } else {
      ADD_FAILURE() << name << ":" << number << ": not a case line";
    }
  }
  // Callers ask for a minimum, so a file that is missing or has lost its cases can't pass by
  // checking nothing.
  return checked;
}

// These words are compared with the case file's text, so they have to stay in lower case as
// written there.
const char* side_name(Side s) {
  switch (s) {
    case Side::North: return "north";
    case Side::East: return "east";
    case Side::South: return "south";
    case Side::West: return "west";
  }
  return "";
}

// No space after the comma, because the result is compared as text and not as parsed JSON.
std::string cell_text(std::int32_t x, std::int32_t z) {
  return "[" + std::to_string(x) + "," + std::to_string(z) + "]";
}

// The summary chip and the outside doors: "chip => …" and "doors => …".
TEST(PlanGrid, CaseFile) {
  const auto check = [](std::size_t number, const HouseDesign& design, const std::string& line) {
    if (line.starts_with("chip => ")) {
      EXPECT_EQ(summarise_plan(design), line.substr(8)) << "line " << number;
    } else if (line.starts_with("doors => ")) {
      std::string doors = "[";
      for (const OutsideDoor& d : design_outside_doors(design, map_wing_modules(design))) {
        // A length above 1 means that something follows the opening bracket, so each entry but the
        // first gets a comma before it.
        if (doors.size() > 1) doors += ",";
        doors += "{\"at\":" + cell_text(d.module.x, d.module.z) + ",\"side\":\"" + side_name(d.side) + "\"}";
      }
      EXPECT_EQ(doors + "]", line.substr(9)) << "line " << number;
    } else {
      // An unknown line is handed back as false, which run_case_file turns into a failure. A
      // misspelt keyword in the case file therefore can't pass unnoticed.
      return false;
    }
    return true;
  };
  EXPECT_GT(run_case_file("plan_cases.txt", check), 10u);
}

// The inside plan: "rooms => [storey, key, half-modules, settings or -1]"
// and "clear => [storey, half-module, wording]"; the "scale N => …" lines
// are the page's own rescale and are checked there.
TEST(InsidePlan, CaseFile) {
  const auto check = [](std::size_t number, const HouseDesign& design, const std::string& line) {
    if (line.starts_with("rooms => ")) {
      std::string rooms = "[";
      for (const InsideRoom& r : inside_rooms(design, map_wing_modules(design))) {
        if (rooms.size() > 1) rooms += ",";
        // A room without settings of its own is written as -1 in place of its settings index.
        rooms += "[" + std::to_string(r.storey) + "," + cell_text(r.seed.x, r.seed.z) + "," +
                 std::to_string(r.cells.size()) + "," + (r.named ? std::to_string(r.room_set) : "-1") + "]";
      }
      EXPECT_EQ(rooms + "]", line.substr(9)) << "line " << number;
    } else if (line.starts_with("clear => ")) {
      std::string places = "[";
      // The outside doors are worked out first, because the places to keep clear are computed from
      // them.
      for (const KeepClear& k : keep_clear_places(design, design_outside_doors(design, map_wing_modules(design)))) {
        if (places.size() > 1) places += ",";
        places += "[" + std::to_string(k.storey) + "," + cell_text(k.cell.x, k.cell.z) + ",\"" + std::string(k.name) +
                  "\"]";
      }
      EXPECT_EQ(places + "]", line.substr(9)) << "line " << number;
    } else {
      // Answering true for a scale line accepts it without comparing anything; it still adds to
      // the number of checked lines that the test asks for below.
      return line.starts_with("scale ");
    }
    return true;
  };
  EXPECT_GE(run_case_file("inside_plan_cases.txt", check), 10u);
}

}  // namespace
}  // namespace tw::core::house
