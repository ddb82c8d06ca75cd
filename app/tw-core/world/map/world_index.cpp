/*
 * Builds the world index from the game's files and turns it into a reply. Chunk rows are made on
 * worker threads, sorted back by id and handed to the step that adds the packs and the ovr/2
 * pairs. That last step also stands alone, so a change to packs alone need not decode the chunks
 * again. A file that can't be read gives a missing row, an empty pack or an empty table instead of
 * an error.
 */
#include "tw-core/world/map/world_index.hpp"

#include <algorithm>
#include <numeric>
#include <set>
#include <string>

#include <fmt/format.h>

#include "tw-core/container/tim.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/npc/pack_header.hpp"
#include "tw-core/release/release.hpp"
#include "tw-core/world/chunk_read.hpp"
#include "tw-core/world/chunk_summary.hpp"

namespace tw::core::world {

ChunkIndexEntry chunk_index_row(std::uint32_t id, ByteSpan bytes, std::uint32_t texset) {
  ChunkIndexEntry row;
  row.id = id;
  row.texset = texset;
  // The summary's distinct heights and zones when it reads the file, else decoded here.
  const auto summary = summarize_chunk(id, bytes);
  if (auto geometry = decode_chunk_geometry(bytes)) {
    row.groups = static_cast<std::uint32_t>(geometry->groups.size());
    row.polygons = static_cast<std::uint32_t>(geometry->polygons.size());
    row.meshEnd = geometry->lists_end;
    std::set<std::uint16_t> pages;
    for (const ChunkPolygon& p : geometry->polygons) {
      if (!kind_textured(p.kind)) continue;
      row.textured = true;
      // The mask leaves bit 0 out, so pages 8 and 9 both pass, and `& 9` then drops the higher
      // bits: 0x29 counts as page 9, while 0x0A is skipped. The set can thus hold at most two
      // values.
      if ((p.tpage & 0x1E) == 8) pages.insert(p.tpage & 9);
    }
    row.atlasPages = static_cast<std::uint32_t>(pages.size());
    row.vertices = summary ? summary->vertices : static_cast<std::uint32_t>(geometry->vertices.size());
  }
  std::vector<std::int16_t> heights;
  if (summary) {
    heights = summary->heights;
    row.attrs = summary->zones;
  } else {
    // Made signed before sorting, so that 0xFFF8 sorts as -8, below 0, and not as the highest
    // value.
    for (const std::uint16_t h : decode_walk_heights(bytes)) heights.push_back(static_cast<std::int16_t>(h));
    std::ranges::sort(heights);
    heights.erase(std::unique(heights.begin(), heights.end()), heights.end());
    auto zones = decode_zones(bytes);
    std::ranges::sort(zones);
    zones.erase(std::unique(zones.begin(), zones.end()), zones.end());
    row.attrs = std::move(zones);
  }
  // Relies on ascending, distinct heights: {-8, 0, 16} gives 3 distinct, lowest -8 and highest 16.
  if (!heights.empty()) row.heights = {static_cast<std::uint32_t>(heights.size()), heights.front(), heights.back()};
  if (auto tim = container::parse_tim(chunk_texture_page(bytes))) {
    const std::uint8_t bpp = !tim->has_clut ? 16 : (tim->flags & 3) == 1 ? 8 : 4;
    row.tim = TimSummary{bpp, tim->image.x, tim->image.y, static_cast<std::uint32_t>(tim->end)};
  }
  return row;
}

std::vector<container::ChunkPack> load_chunk_pack_table(const WorldSource& source) {
  auto ovr2 = fs::read_game_file(source.files, "ovr/2");
  if (!ovr2) return {};
  return container::read_chunk_pack_table(source.exe.layout.get(), *ovr2);
}

std::vector<IndexedPack> index_packs(const WorldSource& source) {
  // Sized up front so that pack n sits at position n even when its file can't be read.
  std::vector<IndexedPack> packs(kIndexedPacks);
  for (std::uint32_t n = 0; n < kIndexedPacks; ++n) {
    IndexedPack& pack = packs[n];
    pack.entry.id = n;
    auto read = fs::read_game_file(source.files, fmt::format("npc/{}", n));
    const Bytes bytes = read ? std::move(*read) : Bytes{};
    if (auto header = npc::parse_npc_pack_header(bytes)) {
      pack.entry.actors = static_cast<std::uint32_t>(header->actors.size());
      pack.triggers = trigger::pack_trigger_tables(*header, bytes);
    }
    pack.entry.doors = trigger::count_long_trigger_records(pack.triggers);
    pack.entry.bytes = static_cast<std::uint32_t>(bytes.size());
  }
  return packs;
}

WorldIndex build_world_index(const WorldSource& source, std::uint32_t threads) {
  auto table = read_texture_set_table(source.exe);
  const std::vector<std::uint16_t> set_table = table ? std::move(*table) : std::vector<std::uint16_t>{};
  std::vector<std::uint32_t> ids(kRetailChunks);
  std::iota(ids.begin(), ids.end(), 0u);
  auto rows = parallel_chunk_job<std::optional<ChunkIndexEntry>>(
      ids,
      [&](std::uint32_t id) -> std::optional<ChunkIndexEntry> {
        auto bytes = read_chunk_file(source.files, id);
        if (!bytes) return std::nullopt;
        return chunk_index_row(id, *bytes, find_u16_position(set_table, static_cast<std::uint16_t>(id)));
      },
      threads);
  // Pairs arrive worker by worker: one list with 0 and 2 and another with 1 give 0, 2, 1. Ids
  // don't repeat, so sorting by id alone fixes the order.
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<ChunkIndexEntry> chunks;
  for (auto& [id, row] : rows) {
    // Unreadable chunks are dropped here, so a row's position is not its id: without chunk 3,
    // chunk 4 sits at position 3.
    if (row) chunks.push_back(std::move(*row));
  }
  return reindex_packs(source, std::move(chunks));
}

WorldIndex reindex_packs(const WorldSource& source, std::vector<ChunkIndexEntry> chunks) {
  return {std::move(chunks), index_packs(source), load_chunk_pack_table(source)};
}

WorldIndexReply world_index_reply(const WorldIndex& index, bool textures_complete) {
  WorldIndexReply reply{index.chunks, {}, textures_complete};
  for (const IndexedPack& pack : index.packs) reply.packs.push_back(pack.entry);
  return reply;
}

}  // namespace tw::core::world
