// Any bytes as the two ghost.npc copies (the first u16 says where sys/10
// starts) and as the executable: the encounter reader stays inside the bytes,
// and its JSON form reads back as the same tables.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tw-core/gamedata/encounters.hpp"
#include "tw-core/json/record.hpp"

namespace gd = tw::core::gamedata;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tw::core::ByteSpan bytes(data, size);
  const std::size_t split = std::min<std::size_t>(size, size >= 2 ? 2 + tw::core::load_u16le(data) : size);
  const tw::core::ByteSpan sys9 = bytes.subspan(std::min<std::size_t>(2, size), split - std::min<std::size_t>(2, size));
  const tw::core::ByteSpan sys10 = bytes.subspan(split);
  tw::core::release::BootExe exe;
  exe.bytes.assign(data, data + size);
  // The scripted battles at file offset 2048 (the module tables follow them).
  exe.load_address = gd::kScriptedBattlesAddress;
  auto layout = std::make_shared<tw::core::layout::Layout>();
  layout->battle_flags = {true, gd::kScriptedBattlesAddress + 16, 70};
  for (const bool with_layout : {false, true}) {
    exe.layout = with_layout ? layout : nullptr;
    auto tables = gd::read_encounter_tables(exe, sys9, sys10);
    if (!tables) continue;
    if (std::uint64_t{tables->table_offset} + gd::kGhostTableSize > sys9.size()) std::abort();
    if (tables->zones.size() != gd::kZoneCount || tables->story.size() != gd::kStoryCount) std::abort();
    auto back = tw::core::json::from_text<gd::EncounterTables>(tw::core::json::to_text(*tables));
    if (!back || *back != *tables) std::abort();
  }
  return 0;
}
