#pragma once
// Placement ladders: the rungs that say where an actor stands in each story
// state, tried in order, the last one unconditional. Two bounded readers (a
// short form for views and a long form with walk words) and the scan of the
// story flags a ladder refers to.

#include <cstdint>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/npc/pack_header.hpp"

namespace tw::core::trigger {

inline constexpr std::uint32_t kShortLadderWindow = 512;
inline constexpr std::uint32_t kLongLadderWindow = 1024;
inline constexpr std::uint32_t kMaxWalkWords = 64;
inline constexpr std::int16_t kRungAbsent = 0x7FFF;
inline constexpr std::int16_t kRungArrival = 10000;

// A word with high nibble 0xA heads a rung; its low 12 bits are the condition.
inline bool is_rung_head(std::uint16_t w) { return (w & 0xF000) == 0xA000; }
// A word whose bits other than bit 14 are all zero ends a walk.
inline bool ends_walk(std::uint16_t w) { return (w & ~0x4000u) == 0; }

enum class RungKind : std::uint8_t { Absent = 0, Arrival = 1, Place = 2 };

struct PlacementRung {
  std::uint32_t at = 0;  // D offset of the rung head
  RungKind kind = RungKind::Place;
  std::int16_t x = 0;
  std::int16_t h = 0;
  std::int16_t z = 0;
  std::int16_t dir = 0;
  std::uint16_t cond = 0;
  friend bool operator==(const PlacementRung&, const PlacementRung&) = default;
};

struct LadderBranch {
  std::uint32_t at = 0;
  RungKind kind = RungKind::Place;
  std::int16_t x = 0;
  std::int16_t h = 0;
  std::int16_t z = 0;
  std::int16_t dir = 0;
  std::uint16_t cond = 0;
  std::vector<std::uint16_t> walk;
  friend bool operator==(const LadderBranch&, const LadderBranch&) = default;
};

// Short form: the first rung at `offset` unchecked, then (unless it is
// unconditional) every marked word within 512 bytes, up to an unconditional rung.
std::vector<PlacementRung> scan_ladder_rungs(ByteSpan dsec, std::uint64_t offset);
// The short-form rungs of an actor's ladder; empty for a slot past the records.
std::vector<PlacementRung> actor_placement_rungs(const npc::NpcPackHeader& header, ByteSpan pack,
                                                 std::uint32_t slot);
// Long form within 1024 bytes: empty unless a marked rung starts at `offset`.
std::vector<LadderBranch> read_placement_ladder(ByteSpan dsec, std::uint64_t offset);

// A story flag a ladder's words refer to.
struct FlagReference {
  std::uint32_t at = 0;     // D offset of the word
  std::uint16_t cond = 0;   // the rung's condition
  std::uint16_t flag = 0;   // low 12 bits of the word
  std::uint8_t kind = 0;    // class 0, 1 or 2: word nibble 0x0, 0x7 or 0xB
  friend bool operator==(const FlagReference&, const FlagReference&) = default;
};

// The flag words of the ladder at `offset`: after each place rung's position,
// and after a chest's (look kind 3) absent rung, where its opened shape follows.
std::vector<FlagReference> scan_pack_entries(ByteSpan dsec, std::uint64_t offset, std::uint8_t look_kind);

}  // namespace tw::core::trigger
