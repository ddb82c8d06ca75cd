#include "tw-core/house/plan_svg.hpp"

#include <algorithm>
#include <iterator>
#include <map>
#include <utility>

#include <fmt/format.h>

#include "tw-core/house/plan.hpp"

namespace tw::core::house {
namespace {

constexpr int kModule = 24;
constexpr int kMargin = 12;

constexpr std::array<Side, 4> kSides = {Side::North, Side::East, Side::South, Side::West};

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

}  // namespace

std::string draw_plan_svg(const HouseDesign& design) {
  const ModuleMap map = map_wing_modules(design);
  int min_x = 0, min_z = 0, end_x = 1, end_z = 1;
  if (!map.empty()) {
    const PlanBounds b = design_plan_bounds(design);
    min_x = b.min_x;
    min_z = b.min_z;
    end_x = b.end_x;
    end_z = b.end_z;
    if (design.yard) {
      const Yard& y = *design.yard;
      const Cell far = plot_end(y);  // at + size, in module bytes
      min_x = std::min<int>(min_x, y.at[0]);
      min_z = std::min<int>(min_z, y.at[1]);
      end_x = std::max<int>(end_x, far[0]);
      end_z = std::max<int>(end_z, far[1]);
    }
  }
  const Frame f{min_x, end_z};
  const int width = (end_x - min_x) * kModule + kModule;
  const int height = (end_z - min_z) * kModule + kModule;

  std::string out;
  auto it = std::back_inserter(out);
  fmt::format_to(it, R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 {} {}" width="{}" height="{}">)", width,
                 height, width, height);

  if (design.yard) {
    const Yard& y = *design.yard;
    fmt::format_to(it,
                   R"(<rect x="{}" y="{}" width="{}" height="{}" )"
                   R"(fill="#e3e8d6" stroke="#8c9a74" stroke-width="1.5"{}/>)",
                   f.x(y.at[0]), f.y(y.at[1] + y.size[1] - 1), y.size[0] * kModule, y.size[1] * kModule,
                   y.fence ? "" : R"( stroke-dasharray="4 3")");
  }

  for (const auto& [m, wing] : map)
    fmt::format_to(it, R"(<rect x="{}" y="{}" width="{}" height="{}" fill="#d8c9ab"/>)", f.x(m.x), f.y(m.z), kModule,
                   kModule);

  for (const auto& [m, wing] : map) {
    for (Side side : kSides) {
      if (map.contains(module_across(m, side))) continue;
      const Edge e = edge_of(f, m, side);
      fmt::format_to(it,
                     R"(<line x1="{}" y1="{}" x2="{}" y2="{}" )"
                     R"(stroke="#4a3d2c" stroke-width="2.5" stroke-linecap="square"/>)",
                     e.x1, e.y1, e.x2, e.y2);
    }
  }

  // Ground-floor settings: the last one for a module and side counts.
  std::map<std::pair<Module, Side>, WallKind> ground;
  for (const WallSet& s : design.walls)
    if (s.storey == 0) ground[{cell_module(s.at), s.side}] = s.kind;
  for (const auto& [where, kind] : ground) {
    const auto& [m, side] = where;
    if (kind == WallKind::Logs || !map.contains(m) || map.contains(module_across(m, side))) continue;
    const Edge e = edge_of(f, m, side);
    const int dx = (e.x2 - e.x1) / 4, dy = (e.y2 - e.y1) / 4;
    const bool window = kind == WallKind::Window;
    fmt::format_to(it, R"(<line x1="{}" y1="{}" x2="{}" y2="{}" stroke="{}" stroke-width="{}"/>)", e.x1 + dx,
                   e.y1 + dy, e.x2 - dx, e.y2 - dy, window ? "#6f9cc4" : "#a8452c", window ? 4 : 5);
  }

  for (const Extra& x : design.extras) {
    const Module m = module_across(cell_module(x.at), x.side);
    fmt::format_to(it,
                   R"(<rect x="{}" y="{}" width="18" height="18" )"
                   R"(fill="none" stroke="#4a3d2c" stroke-width="1"{}/>)",
                   f.x(m.x) + 3, f.y(m.z) + 3, x.storey == 0 ? "" : R"( stroke-dasharray="3 2")");
  }

  for (const Cell& c : design.chimneys)
    fmt::format_to(it, R"(<rect x="{}" y="{}" width="8" height="8" fill="#4a3d2c"/>)", f.x(c[0]) + 8, f.y(c[1]) + 8);

  out += "</svg>";
  return out;
}

}  // namespace tw::core::house
