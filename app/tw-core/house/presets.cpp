/*
 * Builds the ten ready-made house designs as plain data, one scoped block per preset. Each block
 * gets a design from log_design or styled_design, which fill in the name, style, colours and
 * storeys, then sets wings and walls and, where the preset has them, chimneys, extras and a yard.
 * The finished design is moved into the list next to its id, so the order of the blocks is the
 * order of the list. Nothing is kept between calls.
 */
#include "tw-core/house/presets.hpp"

#include <string_view>
#include <utility>

#include "tw-core/house/styles.hpp"

namespace tw::core::house {
namespace {

// Without a storeys argument the wing carries none of its own, and the design's count is the one
// that stands.
Wing wing(std::uint8_t x, std::uint8_t z, std::uint8_t length, Axis along,
          std::optional<std::uint8_t> storeys = std::nullopt) {
  return Wing{{x, z}, length, along, storeys};
}

// The leading 0 is the level: doors and plain windows go on the ground storey.
WallSet door(std::uint8_t x, std::uint8_t z, Side side) { return WallSet{0, {x, z}, side, WallKind::Door}; }
WallSet window(std::uint8_t x, std::uint8_t z, Side side) { return WallSet{0, {x, z}, side, WallKind::Window}; }
// Level 1 is the storey above the ground, so this belongs only on a wing with at least two
// storeys.
WallSet upper_window(std::uint8_t x, std::uint8_t z, Side side) {
  return WallSet{1, {x, z}, side, WallKind::Window};
}

// A log-style preset: the roof key for roof and trim, "village" walls.
HouseDesign log_design(std::string name, const char* roof_key, std::uint8_t storeys) {
  // The roof key is looked up twice, once for the roof and once for the trim; only the wall colour
  // is the same for every log preset.
  HouseDesign d;
  d.name = std::move(name);
  d.style = "log-village";
  d.colours = Colours{retail_paint(roof_key), retail_paint(roof_key), retail_paint("village")};
  d.storeys = storeys;
  return d;
}

// A preset of another style: the first swatch of each of the style's lists.
HouseDesign styled_design(std::string name, std::string_view style_key, std::uint8_t storeys) {
  HouseDesign d;
  d.name = std::move(name);
  d.style = std::string(style_key);
  // The lookup result is dereferenced unchecked, so style_key must name a known style, and its
  // three swatch lists must each hold at least one entry.
  const StyleDef& style = **find_house_style(style_key);
  d.colours = Colours{retail_paint(std::string(style.roof_swatches.front().key)),
                      retail_paint(std::string(style.trim_swatches.front().key)),
                      retail_paint(std::string(style.wall_swatches.front().key))};
  d.storeys = storeys;
  return d;
}

constexpr Side N = Side::North;
constexpr Side E = Side::East;
constexpr Side S = Side::South;
constexpr Side W = Side::West;

}  // namespace

std::vector<HousePreset> build_house_presets() {
  std::vector<HousePreset> out;
  out.reserve(10);

  {
    HouseDesign d = log_design("Cottage", "orange", 1);
    // A length of 2 along X gives columns 0 and 1. The south wall is in row 0 and the north wall
    // in row 1, so the door uses z 0 and the back window z 1.
    d.wings = {wing(0, 0, 2, Axis::X)};
    d.walls = {door(0, 0, S), window(1, 0, S), window(0, 1, N)};
    d.chimneys = {{1, 1}};
    out.push_back({"cottage", std::move(d)});
  }
  {
    HouseDesign d = log_design("Long house", "red", 1);
    d.wings = {wing(0, 0, 5, Axis::X)};
    d.walls = {door(2, 0, S),   window(0, 0, S), window(1, 0, S), window(3, 0, S),
               window(4, 0, S), window(1, 1, N), window(3, 1, N)};
    d.chimneys = {{0, 1}};
    out.push_back({"long-house", std::move(d)});
  }
  {
    HouseDesign d = log_design("L house", "blue", 1);
    // The second wing starts at row 2, right behind the two rows of the first, and covers columns
    // 2 and 3; that is why its east window is at (3, 3).
    d.wings = {wing(0, 0, 4, Axis::X), wing(2, 2, 2, Axis::Z)};
    d.walls = {door(1, 0, S), window(0, 0, S), window(3, 0, S), window(3, 3, E), window(0, 1, W)};
    d.chimneys = {{0, 1}};
    out.push_back({"l-house", std::move(d)});
  }
  {
    HouseDesign d = log_design("T house", "orange", 1);
    d.wings = {wing(0, 0, 6, Axis::X), wing(2, 2, 2, Axis::Z)};
    d.walls = {door(2, 0, S), window(0, 0, S), window(4, 0, S), window(5, 0, S), window(2, 3, W), window(3, 3, E)};
    d.chimneys = {{5, 1}};
    out.push_back({"t-house", std::move(d)});
  }
  {
    HouseDesign d = log_design("Two-storey cottage", "blue", 2);
    d.wings = {wing(0, 0, 3, Axis::X)};
    // The upper windows fill all three columns, the one above the door included, since the door
    // takes up only level 0 of column 1.
    d.walls = {door(1, 0, S),         window(0, 0, S),       window(2, 0, S),
               upper_window(0, 0, S), upper_window(1, 0, S), upper_window(2, 0, S)};
    d.chimneys = {{2, 1}};
    out.push_back({"two-storey", std::move(d)});
  }
  {
    HouseDesign d = log_design("Farm cottage", "red", 1);
    // The wing starts at (1, 1) instead of the origin, which leaves room for the yard on every
    // side: the house fills columns 1 to 2 and rows 1 to 2 of a plot of 5 by 4.
    d.wings = {wing(1, 1, 2, Axis::X)};
    d.walls = {door(1, 1, S), window(2, 1, S), window(1, 2, N)};
    d.chimneys = {{2, 2}};
    Yard yard;
    yard.at = {0, 0};
    yard.size = {5, 4};
    yard.fence = true;
    // The gate is in column 1 of the plot's south edge, in line with the door at (1, 1). Moving
    // one means moving the other.
    yard.gates = {PlotEdge{{1, 0}, S}};
    yard.patches = {Patch{{1, 0}, 3}, Patch{{3, 2}, 2}, Patch{{4, 2}, 2}};
    // Prop positions such as (13, 1) exceed the 5 by 4 plot size, so they count in a finer grid
    // than the modules.
    yard.props = {YardProp{"barrels", {1, 12}, 0}, YardProp{"stone-well", {13, 1}, 0}};
    d.yard = std::move(yard);
    out.push_back({"farm-cottage", std::move(d)});
  }
  {
    HouseDesign d = styled_design("Trisken town house", "timber-trisken", 2);
    d.wings = {wing(0, 0, 4, Axis::X), wing(1, 2, 2, Axis::Z)};
    d.walls = {door(2, 0, S),   window(0, 0, S), window(1, 0, S),
               window(3, 0, S), window(1, 3, W), window(2, 3, E)};
    d.chimneys = {{3, 1}};
    // The porch repeats the door's module and side, (2, 0) south on level 0; the balcony is on
    // level 1, one column to the west.
    d.extras = {Extra{ExtraKind::Porch, 0, {2, 0}, S}, Extra{ExtraKind::Balcony, 1, {1, 0}, S}};
    out.push_back({"trisken-house", std::move(d)});
  }
  {
    HouseDesign d = styled_design("Hall with a low wing", "timber-trisken", 2);
    // The second wing begins at column 4, where the first ends, and its own storey count of 1
    // overrides the design's 2. The upper windows therefore stay in columns 1 and 2, on the high
    // wing.
    d.wings = {wing(0, 0, 4, Axis::X), wing(4, 0, 2, Axis::X, 1)};
    d.walls = {door(1, 0, S),   window(0, 0, S), window(2, 0, S),       window(3, 0, S),
               window(4, 0, S), window(5, 0, S), upper_window(1, 0, S), upper_window(2, 0, S)};
    d.chimneys = {{0, 1}};
    out.push_back({"trisken-hall", std::move(d)});
  }
  {
    HouseDesign d = styled_design("San Claria house", "plaster-claria", 1);
    d.wings = {wing(0, 0, 3, Axis::X)};
    d.walls = {door(1, 0, S), window(0, 0, S), window(2, 0, S), window(0, 1, N), window(2, 1, N)};
    d.extras = {Extra{ExtraKind::Porch, 0, {1, 0}, S}};
    out.push_back({"claria-house", std::move(d)});
  }
  {
    HouseDesign d = styled_design("Stone cottage", "stone-amos", 1);
    d.wings = {wing(0, 0, 3, Axis::X)};
    d.walls = {door(1, 0, S), window(0, 0, S), window(2, 0, S), window(1, 1, N)};
    d.chimneys = {{2, 1}};
    out.push_back({"stone-cottage", std::move(d)});
  }
  return out;
}

}  // namespace tw::core::house
