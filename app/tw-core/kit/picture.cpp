/*
 * Draws a prefab by really placing it on a blank chunk, encoding that chunk and decoding the bytes
 * again, so the picture shows what a chunk file would hold. Both public functions share that path
 * and then rasterise the decoded geometry from straight above. The angled view gets its look by
 * turning the vertices first.
 */
#include "tw-core/kit/picture.hpp"

#include <algorithm>
#include <cmath>

#include "tw-core/edit/area/chunk_ops.hpp"
#include "tw-core/edit/area/chunk_png.hpp"
#include "tw-core/kit/place.hpp"
#include "tw-core/raster/raster.hpp"
#include "tw-core/vram/vram.hpp"
#include "tw-core/world/chunk_geometry.hpp"

namespace tw::core::kit {

namespace {
namespace picture_impl {

struct Drawn {
  world::ChunkGeometry geometry;
  vram::Vram image;
};

// Places the prefab at cell 0, 0 of `scratch`, writes the chunk file and
// reads its geometry and texture page back.
std::optional<Drawn> draw_on(edit::ChunkModel scratch, const Prefab& prefab) {
  // The ground is given as 0, so placement does not look for a floor around the footprint.
  const PlacementSpot spot{std::int16_t{0}, 0, 0, 0, 0};
  if (!place_prefab_fresh_cache(scratch, prefab, spot)) return std::nullopt;
  auto bytes = edit::encode_chunk(scratch);
  if (!bytes) return std::nullopt;
  auto geometry = world::decode_chunk_geometry(*bytes);
  if (!geometry) return std::nullopt;
  Drawn d{std::move(*geometry), {}};
  // A file that ends at or before the page offset leaves the image blank; the test also keeps the
  // subtraction below from wrapping.
  if (bytes->size() > world::kPageOffset)
    vram::load_tim_into_vram(d.image, ByteSpan(bytes->data() + world::kPageOffset, bytes->size() - world::kPageOffset));
  return d;
}

std::int16_t turned(double v) {
  return static_cast<std::int16_t>(std::clamp(std::round(v), -32768.0, 32767.0));
}

}  // namespace picture_impl
}  // namespace

std::optional<Bytes> prefab_preview_chunk(const Prefab& prefab, std::uint32_t pixels_per_cell) {
  // The shape check must come before the column and row counts below, which rely on an area that
  // does not run backwards.
  if (pixels_per_cell == 0 || !check_prefab_shape(prefab)) return std::nullopt;
  edit::ChunkModel scratch = edit::new_blank_chunk(0);
  scratch.page.image_rect.h = 512;
  // 65536 bytes over 512 rows are 128 bytes a row, or 256 texels of 4 bits.
  scratch.page.image.assign(65536, 0);
  auto drawn = picture_impl::draw_on(std::move(scratch), prefab);
  if (!drawn) return std::nullopt;
  const std::uint32_t cols = prefab.area.c1 - prefab.area.c0 + 1u, rows = prefab.area.r1 - prefab.area.r0 + 1u;
  raster::RasterTarget target = raster::new_raster_target(pixels_per_cell * cols, pixels_per_cell * rows, 0);
  // A cell is 32 units wide, so 8 pixels a cell gives a scale of 0.25. Ten rows end at 320 - 2048
  // = -1728.
  const raster::TopDownView view{static_cast<float>(pixels_per_cell) / 32.0f, -2048.0f,
                                 static_cast<float>(rows * 32.0 - 2048.0)};
  raster::rasterize_chunk_mesh(target, drawn->geometry, &drawn->image, view, false);
  return edit::encode_png_rgba(target.width, target.height, target.colour);
}

std::optional<Bytes> prefab_view_picture(const Prefab& prefab, std::uint32_t side) {
  if (side == 0) return std::nullopt;
  edit::ChunkModel scratch = edit::new_blank_chunk(0);
  edit::normalise_texture_page(scratch);
  auto drawn = picture_impl::draw_on(std::move(scratch), prefab);
  if (!drawn) return std::nullopt;
  constexpr double kHalf = 0.70710677, kCos = 0.81915206, kSin = 0.57357645;
  for (world::Vertex& v : drawn->geometry.vertices) {
    // All three coordinates are read before the vertex is overwritten. A point 100 units up (y
    // -100, x and z 0) gets a third coordinate of 82, so height becomes visible from above.
    const double a = v.x * kHalf, b = v.z * kHalf;
    const double y = v.y;
    v = {picture_impl::turned(a - b), picture_impl::turned((a + b) * kCos + y * kSin),
         picture_impl::turned((a + b) * kSin - y * kCos)};
  }
  raster::RasterTarget target = raster::new_raster_target(side, side, 0);
  // Fitted after the turn, since turning changes the extent.
  const raster::TopDownView view = raster::fit_topdown_view(drawn->geometry, side);
  raster::rasterize_chunk_mesh(target, drawn->geometry, &drawn->image, view, false);
  return edit::encode_png_rgba(target.width, target.height, target.colour);
}

}  // namespace tw::core::kit
