/*
 * Judges a house design by passing it through small checkers that append to one problem list, so
 * the order of calls in list_design_problems is the order of the result. One module grid, built
 * from the design, is shared read-only by the wing, wall, extra and yard checks. The wing checks
 * gate everything after them, because the later steps count on modules that lie on the plan and
 * belong to one wing each. The roof is planned last, and only when the list holds no error.
 */
#include "tw-core/house/checks.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "tw-core/house/problem_list.hpp"
#include "tw-core/house/roof.hpp"
#include "tw-core/house/styles.hpp"

namespace tw::core::house {
namespace {

// Modules on the plan run from 0 to 15 on both axes. count_pieces also sizes its tables by this.
constexpr int kPlanSide = 16;
constexpr unsigned kMaxStoreys = 3;
constexpr unsigned kMaxWingLength = 8;
// Limits the box around all wings together, while kMaxWingLength limits one wing, so two wings of
// legal length can still make too large a house.
constexpr int kMaxHouseSide = 8;
constexpr unsigned kMaxPlotSide = 12;
constexpr unsigned kMaxMaterial = 7;

// yard_prop_ids hands out a view of this array, so it has to outlive every caller. Keep the 15 in
// step with the list: a larger count would fill up with empty names, which is_yard_prop would then
// accept.
constexpr std::array<std::string_view, 15> kYardProps = {
    "well",    "stone-well", "barrel", "barrels", "tub",  "hay-cart", "birdhouse", "signpost",
    "planter", "flower",     "grass",  "fern",    "pine", "rock",     "stumps"};

// A module as a problem's [x, z]: a coordinate below 0 is given as 0, one
// past 255 as 255.
Cell to_cell(Module m) {
  // The clamp has to come before the narrowing: the cast alone would turn -1 into 255 and 256 into
  // 0, and the problem would point at the far side.
  auto clamp = [](std::int16_t v) { return static_cast<std::uint8_t>(std::clamp<int>(v, 0, 255)); };
  return {clamp(m.x), clamp(m.z)};
}

const char* extra_name(ExtraKind kind) { return kind == ExtraKind::Porch ? "porch" : "balcony"; }

bool on_plan(Module m) { return m.x >= 0 && m.x < kPlanSide && m.z >= 0 && m.z < kPlanSide; }

// Whether module `m` is one of the plot's modules (the plot's own byte
// arithmetic; a module outside the bytes' range is never on it).
bool in_plot(const Yard& yard, Module m) {
  if (m.x < 0 || m.x > 255 || m.z < 0 || m.z > 255) return false;
  return plot_holds(yard, static_cast<std::uint8_t>(m.x), static_cast<std::uint8_t>(m.z));
}

bool has_error(const std::vector<HouseProblem>& list) {
  return std::any_of(list.begin(), list.end(), [](const HouseProblem& p) { return p.error; });
}

using Lister = ProblemList;

// Steps 4a to 4d, wing by wing; the overlap walk claims modules as it goes.
void check_wings(const HouseDesign& design, const ModuleGrid& grid, Lister& list) {
  // The wings claimed so far (index + 1, 0 for none), over the grid's bounds,
  // column by column in x.
  const std::size_t depth = grid.empty() ? 0 : static_cast<std::size_t>(grid.end_z() - grid.min_z());
  // A module's slot is its column offset times the depth plus its row offset: with bounds starting
  // at [2, 3] and a depth of 4, module [4, 5] is slot 2 * 4 + 2 = 10. The grid has to come from
  // this same design, or a wing's module could fall outside the table.
  std::vector<std::uint32_t> claimed(
      grid.empty() ? 0 : static_cast<std::size_t>(grid.end_x() - grid.min_x()) * depth, 0);
  for (std::size_t i = 0; i < design.wings.size(); ++i) {
    const Wing& w = design.wings[i];
    const std::size_t number = i + 1;
    if (w.length == 0 || w.length > kMaxWingLength) {
      list.error(w.at, "WING_LENGTH", "Wing {} is {} modules long; a wing is 1 to {}.", number, w.length,
                 kMaxWingLength);
    }
    // A wing is two modules deep across its length. One along x at [14, 0] with length 3 ends at
    // 17, past 16, and is off the plan; at [13, 0] it ends at 16 and just fits.
    const int x_extent = w.along == Axis::X ? w.length : 2;
    const int z_extent = w.along == Axis::X ? 2 : w.length;
    if (w.at[0] + x_extent > kPlanSide || w.at[1] + z_extent > kPlanSide) {
      list.error(w.at, "WING_OFF_PLAN", "Wing {} runs off the plan.", number);
    }
    // A wing without its own storeys has nothing to check here. In a house of 2, a wing may say 1
    // or 2, but not 0 or 3.
    if (w.storeys && (*w.storeys == 0 || *w.storeys > design.storeys)) {
      list.error(w.at, "WING_STOREYS", "Wing {} stands {} storeys; a wing stands 1 to the house's {}.", number,
                 *w.storeys, design.storeys);
    }
    for (const Module& m : wing_modules(w)) {
      std::uint32_t& at = claimed[static_cast<std::size_t>(m.x - grid.min_x()) * depth +
                                  static_cast<std::size_t>(m.z - grid.min_z())];
      if (at != 0) {
        list.error(to_cell(m), "WINGS_OVERLAP", "Wings {} and {} overlap. Wings touch; they don't overlap.", at,
                   number);
        // Stops at the wing's first shared module, so a wing lying over another gives one problem
        // and not one for each module they share.
        break;
      }
      at = static_cast<std::uint32_t>(number);
    }
  }
}

// Step 7: the ends of every wing, then for each wing its bad ends and
// whether a one-module wing stands alone.
void check_wing_ends(const HouseDesign& design, const ModuleGrid& map, Lister& list) {
  // All ends are worked out before any is judged, because a one-module wing may be held by the end
  // of a wing that comes later in the list.
  std::vector<std::array<WingEnd, 2>> ends;
  ends.reserve(design.wings.size());
  for (std::size_t i = 0; i < design.wings.size(); ++i) ends.push_back(wing_end_joins(design, map, i));

  for (std::size_t i = 0; i < design.wings.size(); ++i) {
    const Wing& w = design.wings[i];
    for (int e = 0; e < 2; ++e) {
      if (ends[i][e].kind != EndJoin::Bad) continue;
      // End 0 is the low end and end 1 the high one. A wing along x at [4, 2] with length 3 covers
      // columns 4 to 6, so the modules beyond it are [3, 2] and [7, 2]. Beyond column 0 lies -1,
      // which to_cell brings back to 0.
      const int reach = e == 0 ? -1 : w.length;
      const Module beyond = w.along == Axis::X ? Module{static_cast<std::int16_t>(w.at[0] + reach), w.at[1]}
                                               : Module{w.at[0], static_cast<std::int16_t>(w.at[1] + reach)};
      list.error(to_cell(beyond), "WING_JOIN",
                 "Wing {}'s end meets the plan along only one of its two modules. Line it up with a whole side or "
                 "end.",
                 i + 1);
    }
    if (w.length != 1) continue;
    auto meets = [](EndJoin k) { return k == EndJoin::Joins || k == EndJoin::Continues || k == EndJoin::Abuts; };
    // The wing's own ends are tried first. Failing that, another wing's end that joins or abuts
    // this one also holds it, which covers a wing met on its side while both its own ends are
    // free.
    bool held = meets(ends[i][0].kind) || meets(ends[i][1].kind);
    for (std::size_t j = 0; j < ends.size() && !held; ++j) {
      if (j == i) continue;
      for (const WingEnd& end : ends[j]) {
        if ((end.kind == EndJoin::Joins || end.kind == EndJoin::Abuts) && end.other == i) held = true;
      }
    }
    if (!held) {
      list.error(w.at, "WING_SHORT", "Wing {} is shorter than it is deep. A one-module wing has to join another.",
                 i + 1);
    }
  }
}

// Step 8: the number of groups of modules connected through shared sides.
// Runs after the wing checks, so every module lies on the 16 by 16 plan.
std::size_t count_pieces(const ModuleGrid& map) {
  std::array<bool, kPlanSide * kPlanSide> house{};
  std::array<bool, kPlanSide * kPlanSide> seen{};
  // Rows follow one another: [3, 2] is 2 * 16 + 3 = 35, and 35 % 16 and 35 / 16 give 3 and 2 back.
  auto index = [](int x, int z) { return static_cast<std::size_t>(z * kPlanSide + x); };
  map.for_each([&](Module m, std::size_t) {
    if (on_plan(m)) house[index(m.x, m.z)] = true;
  });
  std::size_t pieces = 0;
  std::vector<std::size_t> stack;
  for (std::size_t start = 0; start < house.size(); ++start) {
    // Each unseen house module starts a new piece, and the loop below marks everything reachable
    // from it, so a piece is counted once. Modules that touch only at a corner stay separate.
    if (!house[start] || seen[start]) continue;
    ++pieces;
    seen[start] = true;
    stack.assign(1, start);
    while (!stack.empty()) {
      const std::size_t at = stack.back();
      stack.pop_back();
      const int x = static_cast<int>(at % kPlanSide);
      const int z = static_cast<int>(at / kPlanSide);
      const std::array<std::array<int, 2>, 4> next = {{{x, z + 1}, {x + 1, z}, {x, z - 1}, {x - 1, z}}};
      for (const auto& [nx, nz] : next) {
        // Without this test, a step left from [0, 2] would give index 31, which is [15, 1], and
        // would connect opposite edges of the plan.
        if (nx < 0 || nx >= kPlanSide || nz < 0 || nz >= kPlanSide) continue;
        const std::size_t n = index(nx, nz);
        if (house[n] && !seen[n]) {
          // Marked when pushed, not when popped, so a module reached from two neighbours goes on
          // the stack once.
          seen[n] = true;
          stack.push_back(n);
        }
      }
    }
  }
  return pieces;
}

// Step 9.
void check_walls(const HouseDesign& design, const ModuleGrid& map, Lister& list) {
  std::int32_t stale = 0;
  for (const WallSet& set : design.walls) {
    const Module m = cell_module(set.at);
    // A setting counts only while its module is in the house, the module across the side is not,
    // and its storey exists; storeys count from 0, so a house of 2 has 0 and 1. Stale settings are
    // gathered into one warning and skip the door rule.
    if (!map.contains(m) || map.contains(module_across(m, set.side)) || set.storey >= design.storeys) {
      ++stale;
      continue;
    }
    if (set.kind == WallKind::Door && set.storey != 0) {
      list.error(set.at, "DOOR_UPSTAIRS", "A door needs ground under it: doors go on the ground floor.");
    }
  }
  if (stale >= 1) {
    list.warning(std::nullopt, "WALLS_STALE", "{} wall setting{} no longer on an outside wall; {} left out.", stale,
                 stale == 1 ? " is" : "s are", stale == 1 ? "it is" : "they are");
  }
}

// Step 11, one row.
void check_paint(const StyleDef& style, const char* row, const Paint& paint, std::span<const SwatchDef> swatches,
                 Lister& list) {
  // A retail colour has to be a key in this style's own swatches for this row. A custom one is
  // judged by the number of its entries alone, not by their values.
  if (const auto* retail = std::get_if<RetailPaint>(&paint.value)) {
    const bool listed = std::any_of(swatches.begin(), swatches.end(),
                                    [&](const SwatchDef& s) { return s.key == retail->key; });
    if (!listed) {
      list.error(std::nullopt, "PALETTE", "The {} style has no retail {} colour \u201c{}\u201d.", style.name, row,
                 retail->key);
    }
  } else if (const auto* custom = std::get_if<CustomPaint>(&paint.value)) {
    if (custom->palette.size() != 16) {
      list.error(std::nullopt, "PALETTE", "The {} colour has {} entries; a palette has 16.", row,
                 custom->palette.size());
    }
  }
}

// Step 12.
void check_extras(const HouseDesign& design, const ModuleGrid& map, Lister& list) {
  std::set<std::tuple<Side, std::uint8_t, Cell>> walls_taken;
  // The ground-floor setting of each wall, the last one of the design's
  // walls winning: read once, not once per porch.
  std::map<std::pair<Cell, Side>, WallKind> ground_walls;
  if (std::any_of(design.extras.begin(), design.extras.end(),
                  [](const Extra& e) { return e.kind == ExtraKind::Porch; })) {
    for (const WallSet& set : design.walls) {
      // Assigning through the index overwrites an earlier setting of the same wall, which is how
      // the last one wins; emplace would keep the first.
      if (set.storey == 0) ground_walls[{set.at, set.side}] = set.kind;
    }
  }
  for (const Extra& extra : design.extras) {
    const Module m = cell_module(extra.at);
    const Module across = module_across(m, extra.side);
    const std::size_t owner = map.owner(m);
    // The module across may lie one row or column before the plan: a porch
    // on the south wall of row 0 stands in row -1, as the plan's bounds
    // allow and two built-in presets do. One past the plan's far edge (16)
    // is off it.
    const bool past_plan = across.x >= kPlanSide || across.z >= kPlanSide || across.x < -1 || across.z < -1;
    // The kNone test has to stay first, since owner is used as an index into the wings right after
    // it. The storey limit is that of the wing owning the module, so a low wing can refuse a
    // storey that a taller one allows.
    const bool off = owner == ModuleGrid::kNone ||
                     extra.storey >= effective_storeys(design, design.wings[owner]) || map.contains(across) ||
                     past_plan;
    if (off) {
      list.error(extra.at, "EXTRA_OFF", "A {} has to stand on an outside wall of the house.", extra_name(extra.kind));
    } else if (extra.kind == ExtraKind::Porch) {
      const auto under = ground_walls.find({extra.at, extra.side});
      if (extra.storey != 0 || under == ground_walls.end() || under->second != WallKind::Door) {
        list.error(extra.at, "PORCH_NO_DOOR", "A porch goes over a ground-floor door.");
      }
    } else if (extra.storey == 0) {
      list.error(extra.at, "BALCONY_GROUND", "A balcony goes on an upper storey.");
    }
    // Every extra claims its wall, even one already refused above, so a second one at the same
    // spot gets this error on top of its own.
    if (!walls_taken.emplace(extra.side, extra.storey, extra.at).second) {
      list.error(extra.at, "EXTRA_TWICE", "Two extras stand on one wall.");
    }
  }
}

// Step 13.
void check_yard(const HouseDesign& design, const Yard& yard, const ModuleGrid& map, Lister& list) {
  bool plot_ok = true;
  if (yard.size[0] == 0 || yard.size[0] > kMaxPlotSide || yard.size[1] == 0 || yard.size[1] > kMaxPlotSide) {
    list.error(yard.at, "PLOT_SIZE", "A plot is 1 to {} modules on a side.", kMaxPlotSide);
    plot_ok = false;
  } else if (plot_off_plan(yard)) {
    list.error(yard.at, "PLOT_OFF_PLAN", "The plot runs off the plan.");
    plot_ok = false;
  }
  // The tests inside compare modules with the plot, so they wait for a plot of legal size that
  // lies on the plan.
  if (plot_ok) {
    bool held = true;
    map.for_each([&](Module m, std::size_t) { held = held && in_plot(yard, m); });
    if (!held) list.error(yard.at, "PLOT_HOUSE", "The plot has to hold the whole house.");
    std::int32_t stale_gates = 0;
    for (const PlotEdge& gate : yard.gates) {
      const Module m = cell_module(gate.at);
      // A gate belongs on the plot's edge: its module is on the plot and the one across its side
      // is not. A gate between two plot modules is stale too.
      if (!in_plot(yard, m) || in_plot(yard, module_across(m, gate.side))) ++stale_gates;
    }
    std::int32_t stale_patches = 0;
    for (const Patch& patch : yard.patches) {
      const Module m = cell_module(patch.at);
      if (!in_plot(yard, m) || map.contains(m)) ++stale_patches;
    }
    if (stale_gates + stale_patches >= 1) {
      list.warning(std::nullopt, "YARD_STALE", "{} gate{} or path tile{} no longer on the plot's open ground; left out.",
                   stale_gates + stale_patches, stale_gates == 1 ? "" : "s", stale_patches == 1 ? "" : "s");
    }
    // Goes over all patches again, so a stale one with a bad material still gets an error beside
    // its share of the warning.
    for (const Patch& patch : yard.patches) {
      if (patch.material == 0 || patch.material > kMaxMaterial) {
        list.error(patch.at, "PATCH_MATERIAL", "Material {} isn't one a path or bed can take.", patch.material);
      }
    }
    for (const YardProp& prop : yard.props) {
      // Props are placed four steps to a module: a prop at [9, 6] stands in module [2, 1], the
      // remainder being dropped.
      const Cell module{static_cast<std::uint8_t>(prop.at[0] / 4), static_cast<std::uint8_t>(prop.at[1] / 4)};
      if (!is_yard_prop(prop.item)) {
        list.error(module, "PROP_UNKNOWN", "No yard prop \u201c{}\u201d.", prop.item);
      } else if (!in_plot(yard, cell_module(module))) {
        list.error(module, "PROP_OFF_PLOT", "A {} stands off the plot.", prop.item);
      }
    }
  }
  // Runs even when the plot itself was refused, and for upper storeys as well as the ground. A
  // porch in row -1 passes check_extras but fails here, since in_plot holds nothing below 0; its
  // problem is then given at row 0.
  for (const Extra& extra : design.extras) {
    const Module across = module_across(cell_module(extra.at), extra.side);
    if (!in_plot(yard, across)) {
      list.error(to_cell(across), "EXTRA_OFF_PLOT", "The {} stands off the plot.", extra_name(extra.kind));
    }
  }
}

}  // namespace

std::span<const std::string_view> yard_prop_ids() { return kYardProps; }

bool is_yard_prop(std::string_view item) {
  return std::find(kYardProps.begin(), kYardProps.end(), item) != kYardProps.end();
}

bool is_known_furniture(std::string_view item) { return furniture_footprint(item).has_value(); }

std::vector<HouseProblem> list_design_problems(const HouseDesign& design) {
  std::vector<HouseProblem> out;
  Lister list{out};

  const auto style = find_house_style(design.style);
  // Nothing below can run without a style, as the paint checks read its swatches.
  if (!style) {
    list.error(std::nullopt, "STYLE", "Unknown style \u201c{}\u201d.", design.style);
    return out;
  }

  if (design.storeys == 0 || design.storeys > kMaxStoreys) {
    list.error(std::nullopt, "STOREYS", "A house has 1 to {} storeys.", kMaxStoreys);
  } else if (design.storeys == kMaxStoreys) {
    list.warning(std::nullopt, "STOREYS_TALL",
                 "Three storeys may hide the Knight behind the house from the field camera (retail's tallest house "
                 "is 288 high).");
  }

  if (design.wings.empty()) {
    list.error(std::nullopt, "NO_WINGS", "Draw a wing to start the plan.");
    return out;
  }

  // The wing checks decide whether the plan can be looked at any further;
  // the storeys' error alone doesn't stop the check.
  const ModuleGrid map(design);
  // Kept apart from the main list so that has_error sees the wing problems alone; the main list
  // may already hold the storeys' error.
  std::vector<HouseProblem> wing_problems;
  Lister wing_list{wing_problems};
  check_wings(design, map, wing_list);
  out.insert(out.end(), wing_problems.begin(), wing_problems.end());
  if (has_error(wing_problems)) return out;

  {
    int min_x = kPlanSide, min_z = kPlanSide, max_x = -1, max_z = -1;
    if (!map.empty()) {
      min_x = std::min(min_x, map.min_x());
      min_z = std::min(min_z, map.min_z());
      max_x = std::max(max_x, map.end_x() - 1);
      // The grid's ends are one past the last module, hence the 1 taken off here and added back
      // below: columns 3 up to an end of 12 give 11 - 3 + 1 = 9, which is over the limit of 8.
      max_z = std::max(max_z, map.end_z() - 1);
    }
    const int width = max_x - min_x + 1;
    const int depth = max_z - min_z + 1;
    if (width > kMaxHouseSide || depth > kMaxHouseSide) {
      list.error(std::nullopt, "HOUSE_SIZE", "The house is {} \u00d7 {} modules; the most is {} \u00d7 {}.", width,
                 depth, kMaxHouseSide, kMaxHouseSide);
    }
  }

  check_wing_ends(design, map, list);

  if (count_pieces(map) >= 2) {
    list.warning(std::nullopt, "PLAN_PARTS", "The plan is in separate pieces: they build as one house with gaps.");
  }

  check_walls(design, map, list);

  for (const Cell& chimney : design.chimneys) {
    if (!map.contains(cell_module(chimney))) list.error(chimney, "CHIMNEY_OFF", "A chimney stands off the roof.");
  }

  const StyleDef& s = **style;
  check_paint(s, "roof", design.colours.roof, s.roof_swatches, list);
  check_paint(s, "trim", design.colours.trim, s.trim_swatches, list);
  check_paint(s, "walls", design.colours.walls, s.wall_swatches, list);

  check_extras(design, map, list);

  if (design.yard) check_yard(design, *design.yard, map, list);

  if (design.inside) {
    const auto doors = design_outside_doors(design, map);
    list_inside_problems(design, map_wing_modules(design), doors, furniture_footprint, out);
  }

  // Any error so far ends the check here, the storeys' included, while warnings let it go on. A
  // roof that can't be planned then adds one more error, with no module to blame.
  if (has_error(out)) return out;
  if (auto roof = plan_roof(design, map); !roof) {
    out.push_back(HouseProblem{true, roof.error().code, roof.error().message, std::nullopt});
  }
  return out;
}

}  // namespace tw::core::house
