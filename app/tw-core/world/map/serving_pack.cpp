/*
 * Works out which NPC pack serves a chunk and where the Knight can arrive in it. A pack is looked
 * up through a chain: captured assignments, flag-dependent pairs from ovr/2, the executable's area
 * table, and last a scan of the packs' door records. The search for served chunks nearby draws on
 * the same sources. Door records also yield the arrival points, which go with the chunk's bytes
 * into a walk map or a floor window. Nothing is kept between calls, so a caller that already holds
 * the indexed packs passes them in to spare reading them again.
 */
#include "tw-core/world/map/serving_pack.hpp"

#include <algorithm>

#include "tw-core/fs/file_table.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/gamedata/boot_record.hpp"
#include "tw-core/release/release.hpp"
#include "tw-core/world/chunk_read.hpp"

namespace tw::core::world {
namespace {

// Calls `f(pack id, record)` for every door record into the chunk, pack by
// pack, until it returns true.
template <class F>
void find_door_into(std::span<const IndexedPack> packs, std::uint32_t chunk, F&& f) {
  for (const IndexedPack& pack : packs) {
    for (const auto& group : pack.triggers) {
      for (const auto& list : group.lists) {
        for (const auto& record : list.records) {
          if (record.kind == trigger::TriggerKind::Door && record.to == chunk && f(pack.entry.id, record)) return;
        }
      }
    }
  }
}

}  // namespace

std::optional<std::uint16_t> chunk_pack_for_flags(std::span<const container::ChunkPack> pairs, std::uint32_t chunk,
                                                  const trigger::FlagReader& flag) {
  // The first pair wins: with {40, 10} before {40, 3}, chunk 40 starts from pack 10. Without a
  // pair no flag is read.
  const auto pair = std::ranges::find_if(pairs, [&](const container::ChunkPack& p) { return p.chunk == chunk; });
  if (pair == pairs.end()) return std::nullopt;
  std::uint16_t pack = pair->pack;
  if (pack == 10) {
    pack = flag(230) ? 39 : 10;
  } else if (pack == 22) {
    // Flag 186 outranks 230: with both set the answer is 25 and 230 is not asked.
    pack = flag(186) ? 25 : flag(230) ? 21 : 22;
  }
  if (chunk == 188 && !flag(186)) return std::nullopt;
  // This judges the pack left after the swaps above, and the flag is read before the pack is
  // compared, even for packs 4 and 6.
  if (flag(247) && pack != 4 && pack != 6) return std::nullopt;
  return pack;
}

std::optional<std::uint32_t> find_pack_with_door_to_chunk(std::span<const IndexedPack> packs, std::uint32_t chunk) {
  std::optional<std::uint32_t> found;
  find_door_into(packs, chunk, [&](std::uint32_t pack, const trigger::TriggerRecord&) {
    found = pack;
    return true;
  });
  return found;
}

Result<std::optional<std::uint32_t>> pack_for_chunk(const WorldSource& source, std::uint32_t chunk,
                                                    const trigger::FlagReader& flag,
                                                    const std::map<std::uint32_t, std::uint32_t>* assignments,
                                                    std::optional<std::span<const IndexedPack>> packs) {
  // A captured assignment answers before ovr/2 is touched, so it holds even when that file can't
  // be read.
  if (assignments) {
    if (auto found = assignments->find(chunk); found != assignments->end()) return found->second;
  }
  auto ovr2 = fs::read_game_file(source.files, "ovr/2");
  if (!ovr2) return std::unexpected(ovr2.error());
  const auto pairs = container::read_chunk_pack_table(source.exe.layout.get(), *ovr2);
  if (auto pack = listed_pack_for_chunk(pairs, source.exe, chunk, flag)) return pack;
  if (packs) return find_pack_with_door_to_chunk(*packs, chunk);
  return find_pack_with_door_to_chunk(index_packs(source), chunk);
}

Result<std::vector<std::uint32_t>> served_chunks_near(const WorldSource& source, std::uint32_t chunk,
                                                      const trigger::FlagReader& flag, std::size_t count,
                                                      const std::map<std::uint32_t, std::uint32_t>* assignments,
                                                      std::span<const IndexedPack> packs) {
  auto ovr2 = fs::read_game_file(source.files, "ovr/2");
  if (!ovr2) return std::unexpected(ovr2.error());
  const auto pairs = container::read_chunk_pack_table(source.exe.layout.get(), *ovr2);
  // The chunks some pack has a door into, once, rather than every pack's doors again for each chunk asked.
  std::vector<bool> door_into(fs::kRetailChunkCount, false);
  for (const IndexedPack& pack : packs) {
    for (const auto& group : pack.triggers) {
      for (const auto& list : group.lists) {
        for (const auto& record : list.records) {
          // The bound keeps a door into a chunk past the retail ones from writing beyond the end
          // of the vector.
          if (record.kind == trigger::TriggerKind::Door && record.to < fs::kRetailChunkCount) door_into[record.to] = true;
        }
      }
    }
  }
  const auto served = [&](std::uint32_t c) {
    // Needed when `chunk` itself lies past the retail range: from 600 the walk down asks about 599
    // first.
    if (c >= fs::kRetailChunkCount) return false;
    if (assignments && assignments->contains(c)) return true;
    // Only yes or no matters here, so the door lookup can come first and spare the flag reads.
    return door_into[c] || listed_pack_for_chunk(pairs, source.exe, c, flag).has_value();
  };
  std::vector<std::uint32_t> out;
  // Steps outward one distance at a time until the list is full or both sides have run out. For
  // chunk 5 with 2, 9 and 326 served and a count of 3, d = 3 finds 2, d = 4 finds 9 and d = 321
  // finds 326. Testing d <= chunk keeps the unsigned subtraction from wrapping below 0.
  for (std::uint32_t d = 1; out.size() < count && (d <= chunk || chunk + d < fs::kRetailChunkCount); ++d) {
    if (d <= chunk && served(chunk - d)) out.push_back(chunk - d);
    // The count is tested again because the lower neighbour may just have filled the list: around
    // 4, with 3 and 5 served and a count of 1, only 3 goes in.
    if (out.size() < count && chunk + d < fs::kRetailChunkCount && served(chunk + d)) out.push_back(chunk + d);
  }
  std::ranges::sort(out);
  return out;
}

std::string packless_door_sentence(std::uint32_t chunk, std::span<const std::uint32_t> near) {
  std::string text = "Chunk " + std::to_string(chunk) +
                     " has no NPC pack of its own (the game keeps the pack of the chunk the Knight came from), so a "
                     "door there would be missing on some visits; put it on a chunk that has a pack";
  for (std::size_t i = 0; i < near.size(); ++i) {
    // The test for the first place comes before the one for the last, so a single chunk gets "such
    // as chunk" and not "or".
    text += i == 0 ? ", such as chunk " : i + 1 == near.size() ? " or " : ", ";
    text += std::to_string(near[i]);
  }
  return text + ".";
}

std::optional<std::uint32_t> listed_pack_for_chunk(std::span<const container::ChunkPack> pairs,
                                                   const release::BootExe& exe, std::uint32_t chunk,
                                                   const trigger::FlagReader& flag) {
  // A refusal by the story rule falls through to the area table as a missing pair does: chunk 40
  // under flag 247 can still get a pack there.
  if (auto pack = chunk_pack_for_flags(pairs, chunk, flag)) return std::uint32_t{*pack};
  for (const container::ChunkPack& entry : container::nonzero_id_pairs(exe)) {
    if (entry.chunk == chunk) return std::uint32_t{entry.pack};
  }
  return std::nullopt;
}

std::vector<WalkPoint> door_arrivals(std::span<const IndexedPack> packs, std::uint32_t chunk) {
  std::vector<WalkPoint> points;
  find_door_into(packs, chunk, [&](std::uint32_t, const trigger::TriggerRecord& record) {
    points.push_back({record.tx, record.tz});
    return false;
  });
  // Sorting puts equal points side by side, which std::unique needs to drop every repeat.
  std::ranges::sort(points, [](const WalkPoint& a, const WalkPoint& b) { return a.x != b.x ? a.x < b.x : a.z < b.z; });
  points.erase(std::unique(points.begin(), points.end()), points.end());
  return points;
}

std::vector<WalkPoint> chunk_arrival_points(const WorldSource& source, std::uint32_t chunk,
                                            std::span<const IndexedPack> packs, std::span<const WalkPoint> extra) {
  std::vector<WalkPoint> points = door_arrivals(packs, chunk);
  // The executable in force says where a new game begins.
  if (auto boot = gamedata::read_boot_record(source.exe)) {
    // A boot record that reads settles the start alone: when it names another chunk, the retail
    // start is not added either.
    if (boot->chunk == chunk) points.push_back({boot->x, boot->z});
  } else if (chunk == gamedata::kRetailStartChunk) {
    points.push_back({gamedata::kRetailStartX, gamedata::kRetailStartZ});
  }
  points.insert(points.end(), extra.begin(), extra.end());
  return points;
}

namespace {

// The chunk's bytes and its arrival points.
struct ChunkFloorInput {
  Bytes bytes;
  std::vector<WalkPoint> anchors;
};
Result<ChunkFloorInput> read_chunk_floor_input(const WorldSource& source, std::uint32_t chunk,
                                               std::span<const WalkPoint> extra,
                                               std::optional<std::span<const IndexedPack>> packs) {
  // Read before the packs, so a chunk that can't be read costs no pack reads.
  auto bytes = read_chunk_file(source.files, chunk);
  if (!bytes) return std::unexpected(bytes.error());
  // Declared outside the branch because `packs` may become a view of it, and that view is still
  // used in the return below.
  std::vector<IndexedPack> read;
  if (!packs) {
    read = index_packs(source);
    packs = read;
  }
  return ChunkFloorInput{std::move(*bytes), chunk_arrival_points(source, chunk, *packs, extra)};
}

}  // namespace

Result<WalkMap> load_chunk_walk_map(const WorldSource& source, std::uint32_t chunk, std::span<const WalkPoint> extra,
                                    std::optional<std::span<const IndexedPack>> packs) {
  auto input = read_chunk_floor_input(source, chunk, extra, packs);
  if (!input) return std::unexpected(input.error());
  return build_walk_map(chunk, input->bytes, input->anchors);
}

Result<WalkFloorWindow> load_chunk_floor_window(const WorldSource& source, std::uint32_t chunk,
                                                std::span<const WalkPoint> extra,
                                                std::optional<std::span<const IndexedPack>> packs) {
  auto input = read_chunk_floor_input(source, chunk, extra, packs);
  if (!input) return std::unexpected(input.error());
  return WalkFloorWindow(chunk, std::move(input->bytes), input->anchors);
}

}  // namespace tw::core::world
