// The trigger views of arbitrary bytes: the pack form and the area form of
// every chunk the tables name, under no flag and under every flag, with the
// actors' summaries as talk targets. Each row keeps its record's kind and
// offset, and a group fires at most one rung.

#include <cstddef>
#include <cstdint>
#include <set>

#include "tw-core/json/record.hpp"
#include "tw-core/npc/views/trigger_views.hpp"

using namespace tw::core;
using namespace tw::core::npc;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ByteSpan bytes(data, size);
  auto h = parse_npc_pack_header(bytes);
  if (!h || h->actors.size() > 64) return 0;
  const auto groups = trigger::pack_trigger_tables(*h, bytes);
  const auto records = trigger_group_records(groups);
  if (records.size() != groups.size()) __builtin_trap();
  (void)json::to_text(records);
  const auto actors = actor_summaries(decode_pack_actors(*h, bytes));
  std::set<std::uint16_t> chunks;
  for (const auto& g : groups) chunks.insert(g.chunk);
  const TriggerRowSources sources{&actors, nullptr, nullptr};
  for (const bool every : {false, true}) {
    for (std::uint16_t chunk : chunks) {
      const auto views = area_trigger_groups(groups, chunk, [every](std::uint16_t) { return every; }, sources);
      for (const auto& v : views) {
        std::size_t firing = 0;
        for (const auto& rung : v.rungs) firing += rung.active ? 1 : 0;
        if (firing != (v.active ? 1u : 0u) || (v.active && *v.active >= v.rungs.size())) __builtin_trap();
      }
      (void)json::to_text(views);
    }
  }
  return 0;
}
