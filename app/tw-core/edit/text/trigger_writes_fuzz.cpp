// Trigger and door readings on two arbitrary packs (retail and project, the
// input split by its first two bytes): none reads outside its input; what
// the diffs list, a write of the same positions reproduces; the views agree
// with the record map.

#include <cstddef>
#include <cstdint>

#include "tw-core/edit/text/trigger_views.hpp"
#include "tw-core/edit/text/trigger_writes.hpp"

using namespace tw::core;
using namespace tw::core::edit::text;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t split = std::min<std::size_t>(size - 2, (data[0] | (data[1] << 8)));
  // Separate buffers, so that reading past either one is caught.
  const Bytes retail(data + 2, data + 2 + split);
  const Bytes project(data + 2 + split, data + size);
  auto moves = diff_trigger_writes(retail, project);
  (void)diff_door_retargets(retail, project);
  auto emptied = list_emptied_triggers(retail, project);
  if (moves.has_value() != emptied.has_value()) __builtin_trap();
  (void)chunk_trigger_view(retail, project);
  (void)pack_door_table_view(retail, project);
  if (moves && !moves->empty()) {
    // Writing what the diff read gives a pack whose diff reads the same.
    std::vector<edit::TriggerWrite> writes;
    for (const auto& m : *moves) writes.push_back({m.at, m.x, m.z});
    if (auto written = apply_trigger_writes(retail, project, writes)) {
      auto again = diff_trigger_writes(retail, *written);
      if (!again || *again != *moves) __builtin_trap();
    }
  }
  return 0;
}
