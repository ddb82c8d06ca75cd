/*
 * Answers whether offset-table entries are freed and whether a staying entry starts at the same
 * offset. The offset queries scan the table and leave the model or pose decision to freed_entry.
 */
#include "tw-core/npc/freed_entries.hpp"

#include <algorithm>

namespace tw::core::npc {

namespace {

std::size_t entries_considered(const FreedTable& t) { return std::min(t.count, t.offsets.size()); }

}  // namespace

bool freed_entry(std::size_t index, std::uint32_t models, const FreedBlocks& freed) {
  // The range check guards the cast: index 300 would otherwise wrap to 44 and match freed model
  // 44.
  if (index < models) return index <= 0xFF && freed.models.contains(static_cast<std::uint8_t>(index));
  return index - models <= 0xFF && freed.poses.contains(static_cast<std::uint8_t>(index - models));
}

bool freed_entry_at_offset(const FreedTable& t, std::uint32_t offset) {
  for (std::size_t i = 0; i < entries_considered(t); ++i) {
    if (t.offsets[i] == offset && freed_entry(i, t.models, t.freed)) return true;
  }
  return false;
}

bool offset_kept_elsewhere(const FreedTable& t, std::size_t index) {
  // Checked against the whole table, not count, so an entry beyond count can still be asked about.
  if (index >= t.offsets.size()) return false;
  for (std::size_t i = 0; i < entries_considered(t); ++i) {
    if (t.offsets[i] == t.offsets[index] && !freed_entry(i, t.models, t.freed)) return true;
  }
  return false;
}

bool pose_offset_kept_elsewhere(const FreedTable& t, std::uint8_t pose) {
  return offset_kept_elsewhere(t, std::size_t{t.models} + pose);
}

}  // namespace tw::core::npc
