/*
 * Turns a chunk's file into what the renderer needs: a render mesh, a baked atlas, group summaries
 * and an index of where the groups lie in the file. build_chunk_asset drives this, taking textures
 * from the world context, the chunk's neighbours and the chunk itself. The index and the kept
 * geometry bytes then let match_ram_group tell which group a piece of RAM is. The key functions
 * hash content, so equal bytes give equal keys.
 */
#include "assets/chunk_asset.hpp"

#include <algorithm>
#include <array>
#include <fmt/format.h>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/vram/vram.hpp"
#include "tw-core/world/chunk_summary.hpp"
#include "tw-core/edit/area/fingerprint.hpp"

namespace tw::remaster::assets {

namespace {

}  // namespace

// Two ranges are valid, 0 to 523 and 1328 to 2499; 524 to 1327 are not chunks.
bool is_chunk_number(std::uint32_t n) { return n < 524 || (n >= 1328 && n <= 2499); }

// Gives the other members of the chunk's aligned block of four: 401 gives 400, 402 and 403. Both
// valid ranges begin and end on block edges, so the number check matters for a chunk outside them:
// 600 gives an empty list. Chunks below 324 have no neighbours.
std::vector<std::uint16_t> chunk_neighbours(std::uint16_t chunk) {
  std::vector<std::uint16_t> out;
  if (chunk < 324) return out;
  const auto block = static_cast<std::uint16_t>(chunk & ~3u);
  for (std::uint16_t k = 0; k < 4; ++k) {
    const auto n = static_cast<std::uint16_t>(block + k);
    if (n != chunk && is_chunk_number(n)) out.push_back(n);
  }
  return out;
}

// Gives the one-based position of the chunk's first appearance, keeping 0 for a chunk not listed.
// With places 400, 401 the chunk 401 gives 2.
std::uint32_t field_texture_number(std::span<const std::uint16_t> places, std::uint16_t chunk) {
  const auto at = std::find(places.begin(), places.end(), chunk);
  return at == places.end() ? 0 : static_cast<std::uint32_t>(at - places.begin()) + 1;
}

// Finds where a group ends by walking its eight lists, each a 32-bit count followed by that many
// records of kKindWords[list] words. From offset 100, a list of 2 records of 5 words ends at 100 +
// 4 + 40 = 144.
std::map<std::uint32_t, ChunkGroupSpan> index_chunk_groups(std::span<const std::uint8_t> file,
                                                           const core::world::ChunkGeometry& geometry) {
  std::map<std::uint32_t, ChunkGroupSpan> index;
  for (const core::world::DrawGroup& g : geometry.groups) {
    std::uint64_t at = g.meshOfs;
    bool inside = true;
    for (std::size_t list = 0; list < 8 && inside; ++list) {
      if (at + 4 > file.size()) {
        inside = false;
        break;
      }
      // The 4ull makes the product 64 bits wide, so a huge count lands past the file's end and is
      // caught below instead of wrapping back inside.
      at += 4 + 4ull * core::world::kKindWords[list] * core::load_u32le(file.data() + static_cast<std::size_t>(at));
      inside = at <= file.size();
    }
    // A group that runs past the file is left out, so match_ram_group will report no group at its
    // offset. If two groups share a mesh offset, the later one wins.
    if (inside) index[g.meshOfs] = ChunkGroupSpan{g.meshOfs, at, g.index};
  }
  return index;
}

std::vector<GroupSummary> group_summaries(std::span<const std::uint8_t> file,
                                          const core::world::ChunkGeometry& geometry) {
  std::vector<GroupSummary> out;
  out.reserve(geometry.groups.size());
  for (const core::world::DrawGroup& g : geometry.groups) {
    const std::size_t header = 4 + 16 * std::size_t{g.index};
    GroupSummary s{g.index, 0, 0};
    // Headers are 16 bytes each after a 4-byte start: group 2 begins at 36, and its fields take
    // bytes 44 to 49. When they do not fit, the summary is still added with zeros, so the list
    // keeps one item per group.
    if (header + 14 <= file.size()) {
      s.header_word = core::load_u32le(file.data() + header + 8);
      s.header_half = static_cast<std::uint16_t>(file[header + 12] | (file[header + 13] << 8));
    }
    out.push_back(s);
  }
  return out;
}

// The size goes in first, low byte first, because 4 x 2 and 2 x 4 images can have the same pixel
// bytes. Tiles are not covered; add_atlas deals with those.
std::uint64_t atlas_key(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> pixels) {
  std::array<std::uint8_t, 8> size{};
  for (std::size_t k = 0; k < 4; ++k) {
    size[k] = static_cast<std::uint8_t>(width >> (8 * k));
    size[4 + k] = static_cast<std::uint8_t>(height >> (8 * k));
  }
  const std::uint64_t key = core::edit::fnv1a(kAtlasKeySeed, size.data(), size.size());
  return core::edit::fnv1a(key, pixels.data(), pixels.size());
}

std::uint64_t atlas_key(const core::model::MeshAtlas& atlas) { return atlas_key(atlas.width, atlas.height, atlas.rgba); }

// Covers the whole file, including bytes beyond the part that build_chunk_asset keeps as geometry.
std::uint64_t chunk_file_key(std::span<const std::uint8_t> file) {
  return core::edit::fnv1a(core::edit::kFnvOffsetBasis, file.data(), file.size());
}

// Missing files are no failure here: sys7 stays empty, and without a table places stays empty, so
// field_texture_number gives 0 for all chunks.
WorldContext load_world_context(const GameFileSource& source) {
  WorldContext w;
  w.sys7 = source.read_game_file("sys/7");
  if (const auto exe = source.boot_executable()) {
    if (auto places = core::world::read_texture_set_table(*exe)) w.places = std::move(*places);
  }
  return w;
}

// Gives nothing when the chunk's own file is missing or its geometry does not decode. Neighbours
// that cannot be read are skipped.
std::optional<ChunkAsset> build_chunk_asset(const GameFileSource& source, WorldContext& world, std::uint16_t chunk) {
  const auto file = source.read_game_file(fmt::format("chunk/{}", chunk));
  if (!file) return std::nullopt;
  const auto geometry = core::world::decode_chunk_geometry(*file);
  if (!geometry) return std::nullopt;
  core::model::ViewMesh mesh = core::model::chunk_view_mesh(*geometry);

  std::vector<std::vector<std::uint8_t>> neighbours;
  for (std::uint16_t n : chunk_neighbours(chunk)) {
    if (auto bytes = source.read_game_file(fmt::format("chunk/{}", n))) neighbours.push_back(std::move(*bytes));
  }
  const std::uint32_t field = field_texture_number(world.places, chunk);
  // The world context keeps field textures by number, a failed read included, so chunks with the
  // same number share one read.
  auto cached = world.field_textures.find(field);
  if (cached == world.field_textures.end()) {
    cached = world.field_textures.emplace(field, source.read_game_file(fmt::format("fe/{}", field))).first;
  }
  // These spans view the neighbours' bytes, so that vector must stay unchanged until the VRAM has
  // been built.
  std::vector<core::ByteSpan> pages(neighbours.begin(), neighbours.end());
  const auto as_span = [](const std::optional<std::vector<std::uint8_t>>& b) -> std::optional<core::ByteSpan> {
    if (!b) return std::nullopt;
    return core::ByteSpan(*b);
  };
  const auto vram = core::vram::chunk_view_vram_for_meshes(as_span(world.sys7), as_span(cached->second), pages,
                                                           core::ByteSpan(*file));

  ChunkAsset asset;
  asset.chunk = chunk;
  asset.atlas = core::model::build_mesh_atlas(mesh, *vram);
  asset.group_index = index_chunk_groups(*file, *geometry);
  asset.groups = group_summaries(*file, *geometry);
  // Keeps at most the first 0x2E000 bytes; the minimum stops a shorter file from being read past
  // its end. A group whose span ends beyond the kept bytes cannot match in match_ram_group.
  asset.geometry.assign(file->begin(), file->begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(file->size(), 0x2E000)));
  asset.file_key = chunk_file_key(*file);
  asset.mesh = build_render_mesh(mesh, {});
  asset.atlas_key = atlas_key(asset.atlas);
  return asset;
}

std::expected<std::uint32_t, std::string> match_ram_group(const ChunkAsset& asset, std::uint32_t offset,
                                                          std::span<const std::uint8_t> ram) {
  return match_ram_group(asset.chunk, asset.group_index, asset.geometry, offset, ram);
}

// The offset must be exactly where an indexed group starts, and the RAM bytes must equal the whole
// group in length and content. A span from 100 to 144 needs 44 bytes. The two errors tell an
// unknown offset from changed contents.
std::expected<std::uint32_t, std::string> match_ram_group(std::uint16_t chunk,
                                                          const std::map<std::uint32_t, ChunkGroupSpan>& index,
                                                          std::span<const std::uint8_t> geometry, std::uint32_t offset,
                                                          std::span<const std::uint8_t> ram) {
  const auto it = index.find(offset);
  if (it == index.end()) {
    return std::unexpected(fmt::format("chunk/{} has no group at {:#x}", chunk, offset));
  }
  const ChunkGroupSpan& s = it->second;
  // The order matters: start <= end keeps the length from wrapping, and the bounds and length
  // tests have to pass before the bytes are compared.
  if (s.start <= s.end && s.end <= geometry.size() && s.end - s.start == ram.size() &&
      std::equal(ram.begin(), ram.end(), geometry.begin() + static_cast<std::ptrdiff_t>(s.start))) {
    return s.group;
  }
  return std::unexpected(fmt::format("chunk/{} group {} differs in RAM from the chunk read", chunk, s.group));
}

}  // namespace tw::remaster::assets
