#pragma once
// The accumulator every built house, yard, kit piece and interior room is
// collected in: vertices shared by position, polygons in the kit's prim form,
// and 4-bit texture tiles cut from a retail texture page, each kept once.
// Also the pushes of single polygons, the flat wall polygons placed on one
// side of a plan module, and the emitters of the small pieces the builders
// stack up (wall bands, wall quads, chimneys, porches, balconies, posts).
//
// Points handed to the mesh are (x, upward height, z) in the house's own
// frame; stored vertices have the mesh's origin added and y negated, as the
// game keeps them. Arithmetic on stored positions is 16-bit and wraps.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "tw-core/error/edit_error.hpp"
#include "tw-core/house/design.hpp"
#include "tw-core/house/styles.hpp"
#include "tw-core/kit/prefab.hpp"

namespace tw::core::house {

// The low 16 bits of v as a signed position: coordinates wrap as the game's do.
constexpr std::int16_t wrap16(std::int64_t v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v)); }

// Lower-case hex digits: a tile's texels are keyed as one digit each.
inline constexpr char kHexDigits[] = "0123456789abcdef";

struct Point3 {
  std::int16_t x = 0;
  std::int16_t y = 0;  // upward
  std::int16_t z = 0;
  friend bool operator==(const Point3&, const Point3&) = default;
};

using TexelUv = std::array<std::uint8_t, 2>;

// A picture of the same page pasted into a cut tile: source rectangle
// (inclusive) and the tile column its left edge lands on.
struct TileOverlay {
  std::uint16_t x0 = 0;
  std::uint16_t y0 = 0;
  std::uint16_t x1 = 0;
  std::uint16_t y1 = 0;
  std::uint16_t dx = 0;
  friend bool operator==(const TileOverlay&, const TileOverlay&) = default;
};

struct CustomPalette {
  std::uint16_t word = 0;
  std::vector<std::uint16_t> colours;
};

// A cut tile: its number in the mesh's tiles and its size in texels.
struct CutTile {
  std::uint16_t number = 0;
  std::uint16_t w = 0;
  std::uint16_t h = 0;
};

class HouseMesh {
 public:
  explicit HouseMesh(const PageSource& page) : page_(&page) {}

  std::vector<std::array<std::int16_t, 3>> vertices;
  std::vector<kit::PrefabPrim> polygons;
  std::vector<kit::Tile> tiles;
  std::vector<CustomPalette> custom_palettes;
  std::array<std::int16_t, 3> origin{};

  // The page the next tile is cut from; it has to outlive the mesh's use.
  void set_page(const PageSource& page) { page_ = &page; }
  const PageSource& page() const { return *page_; }

  std::uint16_t add_vertex(Point3 p);
  // The tile of `rect` of the current page with palette `word` (a custom
  // palette's 0xF000 + n, or a CLUT word of the page), the overlay pasted
  // in; HOUSE_TEXTURE when the rectangle or the palette isn't in the page,
  // HOUSE_PALETTE for a custom palette of other than 16 colours.
  EditResult<CutTile> cut_tile(const TexRect& rect, std::uint16_t word, const std::optional<TileOverlay>& overlay);
  // 0xF000 plus the palette's place in `custom_palettes`, equal entries
  // shared.
  std::uint16_t add_custom_palette(std::uint16_t word, std::span<const std::uint16_t> colours);

 private:
  struct TileKey {
    std::uint16_t page_x, page_y;
    TexRect rect;
    std::uint16_t word;
    std::optional<TileOverlay> overlay;
    friend bool operator==(const TileKey&, const TileKey&) = default;
  };
  struct TileKeyHash {
    std::size_t operator()(const TileKey& k) const;
  };

  const PageSource* page_;
  std::unordered_map<std::uint64_t, std::uint16_t> vertex_map_;
  std::unordered_map<TileKey, std::uint16_t, TileKeyHash> tile_map_;
};

// (b - a) × (c - a).
std::array<std::int32_t, 3> face_normal(Point3 a, Point3 b, Point3 c);

// Polygon pushes. Quad corners: 0 and 1 along the top, 2 and 3 along the
// bottom, 3 opposite 0.
void push_flat_quad(HouseMesh& mesh, const std::array<Point3, 4>& points, std::uint32_t colour_bgr);
EditResult<void> push_tile_quad(HouseMesh& mesh, const std::array<Point3, 4>& points, const TexRect& rect,
                                std::uint16_t word, const std::array<TexelUv, 4>& uv, std::uint8_t brightness);
EditResult<void> push_gable_triangle(HouseMesh& mesh, const std::array<Point3, 3>& points, std::uint16_t word,
                                     const std::array<TexelUv, 3>& uv, std::uint8_t brightness);
EditResult<void> push_shaded_tile_quad(HouseMesh& mesh, const std::array<Point3, 4>& points, const TexRect& rect,
                                       std::uint16_t word, const std::array<TexelUv, 4>& uv,
                                       const std::array<std::array<std::uint8_t, 3>, 4>& rgb, bool force_shading);
// A quad or triangle on a tile already cut, every vertex the grey level.
void push_cut_quad(HouseMesh& mesh, const std::array<Point3, 4>& points, std::uint16_t tile,
                   const std::array<TexelUv, 4>& uv, std::uint8_t grey);
void push_tile_triangle(HouseMesh& mesh, const std::array<Point3, 3>& points, std::uint16_t tile,
                        const std::array<TexelUv, 3>& uv, std::uint8_t grey);

// Brightness of a face by the side it looks to (walls) or slopes down to
// (roofs).
std::uint8_t wall_brightness(Side side);
std::uint8_t roof_brightness(Side side);

// One side of a plan module: x1 = x0 + 128, z1 = z0 + 128.
struct SideRect {
  std::int32_t x0 = 0;
  std::int32_t z0 = 0;
  std::int32_t x1 = 0;
  std::int32_t z1 = 0;
  Side side = Side::North;
};
SideRect module_side_rect(std::int32_t mx, std::int32_t mz, Side side);
// The point `s` along the face (left to right seen from outside, 0 to 128),
// `d` inwards from it, at height `y`.
Point3 side_point(const SideRect& rect, std::int32_t s, std::int32_t d, std::int32_t y);

// ---- Wall polygons ----

struct WallPoint {
  std::int16_t s = 0;
  std::int16_t y = 0;
  friend bool operator==(const WallPoint&, const WallPoint&) = default;
};

// The standard wall mapping: the tile once across the module side and once
// from `top` down to `bottom`.
struct WallMapping {
  std::uint16_t w = 0;
  std::uint16_t h = 0;
  bool mirror = false;
  std::int16_t top = 0;
  std::int16_t bottom = 0;
};
// u = (s·(W−1) + 64) / 128, v = ((H−1)·(top−y) + (top−bottom)/2) / (top−bottom),
// each clamped to the tile; a tile of no width or a band of no height maps
// to 0.
TexelUv wall_uv(const WallMapping& mapping, WallPoint p);

// The outline on the face at depth 0, tidied (repeats and points on a
// straight edge dropped): nothing, one quad, or a fan of triangles.
void emit_wall_polygon(HouseMesh& mesh, const SideRect& rect, std::span<const WallPoint> points,
                       const WallMapping& mapping, std::uint16_t tile, std::uint8_t brightness);

// ---- Piece emitters ----

// What the emitters draw with: the style, its pages, and the palette words
// of the design's roof, trim and walls colours and of its chimney.
struct HousePaints {
  const StyleDef* style = nullptr;
  const StylePages* pages = nullptr;
  std::array<std::uint16_t, 3> house{};
  std::uint16_t chimney = 0;
};

// Selects the reference's page and palette word and cuts its rectangle.
EditResult<CutTile> cut_ref_tile(HouseMesh& mesh, const TextureRef& ref, const HousePaints& paints,
                                 const std::optional<TileOverlay>& overlay = std::nullopt);

// The wall exists only above the line from (0, left) to (128, right).
struct ClipLine {
  bool on = false;
  std::int16_t left = 0;
  std::int16_t right = 0;
};

// The band's outline from `bottom` to `top` across the face, cut along the
// clip line: a band wholly under it gives no points.
std::vector<WallPoint> band_outline(std::int16_t bottom, std::int16_t top, const ClipLine& clip);

EditResult<void> emit_band_panel(HouseMesh& mesh, const SideRect& rect, std::int16_t bottom, std::int16_t top,
                                 const TextureRef& ref, bool mirror, const ClipLine& clip, std::uint8_t brightness,
                                 const HousePaints& paints);
// Four points on the face; u across the module, v down from `texture_top`
// over `span`. A span of 0, or a tile of no size, draws nothing.
void emit_wall_quad(HouseMesh& mesh, const SideRect& rect, const std::array<WallPoint, 4>& points,
                    std::int16_t texture_top, std::int16_t span, const CutTile& tile, bool mirror,
                    std::uint8_t brightness);
EditResult<void> emit_chimney(HouseMesh& mesh, Point3 base, std::int16_t top, const HousePaints& paints);
EditResult<void> emit_porch(HouseMesh& mesh, const SideRect& rect, const HousePaints& paints);
EditResult<void> emit_balcony(HouseMesh& mesh, const SideRect& rect, std::uint8_t storey, const HousePaints& paints);
EditResult<void> emit_post(HouseMesh& mesh, const SideRect& rect, std::int32_t s_from, std::int32_t s_to,
                           std::int32_t d_from, std::int32_t d_to, std::int32_t y_from, std::int32_t y_to,
                           const TextureRef& ref, std::uint8_t brightness, const HousePaints& paints);

// The mesh as a prefab's pool, prims and tiles.
void move_mesh_into(HouseMesh&& mesh, kit::Prefab& prefab);

}  // namespace tw::core::house
