#include "tw-core/house/roof.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <span>
#include <tuple>

#include "tw-core/house/styles.hpp"

namespace tw::core::house {
namespace {

std::int16_t wrap16(std::int32_t v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v)); }

// Corner k of module m in world units.
std::array<std::int32_t, 2> corner_at(Module m, int k) {
  return {(std::int32_t{m.x} + (k & 1)) * 128, (std::int32_t{m.z} + (k >> 1)) * 128};
}

// The wing's own roof at a point: the lowest of its planes.
std::int32_t wing_roof_height(const std::vector<RoofPlane>& planes, std::int16_t pitch, std::int32_t x,
                              std::int32_t z) {
  std::int32_t low = std::numeric_limits<std::int32_t>::max();
  for (const RoofPlane& p : planes) low = std::min(low, roof_plane_height(p, pitch, x, z));
  return low;
}

constexpr std::array<std::array<std::array<std::uint8_t, 3>, 2>, 2> kDiagonals = {{
    {{{0, 1, 3}, {0, 3, 2}}},  // c0 to c3
    {{{1, 3, 2}, {1, 2, 0}}},  // c1 to c2
}};

}  // namespace

std::int32_t roof_plane_height(const RoofPlane& plane, std::int16_t pitch, std::int32_t x, std::int32_t z) {
  const std::int64_t c = plane.axis == 0 ? x : z;
  // Kept to 32 bits as the plan's arithmetic is; taken wide first so that no
  // product overflows on the way.
  return static_cast<std::int32_t>((c - plane.offset) * plane.sign * pitch / 128);
}

std::vector<RoofPlane> wing_roof_planes(const HouseDesign& design, const ModuleMap& map, std::size_t wing,
                                        RoofShape shape) {
  if (wing >= design.wings.size()) return {};
  const Wing& w = design.wings[wing];
  const bool along_x = w.along == Axis::X;
  const std::int32_t cross = along_x ? w.at[1] : w.at[0];
  const std::int32_t start = along_x ? w.at[0] : w.at[1];
  const std::uint8_t side_axis = along_x ? 1 : 0;
  const std::uint8_t end_axis = along_x ? 0 : 1;
  std::vector<RoofPlane> planes;
  planes.push_back({wing, cross * 128, 1, along_x ? Side::South : Side::West, side_axis});
  planes.push_back({wing, cross * 128 + 256, -1, along_x ? Side::North : Side::East, side_axis});
  if (shape == RoofShape::Hip) {
    const auto ends = wing_end_joins(design, map, wing);
    if (ends[0].kind == EndJoin::Open)
      planes.push_back({wing, start * 128, 1, along_x ? Side::West : Side::South, end_axis});
    if (ends[1].kind == EndJoin::Open)
      planes.push_back({wing, (start + w.length) * 128, -1, along_x ? Side::East : Side::North, end_axis});
  }
  return planes;
}

EditResult<RoofPlan> plan_roof(const HouseDesign& design, const ModuleMap& map) {
  const auto style = find_house_style(design.style);
  if (!style) return std::unexpected(style.error());
  const std::int16_t pitch = (*style)->pitch;
  const std::int32_t top = style_top(**style);
  const RoofShape shape = design.roof.value_or((*style)->shape);

  std::vector<std::vector<RoofPlane>> planes(design.wings.size());
  for (std::size_t i = 0; i < design.wings.size(); ++i) planes[i] = wing_roof_planes(design, map, i, shape);

  std::map<Module, std::vector<std::size_t>> cover;
  for (std::size_t i = 0; i < design.wings.size(); ++i) {
    for (const Module& m : wing_modules(design.wings[i])) cover[m].push_back(i);
    const auto ends = wing_end_joins(design, map, i);
    const Wing& w = design.wings[i];
    for (int e = 0; e < 2; ++e) {
      if (ends[e].kind != EndJoin::Joins) continue;
      // The two modules just beyond the end, as the plan grid finds them.
      const int reach = e == 0 ? -1 : w.length;
      for (int across = 0; across < 2; ++across) {
        const Module m = w.along == Axis::X
                             ? Module{wrap16(w.at[0] + reach), wrap16(w.at[1] + across)}
                             : Module{wrap16(w.at[0] + across), wrap16(w.at[1] + reach)};
        cover[m].push_back(i);
      }
    }
  }

  std::map<std::tuple<std::int32_t, std::int32_t, std::int16_t>, std::int32_t> corners_seen;
  RoofPlan plan;
  for (const auto& [m, wings] : cover) {
    const auto owner = map.find(m);
    if (owner == map.end()) continue;
    const std::int16_t eave =
        wrap16(top + 128 * std::int32_t{effective_storeys(design, design.wings[owner->second])});

    std::array<std::array<std::int32_t, 2>, 4> at{};
    std::array<std::int32_t, 4> heights{};
    for (int k = 0; k < 4; ++k) {
      at[k] = corner_at(m, k);
      std::int32_t high = std::numeric_limits<std::int32_t>::min();
      for (std::size_t i : wings) high = std::max(high, wing_roof_height(planes[i], pitch, at[k][0], at[k][1]));
      heights[k] = high;
    }

    std::vector<const RoofPlane*> candidates;
    for (std::size_t i : wings)
      for (const RoofPlane& p : planes[i]) candidates.push_back(&p);
    auto fits = [&](const RoofPlane& p, std::span<const std::uint8_t> corners) {
      return std::ranges::all_of(
          corners, [&](std::uint8_t k) { return roof_plane_height(p, pitch, at[k][0], at[k][1]) == heights[k]; });
    };
    auto first_fit = [&](std::span<const std::uint8_t> corners) -> const RoofPlane* {
      for (const RoofPlane* p : candidates)
        if (fits(*p, corners)) return p;
      return nullptr;
    };

    std::vector<RoofFace> faces;
    static constexpr std::array<std::uint8_t, 4> kWhole = {0, 1, 2, 3};
    if (const RoofPlane* p = first_fit(kWhole)) {
      faces.push_back({*p, {0, 1, 2, 3}});
    } else {
      for (const auto& diagonal : kDiagonals) {
        const RoofPlane* a = first_fit(diagonal[0]);
        const RoofPlane* b = a ? first_fit(diagonal[1]) : nullptr;
        if (a && b) {
          faces.push_back({*a, {diagonal[0].begin(), diagonal[0].end()}});
          faces.push_back({*b, {diagonal[1].begin(), diagonal[1].end()}});
          break;
        }
      }
      if (faces.empty())
        return edit_error("ROOF_JOIN", "The roof over module {}, {} can't be built from these wings yet.", m.x, m.z);
    }

    for (int k = 0; k < 4; ++k) {
      const auto [it, fresh] = corners_seen.try_emplace({at[k][0], at[k][1], eave}, heights[k]);
      if (!fresh && it->second != heights[k])
        return edit_error("ROOF_JOIN", "The roof doesn't meet itself at module {}, {}.", m.x, m.z);
    }
    plan.emplace(m, ModuleRoof{std::move(faces), heights, eave});
  }
  return plan;
}

EditResult<std::vector<ChimneyTop>> design_chimney_tops(const HouseDesign& design) {
  const auto style = find_house_style(design.style);
  if (!style) return std::unexpected(style.error());
  const auto plan = plan_roof(design, map_wing_modules(design));
  if (!plan) return std::unexpected(plan.error());
  std::vector<ChimneyTop> tops;
  for (const Cell& c : design.chimneys) {
    const auto roof = plan->find(cell_module(c));
    if (roof == plan->end()) continue;
    tops.push_back({c, wrap16(std::int32_t{roof->second.eave} + (*style)->pitch + 32)});
  }
  return tops;
}

}  // namespace tw::core::house
