/*
 * Builds a house's yard and joins it with the house and its props into one prefab the size of the
 * plot. build_yard_pieces makes the yard's mesh and its grid of cells, four by four to a module:
 * painted ground, fence and cellar hatch. build_house_prefab checks the design, builds the house,
 * lays the cell heights of yard, house and props over one another in that order, and then merges
 * the meshes. The merge's own heights are replaced by that layered grid, so the two must cover the
 * same cells.
 */
#include "tw-core/house/yard.hpp"

#include <algorithm>
#include <functional>
#include <set>
#include <tuple>
#include <utility>

#include "tw-core/edit/area/ground_map.hpp"
#include "tw-core/house/builder.hpp"
#include "tw-core/house/checks.hpp"
#include "tw-core/kit/merge.hpp"

namespace tw::core::house {
namespace {

constexpr std::uint16_t kFenceWord = 0x7806;
// Both ends of a rectangle are included: the rail is 64 by 8 texels and the post 16 by 32, which
// is why the texel corners below stop at 63, 7, 15 and 31.
constexpr TexRect kRailRect{0, 0, 63, 7};
constexpr TexRect kPostRect{32, 224, 47, 255};
// The same word as kDark in walls.cpp, with red 14 in the low byte.
constexpr std::uint32_t kHatchColour = 0x080A0E;

Point3 pt(std::int32_t x, std::int32_t y, std::int32_t z) { return Point3{wrap16(x), wrap16(y), wrap16(z)}; }

// The plot's cells; writes outside it are dropped.
struct YardGrid {
  int cols = 0, rows = 0;
  // A reference to the caller's vector, so block writes straight into the yard's result.
  std::vector<kit::CellHeight>& cells;
  void block(int c, int r) {
    if (c < 0 || r < 0 || c >= cols || r >= rows) return;
    cells[static_cast<std::size_t>(c + cols * r)] = kit::CellHeight::blocked();
  }
};

// Copies a 32 by 32 cell of 4-bit texels, with its palette, out of video memory into a tile of its
// own. Column and row count in cells of 32 texels.
kit::Tile vram_ground_tile(const vram::Vram& vram, std::uint32_t column, std::uint32_t row, std::uint16_t word) {
  kit::Tile t;
  t.w = 32;
  t.h = 32;
  t.pixels.reserve(1024);
  for (std::uint32_t v = row * 32; v < row * 32 + 32; ++v) {
    for (std::uint32_t u = column * 32; u < column * 32 + 32; ++u) {
      // A video memory word holds four texels, the lowest bits first. Column 1 starts at u = 32,
      // so u = 37 reads word 512 + 9 = 521 shifted right by 4. Pixels are kept as hex digits.
      t.pixels.push_back(kHexDigits[(vram.at(512 + u / 4, v) >> ((u % 4) * 4)) & 0xF]);
    }
  }
  // The low six bits of the word give x in steps of 16 and the rest give the row: 0x7806 reads 16
  // colours from x = 96 on row 480.
  for (std::uint32_t i = 0; i < 16; ++i) t.palette.push_back(vram.at((word & 63u) * 16 + i, word >> 6));
  t.origin = kit::TileOrigin{8, static_cast<std::uint16_t>(column * 32), static_cast<std::uint16_t>(row * 32), word};
  return t;
}

}  // namespace

// The fence follows a custom wall paint in the log-village style alone; any other design keeps the
// stock word. It adds a palette to this mesh, so the word it returns belongs with this mesh.
std::uint16_t fence_palette_word(HouseMesh& mesh, const HouseDesign& design) {
  if (design.style == "log-village") {
    if (const auto* custom = std::get_if<CustomPaint>(&design.colours.walls.value)) {
      return mesh.add_custom_palette(kFenceWord, custom->palette);
    }
  }
  return kFenceWord;
}

// Reads design.yard unchecked, so the design must have one. Vertices are placed in the design's
// own coordinates, while the cell grid counts from the plot's corner.
EditResult<YardPieces> build_yard_pieces(const HouseDesign& design, const PageSource& village, const ModuleGrid& map,
                                         const vram::Vram* vram) {
  const Yard& yard = *design.yard;
  const int ax = yard.at[0], az = yard.at[1], width = yard.size[0], depth = yard.size[1];
  YardPieces out{HouseMesh(village), {}};
  // Sixteen cells to a module, all open until something blocks them.
  out.grid.assign(static_cast<std::size_t>(16 * width * depth), kit::CellHeight::rel(0));
  YardGrid grid{4 * width, 4 * depth, out.grid};
  HouseMesh& mesh = out.mesh;
  // Minus the plot's corner in units: a plot at (2, -1) gives (-256, 0, 128).
  mesh.origin = {wrap16(-ax * 128), 0, wrap16(-az * 128)};
  const std::uint16_t fence = fence_palette_word(mesh, design);
  auto house_module = [&](int x, int z) { return map.contains(Module{wrap16(x), wrap16(z)}); };

  std::vector<edit::YardPatch> painted;
  for (const Patch& p : yard.patches) {
    const int dx = p.at[0] - ax, dz = p.at[1] - az;
    // A patch off the plot or under the house is dropped without an error, as is one with a
    // material of 8 or more. What stays is stored relative to the plot.
    if (dx < 0 || dz < 0 || dx >= width || dz >= depth || house_module(p.at[0], p.at[1]) || p.material >= 8) continue;
    painted.push_back({dx, dz, p.material});
  }
  // The callback tells which modules are open yard, on the plot and not under the house.
  const auto tiles = edit::yard_patch_textures(painted, [&](int dx, int dz) {
    return dx >= 0 && dx < width && dz >= 0 && dz < depth && !house_module(ax + dx, az + dz);
  });
  // Patches with the same cell and palette word share one tile, so repeated ground adds polygons
  // but no further pixels.
  std::map<std::tuple<std::uint32_t, std::uint32_t, std::uint16_t>, std::uint16_t> ground;
  for (const auto& t : tiles) {
    const std::int32_t x0 = (ax + t.col) * 128, x1 = x0 + 128, z0 = (az + t.row) * 128, z1 = z0 + 128;
    kit::PrefabPrim p;
    p.prim.list = 3;
    p.prim.code = 0x2C;
    p.prim.n = 4;
    p.prim.clut = t.clut;
    p.prim.tpage = 8;
    const std::array<std::uint16_t, 4> idx = {mesh.add_vertex(pt(x0, 2, z1)), mesh.add_vertex(pt(x1, 2, z1)),
                                              mesh.add_vertex(pt(x0, 2, z0)), mesh.add_vertex(pt(x1, 2, z0))};
    // Column and row sit in separate bytes of the cell: 0x0201 is column 1, row 2.
    const std::uint32_t column = t.cell & 7u, row = (t.cell >> 8) & 7u;
    // A tile cut from video memory has its own texels 0 to 31. Without video memory the texels are
    // places on the page, so column 1, row 2 gives 32, 64 to 63, 95.
    std::array<std::uint8_t, 4> box{0, 0, 31, 31};
    if (vram) {
      const auto key = std::make_tuple(column, row, t.clut);
      auto found = ground.find(key);
      if (found == ground.end()) {
        // The size before the push is the index the new tile is about to take, so the map entry
        // has to be made first.
        found = ground.emplace(key, static_cast<std::uint16_t>(mesh.tiles.size())).first;
        mesh.tiles.push_back(vram_ground_tile(*vram, column, row, t.clut));
      }
      p.tile = found->second;
    } else {
      box = {static_cast<std::uint8_t>(column * 32), static_cast<std::uint8_t>(row * 32),
             static_cast<std::uint8_t>(column * 32 + 31), static_cast<std::uint8_t>(row * 32 + 31)};
    }
    // These corners go round the square, while a polygon's vertices go row by row; `slot`
    // translates between the two orders.
    const std::array<TexelUv, 4> corners = {TexelUv{box[0], box[1]}, TexelUv{box[2], box[1]}, TexelUv{box[2], box[3]},
                                            TexelUv{box[0], box[3]}};
    const int turn = t.turn % 4;
    // A, B, D, C take P[(k - turn) mod 4] for k = 0 .. 3.
    const std::array<int, 4> slot = {0, 1, 3, 2};
    for (int k = 0; k < 4; ++k) {
      p.prim.idx[slot[k]] = idx[slot[k]];
      // With turn = 1, slots 0, 1, 3, 2 take corners 3, 0, 1, 2, a quarter turn of the picture.
      // Adding 4 keeps the index from going negative.
      p.prim.uv[slot[k]] = corners[static_cast<std::size_t>((k - turn + 4) % 4)];
    }
    for (auto& rgb : p.prim.rgb) rgb = {128, 128, 128};
    mesh.polygons.push_back(p);
  }

  // Material 5 is the one that can't be entered: it blocks all 16 cells of its module.
  for (const auto& p : painted) {
    if (p.material != 5) continue;
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) grid.block(4 * p.col + i, 4 * p.row + j);
    }
  }

  // A set, because neighbouring fence lengths share the post between them and two sides share a
  // corner post. On a 2 by 2 plot at (0, 0), North and East both ask for a post at (248, 248), and
  // it is built once.
  std::set<std::pair<std::int32_t, std::int32_t>> posts;
  if (yard.fence) {
    for (const Side side : {Side::North, Side::East, Side::South, Side::West}) {
      const bool along_x = side == Side::North || side == Side::South;
      const int count = along_x ? width : depth;
      // The fence line runs 8 units inside the plot's edge, half a post's width, so posts end
      // flush with the edge.
      const std::int32_t line = side == Side::North  ? (az + depth) * 128 - 8
                                : side == Side::East ? (ax + width) * 128 - 8
                                : side == Side::South ? az * 128 + 8
                                                      : ax * 128 + 8;
      const std::int32_t start = (along_x ? ax : az) * 128, end = (along_x ? ax + width : az + depth) * 128;
      for (int k = 0; k < count; ++k) {
        const int dx = side == Side::East ? width - 1 : side == Side::West ? 0 : k;
        const int dz = side == Side::North ? depth - 1 : side == Side::South ? 0 : k;
        const int mx = ax + dx, mz = az + dz;
        const bool gate = std::any_of(yard.gates.begin(), yard.gates.end(), [&](const PlotEdge& g) {
          return g.side == side && g.at[0] == mx && g.at[1] == mz;
        });
        // A gate or a house module leaves its length out altogether: no rails, no blocked cells
        // and no posts of its own. Posts beside a gate come from the fence lengths next to it.
        if (gate || house_module(mx, mz)) continue;
        const std::int32_t p = along_x ? mx : mz;
        // The ends are pulled in by 8 only at the plot's corners, where they land on the other
        // side's fence line.
        const std::int32_t s = std::max(p * 128, start + 8), e = std::min(p * 128 + 128, end - 8);
        if (along_x) {
          posts.insert({s, line});
          posts.insert({e, line});
        } else {
          posts.insert({line, s});
          posts.insert({line, e});
        }
        if (e - 8 > s + 8) {
          // Rails run between the faces of the posts, not their centres. A middle length from 128
          // to 256 gives a = 136, b = 248 and l = 112, so u = 112 · 63 / 128 = 55, which keeps the
          // texture's scale on shorter lengths.
          const std::int32_t a = s + 8, b = e - 8, l = b - a;
          const auto u = static_cast<std::uint8_t>(l < 3 ? 1 : std::min(l * 63 / 128, 63));
          const std::array<TexelUv, 4> uv = {TexelUv{0, 0}, TexelUv{u, 0}, TexelUv{0, 7}, TexelUv{u, 7}};
          // Two rails, each with both long faces and a top. The ends butt against the posts and
          // the underside is left open.
          for (const auto& [yb, yt] : {std::pair{18, 26}, std::pair{38, 46}}) {
            std::array<std::pair<std::array<Point3, 4>, std::uint8_t>, 3> faces;
            if (along_x) {
              faces = {{{{pt(a, yt, line - 4), pt(b, yt, line - 4), pt(a, yb, line - 4), pt(b, yb, line - 4)}, 88},
                        {{pt(b, yt, line + 4), pt(a, yt, line + 4), pt(b, yb, line + 4), pt(a, yb, line + 4)}, 64},
                        {{pt(a, yt, line + 4), pt(b, yt, line + 4), pt(a, yt, line - 4), pt(b, yt, line - 4)}, 118}}};
            } else {
              faces = {{{{pt(line - 4, yt, b), pt(line - 4, yt, a), pt(line - 4, yb, b), pt(line - 4, yb, a)}, 110},
                        {{pt(line + 4, yt, a), pt(line + 4, yt, b), pt(line + 4, yb, a), pt(line + 4, yb, b)}, 72},
                        {{pt(line - 4, yt, b), pt(line + 4, yt, b), pt(line - 4, yt, a), pt(line + 4, yt, a)}, 118}}};
            }
            for (const auto& [points, brightness] : faces) {
              if (auto r = push_tile_quad(mesh, points, kRailRect, fence, uv, brightness); !r) {
                return std::unexpected(std::move(r.error()));
              }
            }
          }
        }
        // Blocks the outermost line of cells on this side, which is where the fence line falls, as
        // a cell is 32 units wide.
        for (int i = 0; i < 4; ++i) {
          switch (side) {
            case Side::North: grid.block(4 * dx + i, 4 * dz + 3); break;
            case Side::South: grid.block(4 * dx + i, 4 * dz); break;
            case Side::East: grid.block(4 * dx + 3, 4 * dz + i); break;
            case Side::West: grid.block(4 * dx, 4 * dz + i); break;
          }
        }
      }
    }
  }
  const std::array<TexelUv, 4> post_uv = {TexelUv{0, 0}, TexelUv{15, 0}, TexelUv{0, 31}, TexelUv{15, 31}};
  // A post is 16 by 16 and 54 high, with no underside. Its four sides take the same brightness by
  // direction as the rails.
  for (const auto& [x, z] : posts) {
    const std::array<std::pair<std::array<Point3, 4>, std::uint8_t>, 5> faces = {{
        {{pt(x - 8, 54, z - 8), pt(x + 8, 54, z - 8), pt(x - 8, 0, z - 8), pt(x + 8, 0, z - 8)}, 88},
        {{pt(x + 8, 54, z + 8), pt(x - 8, 54, z + 8), pt(x + 8, 0, z + 8), pt(x - 8, 0, z + 8)}, 64},
        {{pt(x + 8, 54, z - 8), pt(x + 8, 54, z + 8), pt(x + 8, 0, z - 8), pt(x + 8, 0, z + 8)}, 72},
        {{pt(x - 8, 54, z + 8), pt(x - 8, 54, z - 8), pt(x - 8, 0, z + 8), pt(x - 8, 0, z - 8)}, 110},
        {{pt(x - 8, 54, z + 8), pt(x + 8, 54, z + 8), pt(x - 8, 54, z - 8), pt(x + 8, 54, z - 8)}, 120},
    }};
    for (const auto& [points, brightness] : faces) {
      if (auto r = push_tile_quad(mesh, points, kPostRect, fence, post_uv, brightness); !r) {
        return std::unexpected(std::move(r.error()));
      }
    }
  }

  // The hatch is drawn only if its module lies on the plot. It blocks no cells.
  if (design.inside && design.inside->cellar && design.inside->cellar->hatch) {
    const Cell& at = design.inside->cellar->hatch->at;
    if (at[0] >= ax && at[0] < ax + width && at[1] >= az && at[1] < az + depth) {
      const std::int32_t x = at[0] * 128, z = at[1] * 128;
      push_flat_quad(mesh, {pt(x + 28, 2, z + 100), pt(x + 100, 2, z + 100), pt(x + 28, 2, z + 28), pt(x + 100, 2, z + 28)},
                     kHatchColour);
      // Three slats, 18 deep with gaps of 2, lie one unit above the dark square so that it shows
      // between and around them. They borrow the rail's texture and the fence's palette.
      for (const auto& [z0, z1] : {std::pair{35, 53}, std::pair{55, 73}, std::pair{75, 93}}) {
        if (auto r = push_tile_quad(mesh, {pt(x + 34, 3, z + z1), pt(x + 94, 3, z + z1), pt(x + 34, 3, z + z0),
                                           pt(x + 94, 3, z + z0)},
                                    kRailRect, fence, {TexelUv{0, 0}, {63, 0}, {0, 7}, {63, 7}}, 124);
            !r) {
          return std::unexpected(std::move(r.error()));
        }
      }
    }
  }
  if (mesh.vertices.size() > kMaxHouseVertices) return edit_error("HOUSE_SIZE", "The yard has too many vertices.");
  return out;
}

// Without a yard the house prefab is returned as built; with one, the result takes the plot's
// size.
EditResult<kit::Prefab> build_house_prefab(const HouseDesign& design, const StylePages& pages,
                                           const YardStock& stock) {
  for (const HouseProblem& p : list_design_problems(design)) {
    // Problems not marked as errors don't stop the build.
    if (p.error) return edit_error("HOUSE_DESIGN", "{}", p.message);
  }
  auto house = build_house_mesh(design, pages);
  if (!house) return house;
  if (!design.yard) return house;
  const Yard& yard = *design.yard;
  const ModuleMap map = map_wing_modules(design);
  const ModuleGrid grid(map);
  const PlanBounds bounds = design_plan_bounds(design);
  // The pointer may be null, and the ground then keeps its texels on the page.
  auto pieces = build_yard_pieces(design, pages.village, grid, stock.vram.get());
  if (!pieces) return std::unexpected(std::move(pieces.error()));

  const int width = yard.size[0], depth = yard.size[1];
  const int plot_cols = 4 * width, plot_rows = 4 * depth;
  kit::Prefab yard_prefab;
  yard_prefab.name = design.name + " yard";
  yard_prefab.source_chunk = kVillageChunk;
  yard_prefab.area = {0, 0, static_cast<std::uint8_t>(plot_cols - 1), static_cast<std::uint8_t>(plot_rows - 1)};
  yard_prefab.category = "My houses";
  yard_prefab.heights = pieces->grid;
  move_mesh_into(std::move(pieces->mesh), yard_prefab);

  // Starts from the yard's cells. House and props write only cells that aren't open, so an open
  // cell of theirs never clears a fence or a blocked patch, and a later prop wins over an earlier
  // one.
  std::vector<kit::CellHeight> combined = yard_prefab.heights;
  auto put = [&](int c, int r, const kit::CellHeight& h) {
    if (c < 0 || r < 0 || c >= plot_cols || r >= plot_rows) return;
    combined[static_cast<std::size_t>(c + plot_cols * r)] = h;
  };
  const kit::CellHeight open = kit::CellHeight::rel(0);
  // The house's first cell counted from the plot's corner: a house starting at x = 1 on a plot at
  // x = -1 gives 4 · 2 = 8.
  const int off_x = 4 * (bounds.min_x - yard.at[0]), off_z = 4 * (bounds.min_z - yard.at[1]);
  {
    const int hc = house->area.c1 - house->area.c0 + 1, hr = house->area.r1 - house->area.r0 + 1;
    for (int r = 0; r < hr; ++r) {
      for (int c = 0; c < hc; ++c) {
        const std::size_t i = static_cast<std::size_t>(c + hc * r);
        if (i < house->heights.size() && house->heights[i] != open) put(off_x + c, off_z + r, house->heights[i]);
      }
    }
  }
  // Taken from the wings' modules and not from the prefab's rectangle, so a prop may stand in the
  // notch of an L-shaped house.
  std::set<std::pair<int, int>> house_cells;
  for (const auto& [m, wing] : map) {
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) house_cells.insert({4 * (m.x - yard.at[0]) + i, 4 * (m.z - yard.at[1]) + j});
    }
  }

  // The same shift goes on all items, so their places relative to one another don't change, and an
  // offset as low as -8 still fits an unsigned byte.
  constexpr int kInset = 8;
  std::vector<kit::MergeItem> items;
  // Items hold references, so the yard, the house and the stock must stay alive and in place until
  // the merge is done.
  items.push_back({std::cref(yard_prefab), 0, kInset, kInset, 0});
  items.push_back({std::cref(*house), 0, static_cast<std::uint8_t>(kInset + off_x),
                   static_cast<std::uint8_t>(kInset + off_z), 0});
  for (const YardProp& prop : yard.props) {
    const auto found = stock.props.find(prop.item);
    if (found == stock.props.end()) return edit_error("PROP_MISSING", "The {} isn't loaded from the disc.", prop.item);
    const kit::Prefab& pf = found->second;
    const int x_span = pf.area.c1 - pf.area.c0, z_span = pf.area.r1 - pf.area.r0;
    const bool odd = prop.rot % 2 == 1;
    // An odd quarter turn swaps width and depth. The spans are one less than the cell counts
    // because the area's last column and row are included.
    const int fw = (odd ? z_span : x_span) + 1, fd = (odd ? x_span : z_span) + 1;
    const int dx = prop.at[0] - 4 * yard.at[0], dz = prop.at[1] - 4 * yard.at[1];
    if (dx < 0 || dz < 0 || dx + fw > plot_cols || dz + fd > plot_rows) {
      return edit_error("PROP_OFF_PLOT", "The {} runs off the plot.", prop.item);
    }
    for (int i = 0; i < fw; ++i) {
      for (int j = 0; j < fd; ++j) {
        if (house_cells.contains({dx + i, dz + j})) {
          return edit_error("PROP_ON_HOUSE", "The {} stands on the house.", prop.item);
        }
      }
    }
    for (int b = 0; b <= z_span; ++b) {
      for (int a = 0; a <= x_span; ++a) {
        const std::size_t i = static_cast<std::size_t>(a + (x_span + 1) * b);
        // A prop with fewer heights than its area has cells counts the rest as open.
        if (i >= pf.heights.size() || pf.heights[i] == open) continue;
        int p = a, q = b;
        // Turns the cell within the prop's footprint. For a prop of 3 by 2 cells, cell (2, 0) goes
        // to (1, 2) at rot 1, inside the turned 2 by 3. This has to match how the merge turns the
        // mesh for the same rot, or the blocked cells part from what is seen.
        switch (prop.rot % 4) {
          case 1: p = z_span - b, q = a; break;
          case 2: p = x_span - a, q = z_span - b; break;
          case 3: p = b, q = x_span - a; break;
          default: break;
        }
        put(dx + p, dz + q, pf.heights[i]);
      }
    }
    items.push_back({std::cref(pf), 0, static_cast<std::uint8_t>(kInset + dx), static_cast<std::uint8_t>(kInset + dz),
                     prop.rot});
  }
  auto merged = kit::prefab_from_polygons(items, design.name);
  if (!merged) return merged;
  // The layered heights are indexed by the plot's width, so they fit the merged prefab only when
  // its area is exactly the plot's.
  if (merged->area.c1 - merged->area.c0 + 1 != plot_cols || merged->area.r1 - merged->area.r0 + 1 != plot_rows) {
    return edit_error("YARD_BUILD", "The yard's pieces didn't line up with its plot.");
  }
  merged->heights = std::move(combined);
  merged->category = "My houses";
  merged->source_chunk = house->source_chunk;
  return merged;
}

}  // namespace tw::core::house
