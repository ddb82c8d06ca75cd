#pragma once
// Where an actor walks: from the spot of a placement branch, its walk words
// run in the preview world frame by frame (the Knight and the Baby parked
// off the area, no script machine), giving the corners of the path, each
// waypoint met (turns, walks, waits on a flag, leaving the map, starting
// over, stopping, looping), how far from the spot the actor gets and whether
// the walk repeats. Bounded by a frame limit and by 601 frames without a
// move.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/layout/layout.hpp"
#include "tw-core/npc/pack_header.hpp"
#include "tw-core/scene/tables.hpp"
#include "tw-core/scene/world.hpp"
#include "tw-core/world/walk_path.hpp"

namespace tw::core::scene {

// Two minutes at 30 frames a second.
inline constexpr std::uint32_t kWalkPathFrames = 3600;
// A walker that has not moved for this many frames has stopped.
inline constexpr std::uint32_t kWalkStillFrames = 601;

struct WalkPlace {
  std::uint32_t walk = 0;  // D offset of the walk words
  std::int16_t x = 0, h = 0, z = 0;
  std::uint16_t dir = 0;
};

// The world's actors made from the pack's actor records in record order:
// records 0 and 1 always (the Knight and the Baby), later records skipped
// when they are a torch flame or an object (look kind 4 or 5). `records`
// gets the record number of each actor. No animations.
std::vector<SceneActor> scene_actors_from_records(const npc::NpcPackHeader& header,
                                                  std::vector<std::uint32_t>& records);

// Appends the waypoint of walk word `index` (if it gives one) met at `frame`
// at `at`; answers whether the walk ends there (and sets `loops` for a loop
// or a start over). A word past the data section is a stop.
bool decode_walk_word(const SceneWorld& w, std::uint64_t walk, std::uint32_t index, std::uint32_t frame,
                      const Position& at, world::WalkPath& path);

// None when the slot makes no actor that can walk: record 0 or 1, a torch
// flame or an object, or no such record.
std::optional<world::WalkPath> trace_walk_path(std::shared_ptr<const SceneTables> tables,
                                               const npc::NpcPackHeader& header, ByteSpan pack, std::uint16_t chunk,
                                               std::vector<std::uint16_t> heights,
                                               std::span<const std::uint16_t> flags, std::uint32_t slot,
                                               const WalkPlace& place, std::uint32_t limit = kWalkPathFrames);

// What the walk command gathers: the pack's file id and bytes and the
// chunk file as the project has them, the game executable with its load
// address and layout, and the request.
struct WalkPathInputs {
  std::string id;  // "npc/N"
  ByteSpan pack;
  ByteSpan chunk_file;
  ByteSpan exe;
  std::uint32_t load_address = 0;
  const layout::Layout* layout = nullptr;
  world::WalkRequest request;
};

// NPC_BAD ("npc/N did not parse"), EXE_TABLES with the tables' own failure;
// none for an actor that cannot walk.
CommandResult<std::optional<world::WalkPath>> walk_path_job(const WalkPathInputs& in);

}  // namespace tw::core::scene
