#pragma once
// Which NPC pack serves a chunk, and the points where the Knight can arrive
// in it: the story rule over ovr/2's chunk-to-pack pairs, the base's area
// pack table, the packs' doors into the chunk, and the walk map of a chunk
// anchored at every arrival point. Reads go through a `WorldSource`: the
// staged copy first, else the disc's.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tw-core/container/pack_tables.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/trigger/trigger_table.hpp"
#include "tw-core/world/map/world_index.hpp"
#include "tw-core/world/map/worldmap.hpp"
#include "tw-core/world/walk_map.hpp"

namespace tw::core::world {

// The story rule: the first pair of the chunk; pack 10 is 39 under flag 230;
// pack 22 is 25 under flag 186, else 21 under flag 230; chunk 188 needs flag
// 186; under flag 247 only packs 4 and 6 serve. Flags are read only as the
// rule needs them, in that order.
std::optional<std::uint16_t> chunk_pack_for_flags(std::span<const container::ChunkPack> pairs, std::uint32_t chunk,
                                                  const trigger::FlagReader& flag);

// The first pack of 0 to 49 with a door record into the chunk, whatever rung holds it.
std::optional<std::uint32_t> find_pack_with_door_to_chunk(std::span<const IndexedPack> packs, std::uint32_t chunk);

// The story rule over `pairs`, then the area pack table of `exe` (a base's
// new areas): the pack the chunk is listed with, without looking at doors.
std::optional<std::uint32_t> listed_pack_for_chunk(std::span<const container::ChunkPack> pairs,
                                                   const release::BootExe& exe, std::uint32_t chunk,
                                                   const trigger::FlagReader& flag);

// Pack assignments of a captured game view first (no file read), then the
// story rule over ovr/2 (its read error is the only error), the area pack
// table of the executable in force, then the first pack with a door in.
// `packs`: the packs as they are now, else they are read here when needed.
Result<std::optional<std::uint32_t>> pack_for_chunk(
    const WorldSource& source, std::uint32_t chunk, const trigger::FlagReader& flag,
    const std::map<std::uint32_t, std::uint32_t>* assignments = nullptr,
    std::optional<std::span<const IndexedPack>> packs = std::nullopt);

// Up to `count` chunks of the game (0 to 523) other than `chunk` that a pack
// serves under `flag` (by `assignments` first, then as `pack_for_chunk`
// finds a pack), the nearest by number first, the lower of two as near;
// answered in ascending order. They are where a door can go instead of a
// chunk no pack serves. ovr/2's read error is the only error.
Result<std::vector<std::uint32_t>> served_chunks_near(const WorldSource& source, std::uint32_t chunk,
                                                      const trigger::FlagReader& flag, std::size_t count,
                                                      const std::map<std::uint32_t, std::uint32_t>* assignments,
                                                      std::span<const IndexedPack> packs);

// Why no door can go on `chunk`, a chunk of the game no pack serves (there
// the game keeps the pack of the chunk the Knight came from, so a door kept
// in one pack would be missing on some visits), naming the chunks of `near`
// as ones that can take it when there are any.
std::string packless_door_sentence(std::uint32_t chunk, std::span<const std::uint32_t> near);

// The arrival points of every door into the chunk, over the packs' trigger
// groups, ascending by x then z, each once.
std::vector<WalkPoint> door_arrivals(std::span<const IndexedPack> packs, std::uint32_t chunk);

// Door arrivals, the new-game start when it lies in the chunk (the boot
// record of a base's executable, else chunk 326 at (508, 76)), then `extra`
// in its order (not made unique again).
std::vector<WalkPoint> chunk_arrival_points(const WorldSource& source, std::uint32_t chunk,
                                            std::span<const IndexedPack> packs, std::span<const WalkPoint> extra);

// The chunk's walk map anchored at its arrival points; the chunk's read error
// is the only error. `packs`: the packs as they are now (the world index's
// when current), else every pack is read here.
Result<WalkMap> load_chunk_walk_map(const WorldSource& source, std::uint32_t chunk, std::span<const WalkPoint> extra,
                                    std::optional<std::span<const IndexedPack>> packs = std::nullopt);
// The same floor as a window worked out only where a door check looks.
Result<WalkFloorWindow> load_chunk_floor_window(const WorldSource& source, std::uint32_t chunk,
                                                std::span<const WalkPoint> extra,
                                                std::optional<std::span<const IndexedPack>> packs = std::nullopt);

}  // namespace tw::core::world
