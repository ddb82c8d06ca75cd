/*
 * Builds log houses from quads and triangles, either as single kit parts or as a whole house
 * merged from such pieces. The pieces are drawn in one local frame: the front wall at z = 0,
 * height upwards from 0, and 128 units, or four cells, to a side. Other sides of a house are the
 * same pieces turned by quarter turns, so the wall, slope and gable functions know nothing of
 * direction and take their brightness from the caller. Both public builders check the colour
 * before drawing, and the first error ends the build.
 */
#include "tw-core/house/kit_log.hpp"

#include <array>
#include <deque>
#include <functional>
#include <string_view>
#include <vector>

#include "tw-core/kit/merge.hpp"
#include "tw-core/kit/stock.hpp"

namespace tw::core::house {

namespace {
namespace kit_log_impl {

// The words handed over with a tile for the faces that change with the house colour: the slopes,
// the trim under the eaves and on the gables, and the chimney.
struct ColourWords {
  std::string_view name;
  std::uint16_t roof;
  std::uint16_t trim;
  std::uint16_t chimney;
};

// Indexed by the value of kit::Roof, so the rows must stay in that enum's order. The names end up
// in the names of the built pieces.
constexpr std::array<ColourWords, 3> kColours = {{
    {"orange", 0x7806, 0x7886, 0x7846},
    {"blue", 0x7A46, 0x7A46, 0x7A86},
    {"red", 0x7A06, 0x7A06, 0x7846},
}};

// Log faces use this word whatever the house colour.
constexpr std::uint16_t kLogWord = 0x7806;

bool known_colour(kit::Roof colour) { return static_cast<std::size_t>(colour) < kColours.size(); }
// An unknown colour is refused by the builders before any piece is drawn.
const ColourWords& words(kit::Roof colour) {
  // The fallback to the first row keeps the index in range; it doesn't stand in for check_colour.
  return kColours[known_colour(colour) ? static_cast<std::size_t>(colour) : 0];
}

EditResult<void> check_colour(kit::Roof colour) {
  if (!known_colour(colour)) return edit_error("HOUSE_COLOUR", "A house colour is orange, blue or red.");
  return {};
}

constexpr std::uint32_t rgb_word(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  // Red goes in the lowest byte: (14, 10, 8) becomes 0x080A0E.
  return std::uint32_t{r} | std::uint32_t{g} << 8 | std::uint32_t{b} << 16;
}

// Flips a texel across a tile 64 wide: column 0 becomes 63 and 63 becomes 0, while the row stays.
TexelUv mirrored(TexelUv uv, bool mirror) { return mirror ? TexelUv{static_cast<std::uint8_t>(63 - uv[0]), uv[1]} : uv; }

// Corners run top left, top right, bottom left, bottom right, the order front_quad gives its
// points in; the two must agree or the picture twists.
std::array<TexelUv, 4> band_uv(bool mirror) {
  return {mirrored({0, 0}, mirror), mirrored({63, 0}, mirror), mirrored({0, 31}, mirror), mirrored({63, 31}, mirror)};
}

// A quad across the front from height `bottom` to `top`, x from x0 to x1.
std::array<Point3, 4> front_quad(std::int16_t x0, std::int16_t x1, std::int16_t bottom, std::int16_t top) {
  return {Point3{x0, top, 0}, Point3{x1, top, 0}, Point3{x0, bottom, 0}, Point3{x1, bottom, 0}};
}

// `corners` is a pair of bits: 1 for a house corner at the x = 0 end, 2 for one at x = 128. One
// rectangle serves both single-corner walls, since kit_log_wall mirrors it for 1.
TexRect band_rect(std::uint8_t corners) {
  if (corners == 0) return {0, 0, 63, 31};
  if (corners == 3) return {0, 64, 63, 95};
  return {0, 32, 63, 63};
}

// Leaves an opening from x 32 to 96 and up to height 128, closed by a recess 32 deep. The callers'
// `corners` play no part here.
EditResult<void> door_wall(HouseMesh& mesh, std::uint8_t b) {
  constexpr TexRect kLogs{0, 0, 63, 31};
  // A wall shows 64 texels over 128 units, so the 32-unit strips take 16 texels from each end and
  // their logs keep the scale of a plain wall.
  const std::array<TexelUv, 4> left{TexelUv{0, 0}, TexelUv{15, 0}, TexelUv{0, 31}, TexelUv{15, 31}};
  const std::array<TexelUv, 4> right{TexelUv{48, 0}, TexelUv{63, 0}, TexelUv{48, 31}, TexelUv{63, 31}};
  for (const auto& [bottom, top] : {std::pair<std::int16_t, std::int16_t>{0, 64}, {64, 128}}) {
    if (auto r = push_tile_quad(mesh, front_quad(0, 32, bottom, top), kLogs, kLogWord, left, b); !r) return r;
    if (auto r = push_tile_quad(mesh, front_quad(96, 128, bottom, top), kLogs, kLogWord, right, b); !r) return r;
  }
  // The back of the recess: a plain dark colour, without a tile.
  push_flat_quad(mesh, {Point3{32, 128, 32}, Point3{96, 128, 32}, Point3{32, 0, 32}, Point3{96, 0, 32}},
                 rgb_word(14, 10, 8));
  constexpr TexRect kJamb{32, 224, 47, 255};
  const std::array<TexelUv, 4> jamb{TexelUv{0, 0}, TexelUv{15, 0}, TexelUv{0, 31}, TexelUv{15, 31}};
  const std::array<TexelUv, 4> jamb_reversed{TexelUv{15, 0}, TexelUv{0, 0}, TexelUv{15, 31}, TexelUv{0, 31}};
  // The two jambs are lit 16 above and 16 below the wall, 104 and 72 for a wall of 88. The sums
  // are cast back to a byte, so b has to lie between 16 and 239 for them to hold.
  if (auto r = push_tile_quad(mesh, {Point3{32, 128, 0}, Point3{32, 128, 32}, Point3{32, 0, 0}, Point3{32, 0, 32}},
                              kJamb, kLogWord, jamb, static_cast<std::uint8_t>(b + 16));
      !r) {
    return r;
  }
  if (auto r = push_tile_quad(mesh, {Point3{96, 128, 0}, Point3{96, 128, 32}, Point3{96, 0, 0}, Point3{96, 0, 32}},
                              kJamb, kLogWord, jamb_reversed, static_cast<std::uint8_t>(b - 16));
      !r) {
    return r;
  }
  // The threshold lies one unit above the ground rather than on it, and its brightness is fixed
  // whatever b is.
  return push_tile_quad(mesh, {Point3{32, 1, 32}, Point3{96, 1, 32}, Point3{32, 1, 0}, Point3{96, 1, 0}},
                        TexRect{64, 72, 87, 79}, kLogWord,
                        {TexelUv{0, 0}, TexelUv{23, 0}, TexelUv{0, 7}, TexelUv{23, 7}}, 102);
}

struct PartRow {
  std::string_view name;
  bool walled;  // the first four cells of the front row are solid
};

// A part's number is its row here. fill_part and part_solid_cells switch on the same numbers, so a
// row moved here must move there as well.
constexpr std::array<PartRow, kHousePartCount> kParts = {{
    {"Log wall", true},
    {"Log wall · window", true},
    {"Log wall · door", true},
    {"Log wall · corner left", true},
    {"Log wall · corner right", true},
    {"Roof slope", false},
    {"Gable · rising north", false},
    {"Gable · rising south", false},
    {"Chimney", false},
    {"House corner · west", true},
    {"House corner · east", true},
    {"House side · window", true},
    {"House side · door", true},
}};

// Brightness goes by the way a face looks: 88 for the front, 150 for the slope, 110 for the x = 0
// side and 72 for the x = 128 side.
EditResult<void> fill_part(HouseMesh& mesh, std::uint8_t part, kit::Roof colour) {
  switch (part) {
    case 0: return kit_log_wall(mesh, LogWallKind::Plain, 0, colour, 88);
    case 1: return kit_log_wall(mesh, LogWallKind::Window, 0, colour, 88);
    case 2: return kit_log_wall(mesh, LogWallKind::Door, 0, colour, 88);
    case 3: return kit_log_wall(mesh, LogWallKind::Plain, 1, colour, 88);
    case 4: return kit_log_wall(mesh, LogWallKind::Plain, 2, colour, 88);
    case 5: return kit_roof_slope(mesh, colour, 150);
    case 6: return kit_gable_triangle(mesh, colour, true, 110);
    case 7: return kit_gable_triangle(mesh, colour, false, 110);
    case 8: return kit_chimney(mesh, colour);
    // The side wall is drawn as a front wall in a mesh of its own, because merge_turned turns
    // everything in its source. Turn 3 lays it on x = 0 and brings its x = 128 end to the front,
    // hence corner bit 2 where the front wall has bit 1. The gable is already drawn on x = 0 and
    // needs no turn.
    case 9: {
      if (auto r = kit_log_wall(mesh, LogWallKind::Plain, 1, colour, 88); !r) return r;
      if (auto r = kit_roof_slope(mesh, colour, 150); !r) return r;
      HouseMesh side(mesh.page());
      if (auto r = kit_log_wall(side, LogWallKind::Plain, 2, colour, 110); !r) return r;
      merge_turned(mesh, side, 3);
      return kit_gable_triangle(mesh, colour, true, 110);
    }
    // The mirror case: turn 1 lays the side wall on x = 128 with its x = 0 end at the front. The
    // gable is drawn with its peak at z = 0 so that turn 2, which takes z to 128 - z, puts the
    // peak at z = 128, under the top of the slope.
    case 10: {
      if (auto r = kit_log_wall(mesh, LogWallKind::Plain, 2, colour, 88); !r) return r;
      if (auto r = kit_roof_slope(mesh, colour, 150); !r) return r;
      HouseMesh side(mesh.page());
      if (auto r = kit_log_wall(side, LogWallKind::Plain, 1, colour, 72); !r) return r;
      merge_turned(mesh, side, 1);
      HouseMesh gable(mesh.page());
      if (auto r = kit_gable_triangle(gable, colour, false, 72); !r) return r;
      merge_turned(mesh, gable, 2);
      return {};
    }
    case 11:
    case 12: {
      const auto kind = part == 11 ? LogWallKind::Window : LogWallKind::Door;
      if (auto r = kit_log_wall(mesh, kind, 0, colour, 88); !r) return r;
      return kit_roof_slope(mesh, colour, 150);
    }
    default: return edit_error("HOUSE_PART", "There is no house part {}.", part);
  }
}

using Cells = std::vector<std::pair<std::uint8_t, std::uint8_t>>;

// Cells are (column, row) in the part's 4 × 4 grid, with row 0 at the front. Corner parts also
// block the column under their side wall; the cell where the walls meet is listed twice, which
// only blocks it twice.
Cells part_solid_cells(std::uint8_t part) {
  Cells cells;
  if (part >= kParts.size() || !kParts[part].walled) return cells;
  for (std::uint8_t c = 0; c < 4; ++c) cells.emplace_back(c, 0);
  for (std::uint8_t r = 0; r < 4; ++r) {
    if (part == 9) cells.emplace_back(0, r);
    if (part == 10) cells.emplace_back(3, r);
  }
  return cells;
}

}  // namespace kit_log_impl
}  // namespace

using namespace kit_log_impl;

// Up to height 128 come the logs, in two bands of 64 or around a door; from 128 to 160 comes the
// trim, which carries the house colour and sits over a door too.
EditResult<void> kit_log_wall(HouseMesh& mesh, LogWallKind kind, std::uint8_t corners, kit::Roof colour,
                              std::uint8_t brightness) {
  if (kind == LogWallKind::Door) {
    if (auto r = door_wall(mesh, brightness); !r) return r;
  } else {
    const bool mirror = corners == 1;
    const TexRect rect = band_rect(corners);
    if (auto r = push_tile_quad(mesh, front_quad(0, 128, 0, 64), rect, kLogWord, band_uv(mirror), brightness); !r) {
      return r;
    }
    // Only the upper band changes for a window. Its rectangle replaces the corner variant there,
    // while the lower band keeps it.
    const TexRect upper = kind == LogWallKind::Window ? TexRect{0, 96, 63, 127} : rect;
    if (auto r = push_tile_quad(mesh, front_quad(0, 128, 64, 128), upper, kLogWord, band_uv(mirror), brightness); !r) {
      return r;
    }
  }
  return push_tile_quad(mesh, front_quad(0, 128, 128, 160), TexRect{0, 160, 63, 175}, words(colour).trim,
                        {TexelUv{0, 0}, TexelUv{63, 0}, TexelUv{0, 15}, TexelUv{63, 15}}, brightness);
}

// Rises from the eaves at height 160, z = 0, to the ridge at 224, z = 128. A second slope turned
// by 2 and placed four cells further back meets it along the ridge.
EditResult<void> kit_roof_slope(HouseMesh& mesh, kit::Roof colour, std::uint8_t brightness) {
  return push_tile_quad(mesh, {Point3{0, 224, 128}, Point3{128, 224, 128}, Point3{0, 160, 0}, Point3{128, 160, 0}},
                        TexRect{64, 0, 127, 63}, words(colour).roof,
                        {TexelUv{0, 0}, TexelUv{63, 0}, TexelUv{0, 63}, TexelUv{63, 63}}, brightness);
}

// Fills the triangle between the wall top and the slope on the x = 0 side. `rising_north` puts the
// peak at z = 128, otherwise it is at z = 0; the x = 128 side is reached by turning the piece by
// 2.
EditResult<void> kit_gable_triangle(HouseMesh& mesh, kit::Roof colour, bool rising_north, std::uint8_t brightness) {
  const std::uint16_t word = words(colour).trim;
  if (rising_north) {
    return push_gable_triangle(mesh, {Point3{0, 224, 128}, Point3{0, 160, 0}, Point3{0, 160, 128}}, word,
                               {TexelUv{63, 0}, TexelUv{0, 31}, TexelUv{63, 31}}, brightness);
  }
  return push_gable_triangle(mesh, {Point3{0, 160, 128}, Point3{0, 224, 0}, Point3{0, 160, 0}}, word,
                             {TexelUv{0, 31}, TexelUv{63, 0}, TexelUv{63, 31}}, brightness);
}

// A box 64 units square from height 160 to 256, with a top and no bottom. Its foot is at eaves
// height, so on the roof the slope hides the open end.
EditResult<void> kit_chimney(HouseMesh& mesh, kit::Roof colour) {
  const std::uint16_t word = words(colour).chimney;
  constexpr TexRect kSide{128, 0, 159, 47};
  const std::array<TexelUv, 4> side_uv{TexelUv{0, 0}, TexelUv{31, 0}, TexelUv{0, 47}, TexelUv{31, 47}};
  struct Face {
    std::array<std::int16_t, 4> xz;  // (x, z) of the face's left and right edges
    std::uint8_t brightness;
  };
  // The faces go round the box, each starting at the edge where the one before ended.
  constexpr std::array<Face, 4> kFaces = {{
      {{0, 0, 64, 0}, 88},
      {{64, 0, 64, 64}, 72},
      {{64, 64, 0, 64}, 64},
      {{0, 64, 0, 0}, 110},
  }};
  for (const Face& f : kFaces) {
    const std::array<Point3, 4> points{Point3{f.xz[0], 256, f.xz[1]}, Point3{f.xz[2], 256, f.xz[3]},
                                       Point3{f.xz[0], 160, f.xz[1]}, Point3{f.xz[2], 160, f.xz[3]}};
    if (auto r = push_tile_quad(mesh, points, kSide, word, side_uv, f.brightness); !r) return r;
  }
  return push_tile_quad(mesh, {Point3{0, 256, 64}, Point3{64, 256, 64}, Point3{0, 256, 0}, Point3{64, 256, 0}},
                        TexRect{0, 224, 31, 255}, word,
                        {TexelUv{0, 0}, TexelUv{31, 0}, TexelUv{0, 31}, TexelUv{31, 31}}, 120);
}

// Takes over the mesh and wraps it as a w × h piece. Cells start at ground level, and those in
// `solid` that fall inside the grid become blocked; heights are stored row by row.
kit::Prefab mesh_to_kit_piece(HouseMesh&& mesh, std::string name, std::uint8_t w, std::uint8_t h,
                              std::span<const std::pair<std::uint8_t, std::uint8_t>> solid) {
  kit::Prefab piece;
  piece.name = std::move(name);
  piece.source_chunk = kVillageChunk;
  // The area's corners are inclusive, so four cells end at 3. A size of 0 stays 0 instead of
  // wrapping to 255.
  const auto last = [](std::uint8_t n) { return static_cast<std::uint8_t>(n == 0 ? 0 : n - 1); };
  piece.area = {0, 0, last(w), last(h)};
  piece.ground_y = 0;
  piece.heights.assign(std::size_t{w} * h, kit::CellHeight::rel(0));
  for (const auto& [c, r] : solid) {
    if (c < w && r < h) piece.heights[std::size_t{r} * w + c] = kit::CellHeight::blocked();
  }
  piece.category = std::string(kit::kStockHouseParts);
  piece.stock_rev = 0;
  move_mesh_into(std::move(mesh), piece);
  return piece;
}

// Adds a copy of `source` to `target`, turned by quarter turns about the middle of the 128-unit
// square. Tiles equal to one the target already has are shared, so a side wall with the front's
// logs adds no second copy.
void merge_turned(HouseMesh& target, const HouseMesh& source, std::uint8_t turn) {
  std::vector<std::uint16_t> tile_numbers;
  tile_numbers.reserve(source.tiles.size());
  for (const kit::Tile& tile : source.tiles) {
    std::size_t at = 0;
    while (at < target.tiles.size() && !(target.tiles[at] == tile)) ++at;
    if (at == target.tiles.size()) target.tiles.push_back(tile);
    // Entry i says where the source's tile i now sits in the target; the polygons are renumbered
    // with it below.
    tile_numbers.push_back(static_cast<std::uint16_t>(at));
  }
  const auto turned = [&](const std::array<std::int16_t, 3>& v) {
    // Stored vertices have the origin added and the height negated. This undoes both, giving back
    // the frame the pieces are drawn in before the turn.
    const std::int32_t x = v[0] - source.origin[0], y = -v[1] - source.origin[1], z = v[2] - source.origin[2];
    std::int32_t tx = x, tz = z;
    // The front left corner (0, 0) goes to (128, 0), (128, 128) and (0, 128) for turns 1, 2 and 3.
    // The sums stay in 32 bits until wrap16.
    switch (turn % 4) {
      case 1: tx = 128 - z, tz = x; break;
      case 2: tx = 128 - x, tz = 128 - z; break;
      case 3: tx = z, tz = 128 - x; break;
      default: break;
    }
    return Point3{wrap16(tx), wrap16(y), wrap16(tz)};
  };
  // The loop variable is a copy, so renumbering its vertices and tile leaves the source as it was.
  for (kit::PrefabPrim p : source.polygons) {
    for (std::uint8_t i = 0; i < p.prim.n && i < 4; ++i) {
      if (p.prim.idx[i] < source.vertices.size()) p.prim.idx[i] = target.add_vertex(turned(source.vertices[p.prim.idx[i]]));
    }
    if (p.tile && *p.tile < tile_numbers.size()) p.tile = tile_numbers[*p.tile];
    target.polygons.push_back(p);
  }
}

EditResult<kit::Prefab> build_house_part(std::uint8_t part, kit::Roof colour, const PageSource& page) {
  // Has to come first: the part number indexes kParts further down.
  if (part >= kHousePartCount) return edit_error("HOUSE_PART", "There is no house part {}.", part);
  if (auto r = check_colour(colour); !r) return std::unexpected(std::move(r.error()));
  HouseMesh mesh(page);
  if (auto r = fill_part(mesh, part, colour); !r) return std::unexpected(std::move(r.error()));
  // The chimney is 64 units wide, two cells; the other parts are 128.
  const std::uint8_t cells = part == 8 ? 2 : 4;
  const Cells solid = part_solid_cells(part);
  std::string name = std::string(kParts[part].name) + " (" + std::string(words(colour).name) + ")";
  return mesh_to_kit_piece(std::move(mesh), std::move(name), cells, cells, solid);
}

// The house is 4n cells long and 8 deep: n sections, each a front half and a back half turned by
// 2, then the two ends and the chimney. The pieces are collected first and merged in one call.
EditResult<kit::Prefab> build_kit_log_house(const kit::HouseSpec& spec, const PageSource& page) {
  if (auto r = kit::check_house_spec(spec); !r) return std::unexpected(std::move(r.error()));
  if (auto r = check_colour(spec.roof); !r) return std::unexpected(std::move(r.error()));
  const kit::Roof colour = spec.roof;
  const int n = spec.length;

  std::deque<kit::Prefab> pieces;  // stable addresses for the merge list
  std::vector<kit::MergeItem> items;
  // Draws one piece into a fresh mesh and queues it at a cell position with a turn. It passes no
  // solid cells, because the whole footprint is blocked after the merge.
  const auto add = [&](const std::function<EditResult<void>(HouseMesh&)>& fill, const char* name, std::uint8_t cells,
                       int col, int row, std::uint8_t turn) -> EditResult<void> {
    HouseMesh mesh(page);
    if (auto r = fill(mesh); !r) return r;
    pieces.push_back(mesh_to_kit_piece(std::move(mesh), name, cells, cells, {}));
    // The item refers to the piece instead of holding it. A deque keeps its elements in place as
    // it grows at the end; a vector could move them and leave earlier items dangling.
    items.push_back({std::cref(pieces.back()), 0, static_cast<std::uint8_t>(col), static_cast<std::uint8_t>(row),
                     turn});
    return {};
  };
  const auto wall = [&](LogWallKind kind, std::uint8_t corners, std::uint8_t b) {
    // The inner lambda copies what it needs, as the parameters of the outer one are gone by the
    // time `add` runs it.
    return [=](HouseMesh& m) { return kit_log_wall(m, kind, corners, colour, b); };
  };
  const auto slope = [&](std::uint8_t b) { return [=](HouseMesh& m) { return kit_roof_slope(m, colour, b); }; };
  const auto gable = [&](bool north, std::uint8_t b) {
    return [=](HouseMesh& m) { return kit_gable_triangle(m, colour, north, b); };
  };
  // A house of one section gets plain walls even when windows are asked for.
  const bool windowed = spec.windows && n > 1;
  const LogWallKind side_kind = windowed ? LogWallKind::Window : LogWallKind::Plain;

  for (int i = 0; i < n; ++i) {
    const std::uint8_t first = i == 0 ? 1 : 0, last = i == n - 1 ? 1 : 0;
    // The door takes the place of that section's window or plain wall, on the front only.
    const LogWallKind front = spec.door && *spec.door == i ? LogWallKind::Door : side_kind;
    // Bit 1 marks the x = 0 end and bit 2 the far end: three sections give 1, 0, 2 and a single
    // one gives 3. The back walls are turned half round, which swaps their ends, so their bits are
    // swapped too.
    const auto front_corners = static_cast<std::uint8_t>(first | last << 1);
    const auto back_corners = static_cast<std::uint8_t>(last | first << 1);
    if (auto r = add(wall(front, front_corners, 88), "piece", 4, 4 * i, 0, 0); !r) return std::unexpected(r.error());
    if (auto r = add(slope(150), "piece", 4, 4 * i, 0, 0); !r) return std::unexpected(r.error());
    if (auto r = add(wall(side_kind, back_corners, 64), "piece", 4, 4 * i, 4, 2); !r) return std::unexpected(r.error());
    if (auto r = add(slope(100), "piece", 4, 4 * i, 4, 2); !r) return std::unexpected(r.error());
  }
  // The first column of the last section: 8 for three sections.
  const int c = 4 * n - 4;
  // Each end takes two walls and two gables, one of each for either half, with the corner bit on
  // the outer edge and the peaks meeting at the ridge. The eight calls run in list order before
  // the first result is looked at, and the first error found is returned.
  for (auto r : {add(wall(LogWallKind::Plain, 2, 110), "piece", 4, 0, 0, 3),
                 add(wall(LogWallKind::Plain, 1, 110), "piece", 4, 0, 4, 3), add(gable(true, 110), "piece", 4, 0, 0, 0),
                 add(gable(false, 110), "piece", 4, 0, 4, 0), add(wall(LogWallKind::Plain, 1, 72), "piece", 4, c, 0, 1),
                 add(wall(LogWallKind::Plain, 2, 72), "piece", 4, c, 4, 1), add(gable(false, 72), "piece", 4, c, 0, 2),
                 add(gable(true, 72), "piece", 4, c, 4, 2)}) {
    if (!r) return std::unexpected(r.error());
  }
  if (spec.chimney) {
    const auto chimney = [&](HouseMesh& m) { return kit_chimney(m, colour); };
    // One cell in centres the two-cell chimney on its section: section 1 covers columns 4 to 7 and
    // the chimney 5 and 6. Row 4 stands it just behind the ridge.
    if (auto r = add(chimney, "chimney", 2, 4 * *spec.chimney + 1, 4, 0); !r) return std::unexpected(r.error());
  }
  auto house = kit::prefab_from_polygons(
      items, "Log house " + std::to_string(n) + "×2 (" + std::string(words(colour).name) + ")");
  if (!house) return house;
  // Overrides the ground-level cells the pieces brought along, so the whole footprint is blocked,
  // inside and under the walls alike.
  for (kit::CellHeight& cell : house->heights) cell = kit::CellHeight::blocked();
  house->category = "Buildings";
  house->source_chunk = kVillageChunk;
  return house;
}

}  // namespace tw::core::house
