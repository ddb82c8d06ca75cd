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
#include "tw-core/scene/scaled_index.hpp"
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

// One event of an actor's walk as the word interpreter meets it: kind 0 a
// turn (argument the angle), 1 a walk (steps), 2 a wait on a flag, 3 a hide
// under a flag (0: at once), 4 a replacement (the flag's value), 5 the end of
// the walk (no argument), 6 a loop back to the start (no argument).
inline constexpr std::uint16_t kWalkTurn = 0;
inline constexpr std::uint16_t kWalkSteps = 1;
inline constexpr std::uint16_t kWalkWait = 2;
inline constexpr std::uint16_t kWalkHide = 3;
inline constexpr std::uint16_t kWalkReplace = 4;
inline constexpr std::uint16_t kWalkEnd = 5;
inline constexpr std::uint16_t kWalkLoop = 6;

struct WalkTraceEvent {
  std::uint16_t kind = 0;
  std::uint16_t argument = 0;
  std::uint32_t frame = 0;
  std::int16_t x = 0, y = 0, z = 0;
  friend bool operator==(const WalkTraceEvent&, const WalkTraceEvent&) = default;
};

struct WalkTrace {
  std::vector<WalkTraceEvent> events;
  bool ends = false;  // the walk closes (a loop or a replacement)
};

// Interprets walk word `index` of the actor's walk data at `walk` in the
// world's data: appends at most one event (met at `frame`, the position x
// in bits 0–15, y in 16–31, z in 32–47) and answers whether the walk stops
// there. A word that would start at the data's last byte or past it is the
// end of the walk. Flags at or past the world's flag count are clear.
bool step_walk_word(std::uint64_t walk, const SceneWorld& w, WalkTrace& trace, std::uint64_t index,
                    std::uint32_t frame, std::uint64_t position);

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
