/*
 * Reads a chunk's trigger records straight from the executable's bytes. The chunk selects its
 * lists from a fixed table, the list address is moved through the layout, and records are decoded
 * until an end mark, the record limit or the end of the data. Warp records also pull in the target
 * entry they index.
 */
#include "tw-core/trigger/exe_triggers.hpp"

#include "tw-core/layout/registry.hpp"

namespace tw::core::trigger {

const std::vector<ExeTriggerList>& exe_trigger_lists() {
  static const std::vector<ExeTriggerList> lists = {
      {39, ExeTriggerKind::Script, 0x801B7188},  {43, ExeTriggerKind::Script, 0x801B7178},
      {268, ExeTriggerKind::Script, 0x801B71E8}, {86, ExeTriggerKind::Script, 0x801B71F8},
      {80, ExeTriggerKind::Warp, 0x801B7198},    {321, ExeTriggerKind::Warp, 0x801B71A8},
      {187, ExeTriggerKind::Warp, 0x801B71B8},   {188, ExeTriggerKind::Warp, 0x801B71D0},
  };
  return lists;
}

std::vector<ExeTrigger> exe_triggers_for_chunk(const release::BootExe& exe, std::uint16_t chunk) {
  std::vector<ExeTrigger> out;
  const layout::Layout* map = exe.layout.get();
  for (const ExeTriggerList& list : exe_trigger_lists()) {
    if (list.chunk != chunk) continue;
    // Only the list's start is translated; its records are taken to follow contiguously.
    const std::uint32_t base = layout::layout_translate_address(map, list.address);
    for (std::uint32_t i = 0; i < kExeListRecords; ++i) {
      const std::uint64_t addr64 = std::uint64_t{base} + kExeRecordSize * i;
      if (addr64 > 0xFFFFFFFFu) break;
      const auto addr = static_cast<std::uint32_t>(addr64);
      auto rec = release::exe_slice_at(exe, addr, kExeRecordSize);
      if (!rec) break;  // below the load address or past the file
      const std::uint16_t x = load_u16le(rec->data());
      // The end mark is what separates neighbouring lists: chunk 43's list starts just 16 bytes,
      // or two records, before chunk 39's.
      if (x == 0x7FFF) break;
      ExeTrigger t;
      t.addr = addr;
      t.kind = list.kind;
      t.x = static_cast<std::int16_t>(x);
      t.z = static_cast<std::int16_t>(load_u16le(rec->data() + 2));
      const std::uint32_t value = load_u32le(rec->data() + 4);
      if (list.kind == ExeTriggerKind::Script) {
        t.code = value;
      } else {
        t.index = value;
        // The 64-bit sum keeps a huge index from wrapping round to a plausible address. Index 2
        // gives 0x801B7208 + 20 = 0x801B721C.
        const std::uint64_t entry =
            std::uint64_t{layout::layout_translate_address(map, kWarpTargetTable)} + std::uint64_t{kWarpTargetSize} * value;
        // A bad index drops this record only; later records are still read.
        if (entry > 0xFFFFFFFFu) continue;
        auto target = release::exe_slice_at(exe, static_cast<std::uint32_t>(entry), kWarpTargetSize);
        if (!target) continue;  // an entry outside the file is left out
        t.facing = static_cast<std::int16_t>(load_u16le(target->data()));
        t.to = load_u16le(target->data() + 2);
        t.tx = static_cast<std::int16_t>(load_u16le(target->data() + 4));
        t.tz = static_cast<std::int16_t>(load_u16le(target->data() + 6));
        t.flags = load_u16le(target->data() + 8);
      }
      out.push_back(t);
    }
  }
  return out;
}

}  // namespace tw::core::trigger
