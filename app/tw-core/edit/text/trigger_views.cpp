/*
 * Lists a project pack's trigger records under their retail D offsets, without changing either
 * pack. Both functions rest on map_retail_trigger_records, which tells where each retail record
 * now lies. chunk_trigger_view turns that map round to relabel the project's tables, while
 * pack_door_table_view walks the retail tables and looks up each door.
 */
#include "tw-core/edit/text/trigger_views.hpp"

#include <algorithm>
#include <map>
#include <optional>

#include "tw-core/edit/character/characters.hpp"
#include "tw-core/edit/door/packs.hpp"
#include "tw-core/edit/door/record_map.hpp"
#include "tw-core/edit/door/table2.hpp"

namespace tw::core::edit::text {

using door::Which;
using trigger::TriggerGroup;
using trigger::TriggerRecord;

EditResult<ChunkTriggerView> chunk_trigger_view(ByteSpan retail, ByteSpan project) {
  auto stripped = character::pack_without_added_characters(retail, project);
  if (!stripped) return std::unexpected(stripped.error());
  auto rh = door::pack_header(retail, Which::Retail);
  if (!rh) return std::unexpected(rh.error());
  auto ph = door::pack_header(*stripped, Which::Project);
  if (!ph) return std::unexpected(ph.error());
  // Project tables that don't parse count as empty here and raise no error of their own.
  std::vector<TriggerGroup> tables =
      trigger::parse_trigger_tables(npc::npc_pack_d_section(*ph, *stripped), ph->actors.size())
          .value_or(std::vector<TriggerGroup>{});
  auto map = door::map_retail_trigger_records(retail, *stripped, door::pack_as_is);
  if (!map) return std::unexpected(map.error());
  // Turned round because the tables below are read by project offset. If two retail records shared
  // a place, emplace would keep the first.
  std::map<std::uint32_t, std::uint32_t> retail_of;
  for (const auto& [r, p] : *map) retail_of.emplace(p, r);

  std::vector<door::DoorEdit> added;
  auto rt2 = door::table2_of(*rh, retail, Which::Retail);
  if (!rt2) return std::unexpected(rt2.error());
  // An equal pass1 is taken to mean that no records were added, and the comparison is skipped.
  if (ph->pass1 != rh->pass1) {
    auto pt2 = door::table2_of(*ph, *stripped, Which::Project);
    if (!pt2) return std::unexpected(pt2.error());
    added = door::list_added_trigger_records(*rt2, *pt2).value_or(std::vector<door::DoorEdit>{});
  }

  ChunkTriggerView view;
  for (std::size_t i = 0; i < added.size(); ++i) {
    view.added.push_back({added[i].record.at, static_cast<std::uint32_t>(i)});
  }
  const auto added_here = [&](const TriggerRecord& r) {
    return std::ranges::any_of(added, [&](const door::DoorEdit& e) { return e.record.at == r.at; });
  };
  // A copy in a table 1 list has an offset of its own, so it is known by its chunk and content.
  const auto copy_of_added = [&](const TriggerGroup& g, const TriggerRecord& r) {
    return g.table == 1 && std::ranges::any_of(added, [&](const door::DoorEdit& e) {
             return static_cast<std::uint16_t>(e.chunk) == g.chunk && door::same_record(e.record, r);
           });
  };
  for (TriggerGroup& g : tables) {
    for (auto& l : g.lists) {
      std::vector<TriggerRecord> kept;
      for (TriggerRecord r : l.records) {
        // Retail records are tried first: with 0x120 mapped to 0x410, the record read at 0x410 is
        // shown at 0x120. A record that passes neither test is dropped, and a list emptied this
        // way stays in its group.
        if (const auto at = retail_of.find(r.at); at != retail_of.end()) {
          r.at = at->second;
          kept.push_back(r);
        } else if (added_here(r) || copy_of_added(g, r)) {
          kept.push_back(r);
        }
      }
      l.records = std::move(kept);
    }
  }
  view.groups = std::move(tables);
  return view;
}

EditResult<std::vector<std::pair<std::uint32_t, std::uint32_t>>> pack_door_table_view(ByteSpan retail,
                                                                                     ByteSpan project) {
  auto rh = door::pack_header(retail, Which::Retail);
  if (!rh) return std::unexpected(rh.error());
  auto map = door::map_retail_trigger_records(retail, project, character::pack_without_added_characters);
  if (!map) return std::unexpected(map.error());
  auto tables = trigger::parse_trigger_tables(npc::npc_pack_d_section(*rh, retail), rh->actors.size());
  if (!tables) return edit_error("TRIGGER_NO_TABLE", "The retail pack's trigger tables don't parse.");
  std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
  for (const TriggerGroup& g : *tables) {
    for (const auto& l : g.lists) {
      for (const TriggerRecord& r : l.records) {
        if (r.kind != trigger::TriggerKind::Door) continue;
        // A door without a project place is left out, so the result may be shorter than the retail
        // door list.
        if (const auto p = map->find(r.at); p != map->end()) out.emplace_back(r.at, p->second);
      }
    }
  }
  return out;
}

}  // namespace tw::core::edit::text
