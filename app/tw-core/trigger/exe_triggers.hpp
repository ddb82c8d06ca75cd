#pragma once
// The trigger records the game executable holds for eight areas outside any
// pack: script spots (a routine address) and warp spots (an index into the
// executable's warp-target table).

#include <cstdint>
#include <vector>

#include "tw-core/release/release.hpp"

namespace tw::core::trigger {

inline constexpr std::uint32_t kWarpTargetTable = 0x801B7208;
inline constexpr std::uint32_t kWarpTargetSize = 10;
inline constexpr std::uint32_t kExeListRecords = 16;
inline constexpr std::uint32_t kExeRecordSize = 8;

enum class ExeTriggerKind : std::uint8_t { Script, Warp };

struct ExeTrigger {
  std::uint32_t addr = 0;  // the record's own address in the executable
  ExeTriggerKind kind = ExeTriggerKind::Script;
  std::int16_t x = 0;
  std::int16_t z = 0;
  std::uint32_t code = 0;  // script: the routine the spot runs
  // warp: the index and the target entry it names
  std::uint32_t index = 0;
  std::int16_t facing = 0;
  std::uint16_t to = 0;
  std::int16_t tx = 0;
  std::int16_t tz = 0;
  std::uint16_t flags = 0;
  friend bool operator==(const ExeTrigger&, const ExeTrigger&) = default;
};

struct ExeTriggerList {
  std::uint16_t chunk = 0;
  ExeTriggerKind kind = ExeTriggerKind::Script;
  std::uint32_t address = 0;  // in the retail executable
};

// The built-in table of lists: chunks 39, 43, 268, 86 (script), 80, 321, 187,
// 188 (warp).
const std::vector<ExeTriggerList>& exe_trigger_lists();

// The chunk's records, its addresses moved through the executable's layout;
// empty for any other chunk.
std::vector<ExeTrigger> exe_triggers_for_chunk(const release::BootExe& exe, std::uint16_t chunk);

}  // namespace tw::core::trigger
