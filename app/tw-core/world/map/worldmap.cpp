/*
 * Reads game files, layers their textures into video memory and draws chunks from above, singly or
 * pasted into two large sheets. `load_texture_base` gathers the shared textures once;
 * `texture_set_vram` and `chunk_vram` stack them so that later loads overwrite earlier ones. For a
 * sheet, `parallel_chunk_job` workers read, decode and draw one chunk at a time; the results are
 * then sorted by id and pasted on the calling thread. A chunk that can't be read or decoded
 * becomes an empty result, not an error.
 */
#include "tw-core/world/map/worldmap.hpp"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>

#include <fmt/format.h>

#include "tw-core/world/chunk_read.hpp"
#include "tw-core/world/chunk_summary.hpp"
#include "tw-core/world/map/parallel_chunk_job.hpp"

namespace tw::core::world {
namespace {

std::optional<Bytes> read_optional(const WorldSource& source, const std::string& id) {
  auto bytes = fs::read_game_file(source.files, id);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

std::vector<std::uint32_t> id_range(std::uint32_t first, std::uint32_t count) {
  std::vector<std::uint32_t> ids(count);
  std::iota(ids.begin(), ids.end(), first);
  return ids;
}

// Sorted by id; every id of the job has its entry.
template <class R>
std::vector<std::pair<std::uint32_t, R>> sorted(std::vector<std::pair<std::uint32_t, R>> pairs) {
  std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return pairs;
}

// The bytes stay beside the geometry because the texture page is taken from them after decoding.
struct ReadChunk {
  Bytes bytes;
  ChunkGeometry geometry;
};

// The chunk file and its geometry; none when either fails.
std::optional<ReadChunk> read_decoded_chunk(const WorldSource& source, std::uint32_t id) {
  auto bytes = read_chunk_file(source.files, id);
  if (!bytes) return std::nullopt;
  auto geometry = decode_chunk_geometry(*bytes);
  if (!geometry) return std::nullopt;
  return ReadChunk{std::move(*bytes), std::move(*geometry)};
}

WorldPicture blank_picture(std::uint64_t width, std::uint64_t height) {
  WorldPicture p;
  p.width = static_cast<std::uint32_t>(width);
  p.height = static_cast<std::uint32_t>(height);
  // The 64-bit parameters keep this byte count from wrapping at 32 bits.
  p.rgba.assign(width * height * 4, 0);
  return p;
}

}  // namespace

TextureBase load_texture_base(const WorldSource& source) {
  TextureBase base;
  // Slot 0 serves unlisted chunks and slots 1 to 56 match the table's places, hence 57 files.
  for (std::uint32_t n = 0; n < kTextureSetSlots; ++n) base.sets[n] = read_optional(source, fmt::format("fe/{}", n));
  base.atlas = read_optional(source, "sys/7");
  if (auto table = read_texture_set_table(source.exe)) base.set_table = std::move(*table);
  return base;
}

std::uint32_t chunk_texture_set(const TextureBase& base, std::uint32_t chunk) {
  // Table entries are 16-bit: without this check id 0x10145 would be cut to 0x145 and take chunk
  // 325's set.
  if (chunk > 0xFFFF) return 0;
  return find_u16_position(base.set_table, static_cast<std::uint16_t>(chunk));
}

ByteSpan chunk_texture_page(ByteSpan chunk) {
  if (chunk.size() <= kPageOffset) return {};
  return chunk.subspan(kPageOffset);
}

vram::Vram texture_set_vram(const TextureBase& base, std::uint32_t slot) {
  vram::Vram image;
  if (base.atlas) vram::load_tim_into_vram(image, *base.atlas);
  if (slot < base.sets.size() && base.sets[slot]) vram::load_tim_into_vram(image, *base.sets[slot]);
  return image;
}

vram::Vram chunk_vram(const TextureBase& base, const WorldSource& source, std::uint32_t id, ByteSpan bytes) {
  vram::Vram image = texture_set_vram(base, chunk_texture_set(base, id));
  if (!is_overworld_chunk(id)) {
    // Clearing the low two bits gives the group's first id: 325 gives 324, so 324, 326 and 327 are
    // loaded beside it. 324 and 524 are multiples of 4, so no group straddles either limit.
    const std::uint32_t first = id & ~3u;
    for (std::uint32_t sibling = first; sibling < first + 4; ++sibling) {
      if (sibling == id || sibling >= kRetailChunks) continue;
      auto page = read_chunk_file(source.files, sibling);
      if (page) vram::load_tim_into_vram(image, chunk_texture_page(*page));
    }
  }
  // Last, so that the chunk's own page wins where a sibling's page covers the same words. It comes
  // from `bytes`, not from the source, so the caller decides which copy is drawn.
  vram::load_tim_into_vram(image, chunk_texture_page(bytes));
  return image;
}

raster::TopDownView whole_chunk_view(std::uint32_t size) {
  return {static_cast<float>(size) / 4096.0f, -2048.0f, 2048.0f};
}

raster::TopDownView framed_view(std::uint32_t size, const std::optional<Frame>& frame) {
  // Written as a negation so that a NaN span also falls back to the whole chunk; a span of 0 never
  // reaches the division.
  if (!frame || !(frame->span > 0)) return whole_chunk_view(size);
  return {static_cast<float>(size) / frame->span, frame->left, frame->top};
}

WorldPicture chunk_topdown_picture(const ChunkGeometry& geometry, const raster::TopDownView& view, std::uint32_t size,
                                   TopDownStyle style, const vram::Vram* image) {
  const bool groups = style == TopDownStyle::Groups;
  auto target = raster::new_raster_target(size, size, groups ? kGroupsBackground : kTexturedBackground);
  raster::rasterize_chunk_mesh(target, geometry, groups ? nullptr : image, view, groups);
  return {std::move(target.colour), size, size};
}

// For id 323 and k 32: column 35, row 2 × 8 + 1 = 17, so (560, 560). Ids of one parity share a
// row, 18 tiles side by side, and odd rows sit half a tile to the right; after wrapping, the tiles
// cover the sheet without overlap.
std::array<std::uint64_t, 2> overworld_chunk_origin(std::uint32_t id, std::uint32_t k) {
  const std::uint64_t column = id % 36;
  const std::uint64_t row = 2 * std::uint64_t{id / 36} + id % 2;
  return {column * k / 2, row * k + k / 2};
}

WorldPicture overview_picture(const WorldSource& source, const TextureBase& base, std::uint32_t k) {
  return overview_picture(source, base, k, chunk_job_threads());
}

WorldPicture overview_picture(const WorldSource& source, const TextureBase& base, std::uint32_t k,
                              std::uint32_t threads) {
  // Slot 0 for the whole overworld: the set table isn't consulted here, unlike in `chunk_vram`.
  const vram::Vram shared = texture_set_vram(base, 0);
  const auto ids = id_range(0, kOverworldChunks);
  auto drawn = sorted(parallel_chunk_job<std::optional<WorldPicture>>(
      ids,
      [&](std::uint32_t id) -> std::optional<WorldPicture> {
        auto chunk = read_decoded_chunk(source, id);
        if (!chunk) return std::nullopt;
        // A copy per chunk: loading the page writes to the image, and `shared` is used by several
        // workers at once.
        vram::Vram image = shared;
        vram::load_tim_into_vram(image, chunk_texture_page(chunk->bytes));
        return chunk_topdown_picture(chunk->geometry, whole_chunk_view(k), k, TopDownStyle::Textured, &image);
      },
      threads));
  const std::uint64_t side = std::uint64_t{kOverworldCells} * k;
  WorldPicture sheet = blank_picture(side, side);
  for (const auto& [id, picture] : drawn) {
    if (!picture) continue;
    const auto [x0, y0] = overworld_chunk_origin(id, k);
    for (std::uint64_t i = 0; i < k; ++i) {
      // Chunk 323 at k 32 starts at 560 in a sheet of 576, so its rows 16 to 31 wrap to 0 to 15.
      const std::uint64_t row = (y0 + i) % side;
      for (std::uint64_t j = 0; j < k; ++j) {
        const std::uint8_t* from = &picture->rgba[(i * k + j) * 4];
        if (from[3] == 0) continue;
        std::memcpy(&sheet.rgba[(row * side + (x0 + j) % side) * 4], from, 4);
      }
    }
  }
  return sheet;
}

WorldPicture interiors_picture(const WorldSource& source, const TextureBase& base, std::uint32_t tile,
                               std::uint32_t columns) {
  return interiors_picture(source, base, tile, columns, chunk_job_threads());
}

WorldPicture interiors_picture(const WorldSource& source, const TextureBase& base, std::uint32_t tile,
                               std::uint32_t columns, std::uint32_t threads) {
  // Zero columns would divide by zero below.
  columns = std::max<std::uint32_t>(columns, 1);
  const auto ids = id_range(kFirstInterior, kInteriorCount);
  auto drawn = sorted(parallel_chunk_job<std::optional<WorldPicture>>(
      ids,
      [&](std::uint32_t id) -> std::optional<WorldPicture> {
        auto chunk = read_decoded_chunk(source, id);
        if (!chunk) return std::nullopt;
        const vram::Vram image = chunk_vram(base, source, id, chunk->bytes);
        return chunk_topdown_picture(chunk->geometry, raster::fit_topdown_view(chunk->geometry, tile), tile,
                                     TopDownStyle::Textured, &image);
      },
      threads));
  // Rounds up: 7 columns need 206 / 7 = 29 rows, the last one partly empty.
  const std::uint64_t rows = (kInteriorCount + columns - 1) / columns;
  const std::uint64_t width = std::uint64_t{columns} * tile;
  WorldPicture sheet = blank_picture(width, rows * tile);
  for (const auto& [id, picture] : drawn) {
    if (!picture) continue;
    const std::uint64_t n = id - kFirstInterior;
    const std::uint64_t top = (n / columns) * tile;
    const std::uint64_t left = (n % columns) * tile;
    for (std::uint64_t i = 0; i < tile; ++i) {
      // Cells neither overlap nor wrap, so a full pixel row is copied at once, transparent pixels
      // included.
      std::memcpy(&sheet.rgba[((top + i) * width + left) * 4], &picture->rgba[i * tile * 4], std::size_t{tile} * 4);
    }
  }
  return sheet;
}

Bytes picture_reply_bytes(WorldPicture&& picture) {
  Bytes out(8 + picture.rgba.size());
  for (int i = 0; i < 4; ++i) {
    out[i] = static_cast<std::uint8_t>(picture.width >> (8 * i));
    out[4 + i] = static_cast<std::uint8_t>(picture.height >> (8 * i));
  }
  std::memcpy(out.data() + 8, picture.rgba.data(), picture.rgba.size());
  // The caller's picture keeps its width and height but loses its pixels.
  picture.rgba = {};
  return out;
}

}  // namespace tw::core::world
