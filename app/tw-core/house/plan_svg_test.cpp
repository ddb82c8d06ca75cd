/*
 * Tests the SVG text of draw_plan_svg at four levels. Small designs are compared with a complete
 * expected string, larger ones by their header and selected elements, the presets with golden
 * files byte for byte, and a mixed set is handed to xmllint as files. The helpers module_rect and
 * wall rebuild the exact element text, so a change to a colour, a stroke or the order of
 * attributes in the drawing has to be repeated in them and in the golden files.
 */
#include "tw-core/house/plan_svg.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tw-core/house/presets.hpp"
#include "tw-core/house/roof.hpp"
#include "tw-core/testing/run_program.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::house {
namespace {

#ifdef TW_XMLLINT
constexpr const char* kXmllint = TW_XMLLINT;
#else
// Null stands for no xmllint. The test that uses it has to skip before it puts the pointer into a
// std::string, which must not be built from null.
constexpr const char* kXmllint = nullptr;
#endif

// Walls, extras, chimneys and yard stay at their defaults; a test sets them on the returned
// design.
HouseDesign design(std::vector<Wing> wings) {
  HouseDesign d;
  d.name = "Drawn";
  d.storeys = 2;
  d.wings = std::move(wings);
  return d;
}

std::size_t count(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  // Searching resumes one character after a match, so overlapping matches count too.
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Stops before viewBox, so that each case can append its own size.
constexpr const char* kHead = R"(<svg xmlns="http://www.w3.org/2000/svg" )";
// Takes pixels, not modules: the top left corner after scaling and margin.
std::string module_rect(int x, int y) {
  return "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
         R"(" width="24" height="24" fill="#d8c9ab"/>)";
}
// The end points have to come in the drawing's order, left to right or top to bottom, because the
// text is compared as it stands.
std::string wall(int x1, int y1, int x2, int y2) {
  return "<line x1=\"" + std::to_string(x1) + "\" y1=\"" + std::to_string(y1) + "\" x2=\"" + std::to_string(x2) +
         "\" y2=\"" + std::to_string(y2) + R"(" stroke="#4a3d2c" stroke-width="2.5" stroke-linecap="square"/>)";
}

TEST(PlanDrawing, OneWingOfThree) {
  // Three modules by two give 3*24+24 = 96 by 2*24+24 = 72 pixels. Rectangles and walls follow the
  // grid's order, x first and then z, so (0, 0) at y 36 comes before (0, 1) at y 12.
  const std::string svg = draw_plan_svg(design({Wing{{0, 0}, 3, Axis::X, {}}}));
  const std::string expected =
      std::string(kHead) + R"(viewBox="0 0 96 72" width="96" height="72">)" +  //
      module_rect(12, 36) + module_rect(12, 12) + module_rect(36, 36) + module_rect(36, 12) +
      module_rect(60, 36) + module_rect(60, 12) +  //
      wall(12, 60, 36, 60) + wall(12, 36, 12, 60) +  // (0, 0): south, west
      wall(12, 12, 36, 12) + wall(12, 12, 12, 36) +  // (0, 1): north, west
      wall(36, 60, 60, 60) +                         // (1, 0): south
      wall(36, 12, 60, 12) +                         // (1, 1): north
      wall(84, 36, 84, 60) + wall(60, 60, 84, 60) +  // (2, 0): east, south
      wall(60, 12, 84, 12) + wall(84, 12, 84, 36) +  // (2, 1): north, east
      "</svg>";
  EXPECT_EQ(svg, expected);
  EXPECT_EQ(count(svg, "<rect "), 6u);
  // The outline of a 3 by 2 block has 2*(3+2) = 10 module sides; the sides between modules get no
  // line.
  EXPECT_EQ(count(svg, "<line "), 10u);
}

TEST(PlanDrawing, WindowsAndDoorsOnOutsideGroundWalls) {
  HouseDesign d = design({Wing{{0, 0}, 1, Axis::X, {}}});
  d.walls = {
      WallSet{0, {0, 0}, Side::South, WallKind::Window},
      WallSet{0, {0, 1}, Side::East, WallKind::Window},
      WallSet{0, {0, 0}, Side::North, WallKind::Door},  // faces the house
      WallSet{1, {0, 1}, Side::North, WallKind::Window},  // upper storey
      WallSet{0, {5, 5}, Side::West, WallKind::Door},     // no house there
      WallSet{0, {0, 1}, Side::West, WallKind::Logs},
      WallSet{0, {0, 0}, Side::South, WallKind::Door},  // replaces the window
  };
  // Of the seven settings two leave a mark. The marks come in module order, not in the order of
  // the list: the door of (0, 0), then the window of (0, 1).
  const std::string expected =
      std::string(kHead) + R"(viewBox="0 0 48 72" width="48" height="72">)" +  //
      module_rect(12, 36) + module_rect(12, 12) +                                 //
      wall(36, 36, 36, 60) + wall(12, 60, 36, 60) + wall(12, 36, 12, 60) +       //
      wall(12, 12, 36, 12) + wall(36, 12, 36, 36) + wall(12, 12, 12, 36) +       //
      R"(<line x1="18" y1="60" x2="30" y2="60" stroke="#a8452c" stroke-width="5"/>)"
      R"(<line x1="36" y1="18" x2="36" y2="30" stroke="#6f9cc4" stroke-width="4"/>)"
      "</svg>";
  EXPECT_EQ(draw_plan_svg(d), expected);
}

TEST(PlanDrawing, YardExtrasAndChimneys) {
  struct Case {
    const char* name;
    HouseDesign d;
    std::string head;
    std::vector<std::string> elements;  // each present
  };
  HouseDesign porch = design({Wing{{0, 0}, 3, Axis::X, {}}});
  // The porch stands on module (2, -1), which makes the plan three rows high, 3*24+24 = 96 pixels.
  // Its square starts at 2*24+12+3 = 63 both ways.
  porch.extras = {Extra{ExtraKind::Porch, 0, {2, 0}, Side::South}};
  // One module along z and two across, so the house is (1, 1) and (2, 1). The plot of 4 by 3 sets
  // the size: 4*24+24 = 120 by 96.
  HouseDesign yard = design({Wing{{1, 1}, 1, Axis::Z, {}}});
  yard.yard = Yard{{0, 0}, {4, 3}, false, {}, {}, {}};
  yard.chimneys = {{2, 1}};
  HouseDesign empty = design({});
  // Without wings the yard doesn't move the frame: its top row is 2 and end_z stays 1, so its y is
  // (1-2-1)*24+12 = -36, above the picture.
  empty.yard = Yard{{1, 1}, {2, 2}, true, {}, {}, {}};
  empty.extras = {Extra{ExtraKind::Balcony, 1, {0, 0}, Side::East}};
  const std::vector<Case> cases = {
      {"a porch below z 0 moves the plan down a row", porch, R"(viewBox="0 0 96 96" width="96" height="96">)",
       {module_rect(12, 36), R"(<rect x="63" y="63" width="18" height="18" fill="none" stroke="#4a3d2c" stroke-width="1"/>)"}},
      {"a yard larger than the house, unfenced", yard, R"(viewBox="0 0 120 96" width="120" height="96">)",
       {R"(<rect x="12" y="12" width="96" height="72" fill="#e3e8d6" stroke="#8c9a74" stroke-width="1.5" stroke-dasharray="4 3"/>)",
        module_rect(36, 36), module_rect(60, 36), wall(36, 36, 60, 36), wall(84, 36, 84, 60),
        R"(<rect x="68" y="44" width="8" height="8" fill="#4a3d2c"/>)"}},
      {"no wings: 48 by 48 around module 0, 0", empty, R"(viewBox="0 0 48 48" width="48" height="48">)",
       {R"(<rect x="36" y="-36" width="48" height="48" fill="#e3e8d6" stroke="#8c9a74" stroke-width="1.5"/>)",
        R"(<rect x="39" y="15" width="18" height="18" fill="none" stroke="#4a3d2c" stroke-width="1" stroke-dasharray="3 2"/>)"}},
  };
  for (const Case& c : cases) {
    const std::string svg = draw_plan_svg(c.d);
    EXPECT_TRUE(svg.starts_with(kHead + c.head)) << c.name << "\n" << svg;
    for (const std::string& e : c.elements) EXPECT_NE(svg.find(e), std::string::npos) << c.name << ": " << e;
  }
  // The yard comes first, then the modules, walls, extras and chimneys.
  const std::string svg = draw_plan_svg(yard);
  // The last element of one layer is compared with the first of the next, so the whole layers are
  // in order, not just one pair.
  EXPECT_LT(svg.find("#e3e8d6"), svg.find("#d8c9ab"));
  EXPECT_LT(svg.rfind("#d8c9ab"), svg.find("stroke-linecap"));
  EXPECT_LT(svg.rfind("stroke-linecap"), svg.find("width=\"8\""));
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that can't be opened reads as an empty string, which the golden test reports as a
  // missing plan.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The presets' plans, as drawn once and kept under testdata/plans: every
// preset draws its golden plan and has a roof.
TEST(PlanDrawing, PresetPlans) {
  const auto presets = build_house_presets();
  // A preset added or removed changes this count, and a new one needs a golden plan named after
  // its id.
  ASSERT_EQ(presets.size(), 10u);
  for (const HousePreset& p : presets) {
    const std::string golden = read_file(std::string(TW_HOUSE_TESTDATA) + "/plans/" + p.id + ".svg");
    ASSERT_FALSE(golden.empty()) << p.id << ": no golden plan";
    // The drawing ends with the closing tag, so a golden file must not end in a newline.
    EXPECT_EQ(draw_plan_svg(p.design), golden) << p.id;
    const auto roof = plan_roof(p.design, map_wing_modules(p.design));
    EXPECT_TRUE(roof.has_value()) << p.id << ": " << (roof ? "" : roof.error().message);
  }
}

int run(std::vector<std::string> args) { return tw::core::testing::run_program_quietly(std::move(args)); }

TEST(PlanDrawing, EveryDrawingIsWellFormedXml) {
  if (kXmllint == nullptr) GTEST_SKIP() << "xmllint is not installed (libxml2-utils, tools/deps.sh)";
  HouseDesign full = design({Wing{{2, 1}, 4, Axis::X, {}}, Wing{{3, 3}, 3, Axis::Z, std::uint8_t{1}}});
  full.walls = {WallSet{0, {2, 1}, Side::South, WallKind::Door}, WallSet{0, {5, 2}, Side::East, WallKind::Window}};
  full.extras = {Extra{ExtraKind::Porch, 0, {2, 1}, Side::South}, Extra{ExtraKind::Balcony, 1, {5, 2}, Side::East}};
  // The second chimney lies far off the plan. Chimneys don't count towards the bounds, so it is
  // written with coordinates outside the viewBox.
  full.chimneys = {{3, 4}, {200, 200}};
  full.yard = Yard{{0, 0}, {9, 8}, true, {}, {}, {}};
  // What the reader accepts beyond the plan: a plot that wraps past 255 and
  // wings out at the byte's end.
  HouseDesign odd = design({Wing{{250, 250}, 255, Axis::Z, {}}, Wing{{0, 0}, 0, Axis::X, {}}});
  // In bytes the plot ends at (4, 2), before its start at (250, 3), while its rectangle is still
  // 240 by 6120 pixels.
  odd.yard = Yard{{250, 3}, {10, 255}, false, {}, {}, {}};
  odd.extras = {Extra{ExtraKind::Porch, 9, {0, 0}, Side::West}};
  HouseDesign empty = design({});
  const std::vector<HouseDesign> designs = {full, odd, empty, design({Wing{{0, 0}, 3, Axis::X, {}}})};

  testing::TempDir dir;
  std::vector<std::string> args = {kXmllint, "--noout"};
  for (std::size_t i = 0; i < designs.size(); ++i) {
    const auto path = dir / ("plan" + std::to_string(i) + ".svg");
    // The temporary stream closes at the end of the statement, so the file is complete before
    // xmllint reads it.
    std::ofstream(path, std::ios::binary) << draw_plan_svg(designs[i]);
    args.push_back(path.string());
  }
  for (const HousePreset& p : build_house_presets()) {
    const auto path = dir / (p.id + ".svg");
    std::ofstream(path, std::ios::binary) << draw_plan_svg(p.design);
    args.push_back(path.string());
  }
  EXPECT_EQ(run(args), 0) << "xmllint refused a plan drawing";
  // The check itself refuses a broken drawing.
  const auto broken = dir / "broken.svg";
  // Dropping the opening angle bracket leaves text before the root element. This shows that a
  // result of 0 above means the files were really parsed.
  std::ofstream(broken, std::ios::binary) << draw_plan_svg(full).substr(1);
  EXPECT_NE(run({kXmllint, "--noout", broken.string()}), 0);
}

}  // namespace
}  // namespace tw::core::house
