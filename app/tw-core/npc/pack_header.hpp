#pragma once
// An NPC pack (npc/0 to npc/49): P and D, the block offset table of model and
// pose blocks, the actor records and the start of trigger table 2; the cuts
// every other pack reader works on (a block, the D section, a pose set's
// animations). Readers answer with nothing for malformed bytes and never read
// outside the bytes they are given.

#include <cstdint>
#include <optional>
#include <vector>

#include "tw-core/bytes/bytes.hpp"

namespace tw::core::npc {

// A pack is at most 98 sectors of 2048 bytes.
inline constexpr std::uint32_t kPackSectorSize = 2048;
inline constexpr std::uint32_t kPackMaxBytes = 0x31000;
inline constexpr std::uint32_t kPackMaxSectors = kPackMaxBytes / kPackSectorSize;
// The render packet slot one model takes in the game's work memory.
inline constexpr std::uint32_t kPacketSlotBytes = 23040;
// Whole sectors holding `bytes`.
constexpr std::uint64_t pack_sectors(std::uint64_t bytes) { return (bytes + kPackSectorSize - 1) / kPackSectorSize; }
inline constexpr std::uint32_t kMaxActors = 2048;
inline constexpr std::uint32_t kActorRecordSize = 16;
// Readers scan at most this many words of the pose-set table.
inline constexpr std::uint32_t kMaxPoseTableWords = 4096;
// Model and pose-set index 0xFF in an actor record: none.
inline constexpr std::uint8_t kNoIndex = 0xFF;

struct ActorRecord {
  std::uint32_t slot = 0;       // not stored in the file
  std::uint32_t script = 0;     // D-relative program entry
  std::uint32_t b = 0;          // home chunk, model index, pose-set index
  std::uint32_t placement = 0;  // D-relative placement ladder
  std::uint32_t d = 0;          // shadow, look kind, kept bits

  std::uint16_t home() const { return static_cast<std::uint16_t>(b); }
  std::uint8_t model() const { return static_cast<std::uint8_t>(b >> 16); }
  std::uint8_t pose_set() const { return static_cast<std::uint8_t>(b >> 24); }
  std::uint8_t shadow() const { return static_cast<std::uint8_t>(d); }
  std::uint8_t look_kind() const { return static_cast<std::uint8_t>(d >> 8); }
  // Look kind 4 or 5: an examine spot (5 is chimney smoke), no drawn body.
  bool is_examine_spot() const { return (d & 0xFE00u) == 0x400u; }
  // Look kind 3 (low nibble): a chest whose lid opens.
  bool is_chest() const { return (look_kind() & 0x0F) == 3; }

  friend bool operator==(const ActorRecord&, const ActorRecord&) = default;
};

struct NpcPackHeader {
  std::vector<std::uint32_t> offsets;  // block offset table: models, then pose blocks
  std::vector<ActorRecord> actors;
  std::uint64_t size = 0;  // length of the parsed bytes
  std::uint32_t p = 0;
  std::uint32_t d = 0;
  std::uint32_t d_span = 0;  // to the smallest block above D, else to the end
  std::uint16_t pass1 = 0;   // D-relative start of trigger table 2

  // Trigger table 2's D offset, or none (pass1 of 0, or 0x8000 and above).
  std::optional<std::uint16_t> table2_offset() const {
    if (pass1 == 0 || pass1 >= 0x8000) return std::nullopt;
    return pass1;
  }

  friend bool operator==(const NpcPackHeader&, const NpcPackHeader&) = default;
};

std::optional<NpcPackHeader> parse_npc_pack_header(ByteSpan pack);

// Block i of the offset table (either group), cut by the block end rule: up to
// the next larger value among the block offsets, P, D and the file length.
std::optional<ByteSpan> npc_pack_entry_bytes(const NpcPackHeader& header, ByteSpan pack, std::uint64_t i);
// Model block i: only below min(table length, model count at P).
std::optional<ByteSpan> npc_pack_first_table_entry(const NpcPackHeader& header, ByteSpan pack, std::uint64_t i);
// Pose block i: table entry i + min(table length, model count at P).
std::optional<ByteSpan> npc_pack_second_table_entry(const NpcPackHeader& header, ByteSpan pack, std::uint64_t i);
// The bytes from D to the end; empty when D lies past them.
ByteSpan npc_pack_d_section(const NpcPackHeader& header, ByteSpan pack);
// The model count word at P, or none when it is not inside the bytes.
std::optional<std::uint16_t> npc_pack_model_count(const NpcPackHeader& header, ByteSpan pack);

// The animation records of pose set s, each its pose numbers; empty when the
// set has none or the table is malformed.
std::vector<std::vector<std::uint16_t>> pose_set_animations(const NpcPackHeader& header, ByteSpan pack,
                                                            std::uint64_t s);
// The low byte of the first pose number of set s's first animation.
std::optional<std::uint8_t> pose_set_first_pose(const NpcPackHeader& header, ByteSpan pack, std::uint64_t s);

}  // namespace tw::core::npc
