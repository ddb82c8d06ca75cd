/*
 * Turns decoded trigger records, groups and executable hotspots into the view structs that are
 * written as JSON. A single switch picks the struct for a record's kind and hands it to a
 * callback, so the pack form and the area form wrap the same fields without repeating the choice.
 * The area form keeps one chunk's groups, marks the rung that fires in each and adds what the
 * caller's lookup tables hold for a record.
 */
#include "tw-core/npc/views/trigger_views.hpp"

#include <utility>

namespace tw::core::npc {
namespace {

using trigger::TriggerKind;

// Gates from this value up are never passed to the flag reader, so a rung with flag 600 stays
// inactive whatever the reader would answer.
constexpr std::uint16_t kFirstNeverFlag = 512;

// Calls `make` with the record's kind fields as their own struct.
template <class Make>
auto with_kind_fields(const trigger::TriggerRecord& r, Make&& make) {
  // The return type is deduced, so `make` must return one type for all the structs; both callers
  // wrap theirs in a view that holds a variant.
  switch (r.kind) {
    case TriggerKind::Door:
      return make(DoorTrigger{r.at, r.x, r.z, static_cast<std::int16_t>(r.facing), r.to, r.tx, r.tz, r.flags, r.pack,
                              r.music});
    case TriggerKind::Set:
      return make(SetTrigger{r.at, r.x, r.z, r.flag});
    case TriggerKind::Clear:
      return make(ClearTrigger{r.at, r.x, r.z, r.flag});
    case TriggerKind::Talk:
      return make(TalkTrigger{r.at, r.x, r.z, r.actor});
    case TriggerKind::Other:
      break;
  }
  return make(OtherTrigger{r.at, r.x, r.z, static_cast<std::int16_t>(r.typ), static_cast<std::int16_t>(r.arg)});
}

template <class Map, class Key>
auto lookup(const Map* map, const Key& key) -> std::optional<typename Map::mapped_type> {
  // A null table reads the same as a missing key, so callers can leave out sources they don't
  // have.
  if (map == nullptr) return std::nullopt;
  const auto found = map->find(key);
  if (found == map->end()) return std::nullopt;
  return found->second;
}

TriggerRow trigger_row(const trigger::TriggerRecord& record, const TriggerRowSources& sources) {
  return with_kind_fields(record, [&]<class K>(K fields) {
    TriggerRowOf<K> row{std::move(fields), lookup(sources.retail, record.at), std::nullopt,
                        lookup(sources.added, record.at)};
    if constexpr (std::is_same_v<K, TalkTrigger>) {
      // The actor number is used as an index, which is why the list must be in slot order. With 3
      // actors, number 2 finds a target and number 3 leaves it empty.
      if (sources.actors != nullptr && row.actor < sources.actors->size()) row.target = (*sources.actors)[row.actor];
    }
    return TriggerRow{std::move(row)};
  });
}

}  // namespace

TriggerRecordView trigger_record_view(const trigger::TriggerRecord& record) {
  return with_kind_fields(record,
                          []<class K>(K fields) { return TriggerRecordView{TriggerKindRecord<K>{std::move(fields)}}; });
}

std::vector<TriggerGroupRecord> trigger_group_records(const std::vector<trigger::TriggerGroup>& groups) {
  std::vector<TriggerGroupRecord> out;
  out.reserve(groups.size());
  for (const trigger::TriggerGroup& g : groups) {
    TriggerGroupRecord group{g.table, g.at, static_cast<std::int16_t>(g.chunk), {}};
    for (const trigger::TriggerList& list : g.lists) {
      TriggerRungRecord rung{list.at, list.flag, {}};
      for (const trigger::TriggerRecord& r : list.records) rung.records.push_back(trigger_record_view(r));
      group.rungs.push_back(std::move(rung));
    }
    out.push_back(std::move(group));
  }
  return out;
}

std::vector<ActorSummary> actor_summaries(const std::vector<ActorInfo>& actors) {
  std::vector<ActorSummary> out;
  out.reserve(actors.size());
  for (const ActorInfo& a : actors) {
    std::optional<std::string> name = a.speaker;
    // The fixed names for slots 0 and 1 replace a speaker name even when the actor has one.
    if (a.slot == 0) name = "Knight";
    if (a.slot == 1) name = "Baby";
    out.push_back({a.slot, std::move(name), a.party, a.object, a.home, a.script});
  }
  return out;
}

std::vector<TriggerGroupView> area_trigger_groups(const std::vector<trigger::TriggerGroup>& groups,
                                                  std::uint16_t chunk, const trigger::FlagReader& flag_set,
                                                  const TriggerRowSources& sources) {
  std::vector<TriggerGroupView> out;
  for (const trigger::TriggerGroup& g : groups) {
    if (g.chunk != chunk) continue;
    TriggerGroupView view{g.table, g.at, std::nullopt, {}};
    for (std::size_t i = 0; i < g.lists.size(); ++i) {
      const trigger::TriggerList& list = g.lists[i];
      // Once a rung is active, later ones can't fire: with gates 5, 0, 0 and flag 5 unset, index 1
      // fires and index 2 does not. The reader is tested before the call because it may be empty,
      // and then only a gate of 0 can fire.
      const bool fires =
          !view.active && (list.flag == 0 || (list.flag < kFirstNeverFlag && flag_set && flag_set(list.flag)));
      if (fires) view.active = i;
      TriggerRungView rung{list.at, list.flag, fires, {}};
      rung.records.reserve(list.records.size());
      for (const trigger::TriggerRecord& r : list.records) rung.records.push_back(trigger_row(r, sources));
      view.rungs.push_back(std::move(rung));
    }
    out.push_back(std::move(view));
  }
  return out;
}

Hotspot hotspot_view(const trigger::ExeTrigger& spot) {
  if (spot.kind == trigger::ExeTriggerKind::Warp) {
    return {WarpHotspot{spot.addr, spot.x, spot.z, spot.index, spot.facing, spot.to, spot.tx, spot.tz, spot.flags}};
  }
  return {ScriptHotspot{spot.addr, spot.x, spot.z, spot.code}};
}

}  // namespace tw::core::npc
