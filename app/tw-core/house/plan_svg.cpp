/*
 * Turns a house design into one line of SVG text. The visible bounds come first, from the module
 * grid, the modules the extras stand on and the yard, and give the Frame that maps modules to
 * pixels for the shapes that follow. Elements are then appended to a single string through Writer,
 * layer by layer: yard, house modules, outer walls, window and door marks, extras, chimneys. SVG
 * paints later elements over earlier ones, so the order of these blocks decides what stays
 * visible.
 */
#include "tw-core/house/plan_svg.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <string_view>
#include <vector>

#include "tw-core/house/plan.hpp"

namespace tw::core::house {
namespace {

// The module and mark sizes are also spelled out in the SVG literals below (24, 18 and 8), so a
// change here has to be made there too.
constexpr int kModule = 24;
constexpr int kMargin = 12;

constexpr std::array<Side, 4> kSides = {Side::North, Side::East, Side::South, Side::West};

// Flips z, since SVG's y grows downward: y gives the top of a module's square. With end_z 2, row 1
// starts at y 12 and row 0 at y 36.
struct Frame {
  int min_x = 0;
  int end_z = 0;
  int x(int module_x) const { return (module_x - min_x) * kModule + kMargin; }
  int y(int module_z) const { return (end_z - module_z - 1) * kModule + kMargin; }
};

struct Edge {
  int x1, y1, x2, y2;
};

// The edge of module m's square on `side`.
Edge edge_of(const Frame& f, Module m, Side side) {
  const int left = f.x(m.x), right = f.x(m.x + 1), top = f.y(m.z), bottom = top + kModule;
  switch (side) {
    case Side::North: return {left, top, right, top};
    case Side::East: return {right, top, right, bottom};
    case Side::South: return {left, bottom, right, bottom};
    case Side::West: return {left, top, left, bottom};
  }
  return {};
}

// Appends text and decimal integers, as "{}" would format them.
struct Writer {
  std::string& out;
  void piece(std::string_view text) { out.append(text); }
  void piece(const char* text) { out.append(text); }
  void piece(int v) {
    // Room for the longest int, -2147483648, at 11 characters; to_chars adds no terminator.
    char digits[12];
    const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    out.append(digits, end);
  }
  template <class... Pieces>
  void put(const Pieces&... pieces) {
    (piece(pieces), ...);
  }
};

}  // namespace

std::string draw_plan_svg(const HouseDesign& design) {
  const ModuleGrid grid(design);
  // A design without house modules keeps these bounds, one module, and so a 48 by 48 picture; its
  // extras and yard are still drawn but don't widen it.
  int min_x = 0, min_z = 0, end_x = 1, end_z = 1;
  if (!grid.empty()) {
    // The plan's bounds: the wing modules and the modules across the
    // extras' sides (none of them wraps: cells are bytes).
    min_x = grid.min_x();
    min_z = grid.min_z();
    end_x = grid.end_x();
    end_z = grid.end_z();
    for (const Extra& e : design.extras) {
      const Module m = module_across(cell_module(e.at), e.side);
      min_x = std::min<int>(min_x, m.x);
      min_z = std::min<int>(min_z, m.z);
      end_x = std::max<int>(end_x, m.x + 1);
      end_z = std::max<int>(end_z, m.z + 1);
    }
    if (design.yard) {
      const Yard& y = *design.yard;
      // The end wraps as a byte: a plot at 250 of size 10 ends at 4. The rectangle below still
      // uses the full size.
      const Cell far = plot_end(y);  // at + size, in module bytes
      min_x = std::min<int>(min_x, y.at[0]);
      min_z = std::min<int>(min_z, y.at[1]);
      end_x = std::max<int>(end_x, far[0]);
      end_z = std::max<int>(end_z, far[1]);
    }
  }
  const Frame f{min_x, end_z};
  // The added module is the two margins of 12.
  const int width = (end_x - min_x) * kModule + kModule;
  const int height = (end_z - min_z) * kModule + kModule;

  std::string out;
  out.reserve(256 + grid.size() * 160 + (design.walls.size() + design.extras.size() + design.chimneys.size()) * 100);
  Writer w{out};
  w.put(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 )", width, " ", height, R"(" width=")", width,
        R"(" height=")", height, R"(">)");

  if (design.yard) {
    const Yard& y = *design.yard;
    // The top edge belongs to the plot's northernmost row, at + size - 1. A missing fence is shown
    // by dashes.
    w.put(R"(<rect x=")", f.x(y.at[0]), R"(" y=")", f.y(y.at[1] + y.size[1] - 1), R"(" width=")",
          y.size[0] * kModule, R"(" height=")", y.size[1] * kModule,
          R"(" fill="#e3e8d6" stroke="#8c9a74" stroke-width="1.5")",
          y.fence ? std::string_view{} : std::string_view{R"( stroke-dasharray="4 3")"}, "/>");
  }

  grid.for_each([&](Module m, std::size_t) {
    w.put(R"(<rect x=")", f.x(m.x), R"(" y=")", f.y(m.z), R"(" width="24" height="24" fill="#d8c9ab"/>)");
  });

  // Runs after all the fills, so that no neighbour's square covers half of a wall's stroke.
  grid.for_each([&](Module m, std::size_t) {
    for (Side side : kSides) {
      if (grid.contains(module_across(m, side))) continue;
      const Edge e = edge_of(f, m, side);
      w.put(R"(<line x1=")", e.x1, R"(" y1=")", e.y1, R"(" x2=")", e.x2, R"(" y2=")", e.y2,
            R"(" stroke="#4a3d2c" stroke-width="2.5" stroke-linecap="square"/>)");
    }
  });

  // Ground-floor settings of the house modules' walls, by module and side:
  // the last one for a module and side counts.
  if (!grid.empty()) {
    const std::size_t depth = static_cast<std::size_t>(grid.end_z() - grid.min_z());
    // Four slots a module, one a side, laid out column by column in x. The module has to lie
    // within the grid's bounds, hence the contains check before each write.
    auto slot = [&](Module m, Side side) {
      return (static_cast<std::size_t>(m.x - grid.min_x()) * depth + static_cast<std::size_t>(m.z - grid.min_z())) *
                 4 +
             static_cast<std::size_t>(side);
    };
    constexpr std::uint8_t kUnset = 0xFF;
    std::vector<std::uint8_t> ground;
    for (const WallSet& s : design.walls) {
      if (s.storey != 0 || !grid.contains(cell_module(s.at))) continue;
      // Allocated at the first setting that counts, so a design with none skips the second walk.
      if (ground.empty())
        ground.assign(static_cast<std::size_t>(grid.end_x() - grid.min_x()) * depth * 4, kUnset);
      ground[slot(cell_module(s.at), s.side)] = static_cast<std::uint8_t>(s.kind);
    }
    if (!ground.empty()) {
      grid.for_each([&](Module m, std::size_t) {
        for (Side side : kSides) {
          const std::uint8_t set = ground[slot(m, side)];
          if (set == kUnset) continue;
          const auto kind = static_cast<WallKind>(set);
          // Logs needs no mark, as the wall line is there already; a later Logs also takes back an
          // earlier window or door.
          if (kind == WallKind::Logs || grid.contains(module_across(m, side))) continue;
          const Edge e = edge_of(f, m, side);
          // A quarter off each end leaves the middle 12 pixels: an edge from 12 to 36 is marked
          // from 18 to 30.
          const int dx = (e.x2 - e.x1) / 4, dy = (e.y2 - e.y1) / 4;
          const bool window = kind == WallKind::Window;
          w.put(R"(<line x1=")", e.x1 + dx, R"(" y1=")", e.y1 + dy, R"(" x2=")", e.x2 - dx, R"(" y2=")", e.y2 - dy,
                window ? R"(" stroke="#6f9cc4" stroke-width="4"/>)" : R"(" stroke="#a8452c" stroke-width="5"/>)");
        }
      });
    }
  }

  for (const Extra& x : design.extras) {
    const Module m = module_across(cell_module(x.at), x.side);
    w.put(R"(<rect x=")", f.x(m.x) + 3, R"(" y=")", f.y(m.z) + 3,
          R"(" width="18" height="18" fill="none" stroke="#4a3d2c" stroke-width="1")",
          x.storey == 0 ? std::string_view{} : std::string_view{R"( stroke-dasharray="3 2")"}, "/>");
  }

  for (const Cell& c : design.chimneys)
    w.put(R"(<rect x=")", f.x(c[0]) + 8, R"(" y=")", f.y(c[1]) + 8, R"(" width="8" height="8" fill="#4a3d2c"/>)");

  out += "</svg>";
  return out;
}

}  // namespace tw::core::house
