// Writes the back end's answers on a set of walk-height layers as JSON, for
// the World editor page's copy of the same rules to be checked against: per
// layer the cell kinds and standable fine points of the walk map, the probe
// of chosen points (the Move tool's drop test) and the reach of trigger boxes
// (the Door tool's check); and per pair of layers the bytes the chunk file's
// rows of walk heights and of zones take (the brushes' size check). Layers
// and answers are written as runs of [value, count] in cell order.
//
//   tw_make_page_vectors <file>            writes the vectors
//   tw_make_page_vectors --check <file>    fails when <file> differs from them

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "tw-core/edit/area/chunk_model.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/world/walk_map.hpp"
#include "tw-core/testing/helper_options.hpp"

namespace {

namespace world = tw::core::world;
namespace json = tw::core::json;

struct ProbeCase {
  std::int32_t x = 0, z = 0;
  std::string kind;  // "outside", "floor", "none", "wall"
  std::optional<std::int32_t> height;
  std::optional<std::int32_t> climb;  // walls: the least rise to floor within 8 cells

  static constexpr auto json_record() {
    using namespace json;
    return record<ProbeCase>("ProbeCase", field("x", &ProbeCase::x), field("z", &ProbeCase::z),
                             field("kind", &ProbeCase::kind), field("height", &ProbeCase::height),
                             field("climb", &ProbeCase::climb));
  }
};

struct ReachCase {
  std::int32_t x = 0, z = 0;
  std::string kind;  // "outside", "reaches", "far", "nofloor"
  std::optional<std::int32_t> gap;
  std::optional<std::int32_t> nx, nz;

  static constexpr auto json_record() {
    using namespace json;
    return record<ReachCase>("ReachCase", field("x", &ReachCase::x), field("z", &ReachCase::z),
                             field("kind", &ReachCase::kind), field("gap", &ReachCase::gap),
                             field("nx", &ReachCase::nx), field("nz", &ReachCase::nz));
  }
};

using Runs = std::vector<std::vector<std::int32_t>>;

struct FloorCase {
  std::string name;
  std::uint32_t chunk = 0;
  std::vector<std::vector<std::int32_t>> anchors;  // [x, z]
  Runs heights;
  Runs kinds;  // 0 floor, 1 wall top, 2 no ground
  Runs stand;  // stand bits per cell
  std::vector<ProbeCase> probes;
  std::vector<ReachCase> reaches;

  static constexpr auto json_record() {
    using namespace json;
    return record<FloorCase>("FloorCase", field("name", &FloorCase::name), field("chunk", &FloorCase::chunk),
                             field("anchors", &FloorCase::anchors), field("heights", &FloorCase::heights),
                             field("kinds", &FloorCase::kinds), field("stand", &FloorCase::stand),
                             field("probes", &FloorCase::probes), field("reaches", &FloorCase::reaches));
  }
};

struct LayerCase {
  std::string name;
  std::vector<std::vector<std::int32_t>> heights;
  std::vector<std::vector<std::int32_t>> zones;
  std::uint32_t a = 0;  // bytes of the walk-height rows
  std::uint32_t b = 0;  // bytes of the zone rows

  static constexpr auto json_record() {
    using namespace json;
    return record<LayerCase>("LayerCase", field("name", &LayerCase::name), field("heights", &LayerCase::heights),
                             field("zones", &LayerCase::zones), field("a", &LayerCase::a), field("b", &LayerCase::b));
  }
};

struct Vectors {
  std::vector<FloorCase> floors;
  std::vector<LayerCase> layers;
  static constexpr auto json_record() {
    using namespace json;
    return record<Vectors>("Vectors", field("floors", &Vectors::floors), field("layers", &Vectors::layers));
  }
};

template <class T>
Runs runs_of(const std::vector<T>& values) {
  Runs out;
  for (const T v : values) {
    const auto n = static_cast<std::int32_t>(v);
    if (!out.empty() && out.back()[0] == n) {
      ++out.back()[1];
    } else {
      out.push_back({n, 1});
    }
  }
  return out;
}

// A layer of heights; rectangles are [c0, c1) x [r0, r1) in cells.
struct Layer {
  std::vector<std::uint16_t> cells = std::vector<std::uint16_t>(16384, 0);
  void fill(std::uint32_t c0, std::uint32_t r0, std::uint32_t c1, std::uint32_t r1, std::int16_t h) {
    for (std::uint32_t r = r0; r < r1; ++r)
      for (std::uint32_t c = c0; c < c1; ++c) cells[r * 128 + c] = static_cast<std::uint16_t>(h);
  }
  void set(std::uint32_t c, std::uint32_t r, std::int16_t h) { cells[r * 128 + c] = static_cast<std::uint16_t>(h); }
};

std::int32_t centre(std::uint32_t cell) { return static_cast<std::int32_t>(cell) * 32 - 2048 + 16; }

FloorCase floor_case(std::string name, std::uint32_t chunk, const Layer& layer,
                     const std::vector<world::WalkPoint>& anchors,
                     const std::vector<std::pair<std::int32_t, std::int32_t>>& points) {
  const world::WalkMap map = world::build_walk_map_from_heights(chunk, layer.cells, anchors);
  FloorCase out;
  out.name = std::move(name);
  out.chunk = chunk;
  for (const world::WalkPoint& a : anchors) out.anchors.push_back({a.x, a.z});
  std::vector<std::int16_t> signed_heights(layer.cells.begin(), layer.cells.end());
  out.heights = runs_of(signed_heights);
  out.kinds = runs_of(map.kinds);
  out.stand = runs_of(map.stand_bits);
  for (const auto& [x, z] : points) {
    ProbeCase p{x, z, "", std::nullopt, std::nullopt};
    const world::WalkProbe probe = world::probe_walk_cell(map, x, z);
    if (std::holds_alternative<world::probe::Outside>(probe)) {
      p.kind = "outside";
    } else if (const auto* f = std::get_if<world::probe::Floor>(&probe)) {
      p.kind = "floor";
      p.height = f->height;
    } else if (const auto* n = std::get_if<world::probe::NoFloor>(&probe)) {
      p.kind = "none";
      p.height = n->height;
    } else {
      const auto& w = std::get<world::probe::WallTop>(probe);
      p.kind = "wall";
      p.height = w.height;
      if (w.found) p.climb = w.climb;
    }
    out.probes.push_back(p);

    ReachCase r{x, z, "", std::nullopt, std::nullopt, std::nullopt};
    const world::RegionsNear near = world::floor_regions_near(map, x, z);
    if (std::holds_alternative<world::probe::Outside>(near)) {
      r.kind = "outside";
    } else if (std::holds_alternative<std::vector<std::uint32_t>>(near)) {
      r.kind = "reaches";
    } else {
      const auto& nf = std::get<world::NoFloorNear>(near);
      if (nf.nearest) {
        r.kind = "far";
        r.gap = static_cast<std::int32_t>(*nf.distance);
        r.nx = nf.nearest->x;
        r.nz = nf.nearest->z;
      } else {
        r.kind = "nofloor";
      }
    }
    out.reaches.push_back(r);
  }
  return out;
}

LayerCase layer_case(std::string name, const std::vector<std::uint16_t>& heights, const std::vector<std::uint8_t>& zones) {
  LayerCase out;
  out.name = std::move(name);
  std::vector<std::int16_t> signed_heights(heights.begin(), heights.end());
  out.heights = runs_of(signed_heights);
  out.zones = runs_of(zones);
  std::array<std::uint32_t, 128> table{};
  tw::core::Bytes data;
  tw::core::edit::encode_height_rows(heights, table, data);
  out.a = static_cast<std::uint32_t>(data.size());
  data.clear();
  tw::core::edit::encode_zone_rows(zones, table, data);
  out.b = static_cast<std::uint32_t>(data.size());
  return out;
}

// Points over the whole chunk on a coarse grid, and a few on edges and corners.
std::vector<std::pair<std::int32_t, std::int32_t>> sample_points(std::initializer_list<std::pair<std::int32_t, std::int32_t>> extra) {
  std::vector<std::pair<std::int32_t, std::int32_t>> out(extra);
  for (std::int32_t z = -2048; z <= 2047; z += 352)
    for (std::int32_t x = -2040; x <= 2047; x += 336) out.emplace_back(x, z);
  for (auto p : std::initializer_list<std::pair<std::int32_t, std::int32_t>>{
           {-2048, -2048}, {2047, 2047}, {2048, 0}, {0, -2049}, {-2032, -2032}, {2032, 2032}})
    out.push_back(p);
  return out;
}

Vectors make_vectors() {
  Vectors v;
  {
    // An interior: a room at -100 walled by blocked cells, a raised block
    // (a wall top), a raised block with an entry point on it (floor), a step
    // of 40 and of 48, a lone floor cell, cells at -1 and at 0.
    Layer l;
    l.fill(20, 20, 100, 90, -100);
    l.fill(40, 40, 50, 50, -300);
    l.fill(60, 40, 70, 50, -300);
    l.fill(80, 30, 90, 40, -140);  // 40 higher: a region of its own, reachable in stand terms
    l.fill(80, 60, 90, 70, -148);
    l.set(10, 10, -100);
    l.set(30, 70, -1);
    l.fill(33, 72, 36, 75, 0);
    l.fill(100, 20, 110, 30, -60);  // touching the room's edge, 40 lower
    v.floors.push_back(floor_case("interior room", 400, l, {{static_cast<std::int16_t>(centre(65)), static_cast<std::int16_t>(centre(45))}},
                                  sample_points({{centre(45), centre(45)}, {centre(65), centre(45)}, {centre(10), centre(10)},
                                                 {centre(30), centre(70)}, {centre(34), centre(73)}, {centre(85), centre(35)},
                                                 {centre(85), centre(65)}, {centre(19), centre(50)}, {centre(0), centre(0)}})));
  }
  {
    // The overworld: floor to the edges, a raised block in the middle (a
    // wall top) and one touching the edge (floor).
    Layer l;
    l.fill(0, 0, 128, 128, -64);
    l.fill(50, 50, 60, 60, -200);
    l.fill(0, 100, 10, 110, -200);
    l.fill(70, 70, 72, 120, 0);
    v.floors.push_back(floor_case("overworld", 39, l, {},
                                  sample_points({{centre(55), centre(55)}, {centre(5), centre(105)}, {centre(71), centre(80)},
                                                 {-2048, centre(64)}, {2047, centre(3)}})));
  }
  {
    // Terraces of 4 by 4 cells whose heights a fixed sequence picks.
    Layer l;
    std::uint32_t seed = 12345;
    const std::int16_t levels[] = {-1, 0, -2, -30, -64, -100, -140, -180, 12};
    for (std::uint32_t r = 0; r < 128; r += 4) {
      for (std::uint32_t c = 0; c < 128; c += 4) {
        seed = seed * 1103515245u + 12345u;
        l.fill(c, r, c + 4, r + 4, levels[(seed >> 16) % std::size(levels)]);
      }
    }
    v.floors.push_back(floor_case("terraces", 330, l, {{0, 0}}, sample_points({})));
    v.floors.push_back(floor_case("terraces overworld", 200, l, {}, sample_points({})));
  }
  {
    // Layer sizes: one height everywhere; lone cells (a positive one, which
    // the file writes as 0, beside a row with 0 there); terraces; and cells
    // from a fixed sequence, with zones to match.
    Layer flat;
    flat.fill(0, 0, 128, 128, -129);
    std::vector<std::uint8_t> no_zones(16384, 0);
    v.layers.push_back(layer_case("one height", flat.cells, no_zones));
    Layer lone = flat;
    lone.set(10, 5, 40);
    lone.set(10, 6, 0);
    lone.set(20, 7, -1);
    lone.fill(30, 8, 32, 9, 12);
    std::vector<std::uint8_t> zones(16384, 0);
    for (std::uint32_t c = 0; c < 128; ++c) zones[3 * 128 + c] = static_cast<std::uint8_t>(c % 3 == 0 ? 68 : 2);
    zones[4 * 128 + 9] = 240;
    v.layers.push_back(layer_case("lone cells", lone.cells, zones));
    Layer terraces;
    std::uint32_t seed = 777;
    for (std::uint32_t r = 0; r < 128; r += 4) {
      for (std::uint32_t c = 0; c < 128; c += 4) {
        seed = seed * 1103515245u + 12345u;
        terraces.fill(c, r, c + 4, r + 4, static_cast<std::int16_t>(-16 * static_cast<std::int32_t>((seed >> 16) % 12)));
      }
    }
    std::vector<std::uint8_t> bands(16384, 0);
    for (std::uint32_t i = 0; i < 16384; ++i) bands[i] = static_cast<std::uint8_t>((i / 128) % 16 < 8 ? 64 + (i % 128) / 32 : 0);
    v.layers.push_back(layer_case("terraces", terraces.cells, bands));
    Layer noise;
    std::vector<std::uint8_t> noisy(16384, 0);
    for (std::uint32_t i = 0; i < 16384; ++i) {
      seed = seed * 1103515245u + 12345u;
      noise.cells[i] = static_cast<std::uint16_t>(static_cast<std::int16_t>(static_cast<std::int32_t>((seed >> 16) % 5) - 3));
      noisy[i] = static_cast<std::uint8_t>((seed >> 20) % 3);
    }
    v.layers.push_back(layer_case("noise", noise.cells, noisy));
  }
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  static constexpr std::string_view kUsage = "tw_make_page_vectors [--check] <file>";
  if (auto done = tw::core::testing::check_helper_options(argc, argv, {kUsage, {"--check"}, {}})) return *done;
  const bool check = argc == 3 && std::string(argv[1]) == "--check";
  if (argc != 2 && !check) {
    std::fprintf(stderr, "usage: %s\n", kUsage.data());
    return 2;
  }
  const std::string file = argv[argc - 1];
  const std::string text = json::to_text(make_vectors()) + "\n";
  if (check) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream have;
    have << in.rdbuf();
    if (!in.good() && !in.eof()) {
      std::fprintf(stderr, "%s could not be read\n", file.c_str());
      return 1;
    }
    if (have.str() != text) {
      std::fprintf(stderr, "%s differs from the back end's answers: run tw_make_page_vectors %s\n", file.c_str(), file.c_str());
      return 1;
    }
    return 0;
  }
  std::ofstream out(file, std::ios::binary);
  out << text;
  if (!out) {
    std::fprintf(stderr, "%s could not be written\n", file.c_str());
    return 1;
  }
  return 0;
}
