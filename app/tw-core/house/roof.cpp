/*
 * Turns each wing into sloping planes, then covers the house module by module from them. plan_roof
 * lists every (module, wing) pair, sorts the list so that one module's wings lie together, and
 * takes each corner's height as the highest wing roof there. It then looks for one plane, or two
 * triangles, passing exactly through the four corners, and checks those corners against the
 * modules done before. Any misfit ends the plan with an error. Chimney tops are read off the
 * finished plan.
 */
#include "tw-core/house/roof.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <span>

#include "tw-core/house/mesh.hpp"
#include "tw-core/house/styles.hpp"

namespace tw::core::house {
namespace {

// Corner k of module m in world units.
std::array<std::int32_t, 2> corner_at(Module m, int k) {
  // Bit 0 of k steps along x and bit 1 along z: corner 2 of module (1, 1) is (128, 256).
  return {(std::int32_t{m.x} + (k & 1)) * 128, (std::int32_t{m.z} + (k >> 1)) * 128};
}

// The two ways to cut a module into triangles, in the order they are tried. All four triangles
// turn the same way round.
constexpr std::array<std::array<std::array<std::uint8_t, 3>, 2>, 2> kDiagonals = {{
    {{{0, 1, 3}, {0, 3, 2}}},  // c0 to c3
    {{{1, 3, 2}, {1, 2, 0}}},  // c1 to c2
}};

}  // namespace

// Points on the outer side of the eave line come out negative. Multiplying before dividing keeps
// the fraction of a module: 64 units in at pitch 96 is 64 * 96 / 128 = 48, where dividing first
// would give 0.
std::int32_t roof_plane_height(const RoofPlane& plane, std::int16_t pitch, std::int32_t x, std::int32_t z) {
  const std::int64_t c = plane.axis == 0 ? x : z;
  // Kept to 32 bits as the plan's arithmetic is; taken wide first so that no
  // product overflows on the way.
  return static_cast<std::int32_t>((c - plane.offset) * plane.sign * pitch / 128);
}

namespace {

// Appends the wing's planes, given how its ends meet the plan.
void add_wing_planes(const HouseDesign& design, std::size_t wing, RoofShape shape,
                     const std::array<WingEnd, 2>& ends, std::vector<RoofPlane>& planes) {
  // The index must be in range here; wing_roof_planes checks it for outside callers.
  const Wing& w = design.wings[wing];
  const bool along_x = w.along == Axis::X;
  const std::int32_t cross = along_x ? w.at[1] : w.at[0];
  const std::int32_t start = along_x ? w.at[0] : w.at[1];
  const std::uint8_t side_axis = along_x ? 1 : 0;
  const std::uint8_t end_axis = along_x ? 0 : 1;
  planes.push_back({wing, cross * 128, 1, along_x ? Side::South : Side::West, side_axis});
  // A wing is two modules wide, so its far eave lies 256 units from the near one.
  planes.push_back({wing, cross * 128 + 256, -1, along_x ? Side::North : Side::East, side_axis});
  if (shape == RoofShape::Hip) {
    // Only an open end slopes. At any other kind of end the side planes simply run out to it.
    if (ends[0].kind == EndJoin::Open)
      planes.push_back({wing, start * 128, 1, along_x ? Side::West : Side::South, end_axis});
    if (ends[1].kind == EndJoin::Open)
      planes.push_back({wing, (start + w.length) * 128, -1, along_x ? Side::East : Side::North, end_axis});
  }
}

// Module corners already roofed, keyed by corner and eave: an open-addressed
// table sized once for every corner the plan can touch.
class CornerHeights {
 public:
  // The size is a power of two so that a mask can replace the modulo, and at least twice the
  // corner count so that a probe always reaches an empty slot. 24 corners give 64 slots, the first
  // doubling of 16 to reach 48.
  explicit CornerHeights(std::size_t corners) {
    std::size_t size = 16;
    while (size < corners * 2) size *= 2;
    keys_.assign(size, kEmpty);
    heights_.resize(size);
  }
  // False when the corner was roofed before at another height.
  bool agree(int x, int z, std::int16_t eave, std::int32_t height) {
    // x and z are module corners, -32768 .. 32768: 17 bits each.
    const std::uint64_t key = (static_cast<std::uint64_t>(x + 32768) << 40) |
                              (static_cast<std::uint64_t>(z + 32768) << 16) | static_cast<std::uint16_t>(eave);
    const std::size_t mask = keys_.size() - 1;
    // Linear probing from the multiplied key's upper half, wrapping round at the end of the table.
    for (std::size_t at = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;;
         at = (at + 1) & mask) {
      if (keys_[at] == kEmpty) {
        keys_[at] = key;
        heights_[at] = height;
        return true;
      }
      // The eave is part of the key, so roofs at different eaves never compare heights, even where
      // they share a corner.
      if (keys_[at] == key) return heights_[at] == height;
    }
  }

 private:
  // No real key has all bits set: the bits between the x and z parts stay zero.
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};
  std::vector<std::uint64_t> keys_;
  std::vector<std::int32_t> heights_;
};

}  // namespace

std::vector<RoofPlane> wing_roof_planes(const HouseDesign& design, const ModuleMap& map, std::size_t wing,
                                        RoofShape shape) {
  if (wing >= design.wings.size()) return {};
  std::vector<RoofPlane> planes;
  // Only a hip roof reads the ends, so other shapes pass default ones and skip the lookup.
  const auto ends = shape == RoofShape::Hip ? wing_end_joins(design, map, wing) : std::array<WingEnd, 2>{};
  add_wing_planes(design, wing, shape, ends, planes);
  return planes;
}

EditResult<RoofPlan> plan_roof(const HouseDesign& design, const ModuleMap& map) {
  return plan_roof(design, ModuleGrid(map));
}

EditResult<RoofPlan> plan_roof(const HouseDesign& design, const ModuleGrid& grid) {
  const auto style = find_house_style(design.style);
  if (!style) return std::unexpected(style.error());
  const std::int16_t pitch = (*style)->pitch;
  const std::int32_t top = style_top(**style);
  const RoofShape shape = design.roof.value_or((*style)->shape);
  const std::size_t wings = design.wings.size();

  // Wing i's planes are planes[first[i] .. first[i + 1]).
  std::vector<RoofPlane> planes;
  planes.reserve(wings * 4);
  // The extra last entry closes the final wing's range.
  std::vector<std::size_t> first(wings + 1, 0);
  // What covers each module: (x, z, wing) packed so that sorting orders by
  // module, then wing.
  std::vector<std::uint64_t> cover;
  auto covers = [&](Module m, std::size_t wing) {
    if (!grid.contains(m)) return;
    // Flipping the sign bit makes unsigned order match signed order: -1 becomes 0x7FFF and 0
    // becomes 0x8000.
    cover.push_back((static_cast<std::uint64_t>(static_cast<std::uint16_t>(m.x ^ 0x8000)) << 48) |
                    (static_cast<std::uint64_t>(static_cast<std::uint16_t>(m.z ^ 0x8000)) << 32) |
                    static_cast<std::uint32_t>(wing));
  };
  cover.reserve(grid.size() + 4 * wings);
  for (std::size_t i = 0; i < wings; ++i) {
    const Wing& w = design.wings[i];
    const auto ends = wing_end_joins(design, grid, i);
    first[i] = planes.size();
    add_wing_planes(design, i, shape, ends, planes);
    // A wing of length 0 covers nothing, so its width is dropped to 0 as well.
    const int x_extent = w.along == Axis::X ? w.length : (w.length == 0 ? 0 : 2);
    const int z_extent = w.along == Axis::X ? (w.length == 0 ? 0 : 2) : w.length;
    for (int dz = 0; dz < z_extent; ++dz)
      for (int dx = 0; dx < x_extent; ++dx) covers(Module{wrap16(w.at[0] + dx), wrap16(w.at[1] + dz)}, i);
    for (int e = 0; e < 2; ++e) {
      if (ends[e].kind != EndJoin::Joins) continue;
      // The two modules just beyond the end, as the plan grid finds them.
      const int reach = e == 0 ? -1 : w.length;
      // A wing along z from (1, 2) that joins at its start also covers (1, 1) and (2, 1). Those
      // modules then have two wings, which is where valleys arise.
      for (int across = 0; across < 2; ++across) {
        const Module m = w.along == Axis::X
                             ? Module{wrap16(w.at[0] + reach), wrap16(w.at[1] + across)}
                             : Module{wrap16(w.at[0] + across), wrap16(w.at[1] + reach)};
        covers(m, i);
      }
    }
  }
  first[wings] = planes.size();
  // A wing covers a module once, so this is the order the wings were met in.
  std::sort(cover.begin(), cover.end());

  // Each module has at least one cover entry and four corners, so this bound can't be exceeded.
  CornerHeights corners_seen(cover.size() * 4);
  RoofPlan plan;
  for (std::size_t g = 0; g < cover.size();) {
    // Equal upper halves mean the same module, so g to g_end holds all its wings, lowest index
    // first.
    std::size_t g_end = g + 1;
    while (g_end < cover.size() && (cover[g_end] >> 32) == (cover[g] >> 32)) ++g_end;
    const Module m{static_cast<std::int16_t>(static_cast<std::uint16_t>(cover[g] >> 48) ^ 0x8000),
                   static_cast<std::int16_t>(static_cast<std::uint16_t>(cover[g] >> 32) ^ 0x8000)};
    auto wing_at = [&](std::size_t c) { return static_cast<std::size_t>(static_cast<std::uint32_t>(cover[c])); };
    // The owner alone sets the eave, even when several wings cover the module.
    const std::size_t owner = grid.owner(m);
    const std::int16_t eave = wrap16(top + 128 * std::int32_t{effective_storeys(design, design.wings[owner])});

    std::array<std::array<std::int32_t, 2>, 4> at{};
    std::array<std::int32_t, 4> heights{};
    // Within a wing the lowest plane is the roof surface; between wings the highest surface wins.
    // Take the valley module (1, 1) of a T at pitch 64, with wing 0 along x from (0, 0) and wing 1
    // along z from (1, 2). At corner 3 wing 0 is down to 0 and wing 1 stands at 64, so the height
    // is 64.
    for (int k = 0; k < 4; ++k) {
      at[k] = corner_at(m, k);
      std::int32_t high = std::numeric_limits<std::int32_t>::min();
      for (std::size_t c = g; c < g_end; ++c) {
        const std::size_t i = wing_at(c);
        const std::span<const RoofPlane> own(planes.data() + first[i], planes.data() + first[i + 1]);
        std::int32_t low = std::numeric_limits<std::int32_t>::max();
        for (const RoofPlane& p : own) low = std::min(low, roof_plane_height(p, pitch, at[k][0], at[k][1]));
        high = std::max(high, low);
      }
      heights[k] = high;
    }

    auto fits = [&](const RoofPlane& p, std::span<const std::uint8_t> corners) {
      return std::ranges::all_of(
          corners, [&](std::uint8_t k) { return roof_plane_height(p, pitch, at[k][0], at[k][1]) == heights[k]; });
    };
    // The first plane, wing by wing in cover order, through the corners.
    auto first_fit = [&](std::span<const std::uint8_t> corners) -> const RoofPlane* {
      // When several planes fit, the lower wing index wins, and within a wing the side planes come
      // before the hip ends.
      for (std::size_t c = g; c < g_end; ++c) {
        const std::size_t i = wing_at(c);
        for (std::size_t p = first[i]; p < first[i + 1]; ++p)
          if (fits(planes[p], corners)) return &planes[p];
      }
      return nullptr;
    };

    std::vector<RoofFace> faces;
    static constexpr std::array<std::uint8_t, 4> kWhole = {0, 1, 2, 3};
    if (const RoofPlane* p = first_fit(kWhole)) {
      faces.push_back({*p, {0, 1, 2, 3}});
    } else {
      // At a hip corner with heights 0, 0, 0, 64 no single plane fits, but the first cut does: the
      // south plane through 0, 1, 3 and the west plane through 0, 3, 2.
      for (const auto& diagonal : kDiagonals) {
        const RoofPlane* a = first_fit(diagonal[0]);
        const RoofPlane* b = a ? first_fit(diagonal[1]) : nullptr;
        if (a && b) {
          faces.reserve(2);
          faces.push_back({*a, {diagonal[0].begin(), diagonal[0].end()}});
          faces.push_back({*b, {diagonal[1].begin(), diagonal[1].end()}});
          break;
        }
      }
      if (faces.empty())
        return edit_error("ROOF_JOIN", "The roof over module {}, {} can't be built from these wings yet.", m.x, m.z);
    }

    // Neighbours are planned separately, so a shared corner could come out at two heights and
    // leave a gap. The later module in the order is the one named.
    for (int k = 0; k < 4; ++k) {
      if (!corners_seen.agree(m.x + (k & 1), m.z + (k >> 1), eave, heights[k]))
        return edit_error("ROOF_JOIN", "The roof doesn't meet itself at module {}, {}.", m.x, m.z);
    }
    plan.emplace_hint(plan.end(), m, ModuleRoof{std::move(faces), heights, eave});
    g = g_end;
  }
  return plan;
}

EditResult<std::vector<ChimneyTop>> design_chimney_tops(const HouseDesign& design) {
  const auto style = find_house_style(design.style);
  if (!style) return std::unexpected(style.error());
  const auto plan = plan_roof(design, ModuleGrid(design));
  if (!plan) return std::unexpected(plan.error());
  std::vector<ChimneyTop> tops;
  for (const Cell& c : design.chimneys) {
    const auto roof = plan->find(cell_module(c));
    // A chimney off the house is skipped without an error, so the result may be shorter than the
    // design's list; each top carries its cell for that reason.
    if (roof == plan->end()) continue;
    tops.push_back({c, wrap16(std::int32_t{roof->second.eave} + (*style)->pitch + 32)});
  }
  return tops;
}

}  // namespace tw::core::house
