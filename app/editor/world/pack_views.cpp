/*
 * Answers what triggers, doors and marks a chunk of the world holds, and how each pack of the
 * project compares with its reference. A pack is decoded once into a PackView, which is kept in
 * the entry's shared cache; a pack staged in the overlay is also compared with the reference pack
 * to find added doors and moved records. list_area_triggers picks a pack for one chunk and filters
 * its view by the set flags. world_contents_body works from the world index alone, and
 * pack_budgets_body reads the packs directly, so neither uses the cache.
 */
#include "editor/world/pack_views.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "tw-core/edit/character/characters.hpp"
#include "tw-core/edit/door/record_map.hpp"
#include "tw-core/edit/text/pack_edits.hpp"
#include "tw-core/engine/engine_profile.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/npc/pack_header.hpp"
#include "tw-core/trigger/exe_triggers.hpp"
#include "tw-core/world/map/serving_pack.hpp"

namespace tw::editor::world {
namespace {

using core::CommandError;
using core::CommandResult;
namespace trig = core::trigger;

constexpr std::uint16_t kFirstNeverFlag = 512;
constexpr std::uint32_t kRetailChunks = 524;
constexpr std::uint32_t kPacks = 50;
constexpr std::uint32_t kNoPack = 17;

// The reader holds a reference to the flag set, so it must not outlive it. This form is used to
// choose packs and count doors.
trig::FlagReader plain_test(const FlagSet& flags) {
  return [&flags](std::uint16_t f) { return flags.contains(f); };
}
// Treats flags from 512 up as unset even when the set contains them: with 600 in the set,
// plain_test says yes and this says no. It decides which trigger lists are shown.
trig::FlagReader bounded_test(const FlagSet& flags) {
  return [&flags](std::uint16_t f) { return f < kFirstNeverFlag && flags.contains(f); };
}

// Records of the reference pack that stand elsewhere in the project's pack,
// named by their offset in the project's pack, ascending.
core::EditResult<std::vector<core::house::TriggerMove>> moved_trigger_records(core::ByteSpan retail,
                                                                              core::ByteSpan project) {
  namespace ch = core::edit::character;
  auto map = core::edit::door::map_retail_trigger_records(retail, project, ch::pack_without_added_characters);
  if (!map) return std::unexpected(map.error());
  // The record map was built with this same stripping function, and its project offsets are looked
  // up in the stripped bytes below. Both steps must keep using the same one, or the offsets would
  // point at other records.
  auto stripped = ch::pack_without_added_characters(retail, project);
  if (!stripped) return std::unexpected(stripped.error());
  const auto rh = core::npc::parse_npc_pack_header(retail);
  const auto ph = core::npc::parse_npc_pack_header(*stripped);
  if (!rh || !ph) return core::edit_error("NPC_BAD_HEADER", "The pack has no header.");
  const core::ByteSpan rd = core::npc::npc_pack_d_section(*rh, retail);
  const core::ByteSpan pd = core::npc::npc_pack_d_section(*ph, *stripped);
  std::vector<core::house::TriggerMove> moved;
  for (const auto& [retail_at, project_at] : *map) {
    const auto r = trig::read_trigger_record(rd, retail_at);
    const auto p = trig::read_trigger_record(pd, project_at);
    // Only a changed position counts as moved. A record whose offset alone shifted, or whose other
    // fields changed, is skipped, as is a pair where either side can't be read.
    if (!r || !p || (r->x == p->x && r->z == p->z)) continue;
    moved.push_back({project_at, p->x, p->z, r->x, r->z});
  }
  std::ranges::stable_sort(moved, {}, &core::house::TriggerMove::at);
  return moved;
}

CommandResult<PackView> build_pack_view(const WorldEntry& entry, const ReferenceReader& reference,
                                        std::uint32_t pack) {
  const std::string id = fmt::format("npc/{}", pack);
  const core::world::WorldSource source = entry.source();
  auto bytes = core::fs::read_game_file(source.files, id);
  if (!bytes) return std::unexpected(core::to_command_error(bytes.error()));
  const auto header = core::npc::parse_npc_pack_header(*bytes);
  if (!header) return std::unexpected(CommandError{"NPC_BAD", fmt::format("{} did not parse", id)});
  PackView view;
  view.actors = core::npc::actor_summaries(core::npc::decode_pack_actors(*header, *bytes));
  view.groups = trig::pack_trigger_tables(*header, *bytes);
  // A pack that is not staged has no edits to show, so its view is complete without reading the
  // reference.
  if (core::overlay::staged_lookup(&entry.overlay->files, id) == nullptr) return view;

  auto retail = reference(id);
  if (!retail) return std::unexpected(std::move(retail.error()));
  auto layers = core::edit::text::diff_pack_edits(*retail, *bytes);
  if (!layers) return std::unexpected(core::to_command_error(layers.error()));
  // Maps a door record's offset to its index among the added doors. If two had the same offset,
  // emplace would keep the first.
  for (std::size_t i = 0; i < layers->doors.size(); ++i) {
    view.added.emplace(layers->doors[i].record.at, static_cast<std::uint32_t>(i));
  }
  auto moved = moved_trigger_records(*retail, *bytes);
  if (!moved) return std::unexpected(core::to_command_error(moved.error()));
  view.moved = std::move(*moved);
  for (const core::house::TriggerMove& m : view.moved) view.retail[m.at] = {m.retail_x, m.retail_z};
  return view;
}

// The first rung of the group that passes `test`.
const trig::TriggerList* firing_rung(const trig::TriggerGroup& group, const trig::FlagReader& test) {
  // Order decides, and flag 0 means no condition. With lists on flags 30 and 0, the first fires
  // when 30 is set and the second otherwise; a list placed after one with flag 0 is never reached.
  for (const trig::TriggerList& list : group.lists) {
    if (list.flag == 0 || test(list.flag)) return &list;
  }
  return nullptr;
}

// Packs a record into four numbers: a code for its kind, x, z, and the value that matters for that
// kind. The last is reinterpreted as signed 16 bits, so 65535 becomes -1, and a reader must
// convert it back to get the original number.
std::array<std::int16_t, 4> mark_of(const trig::TriggerRecord& r) {
  const auto s16 = [](std::uint16_t v) { return static_cast<std::int16_t>(v); };
  switch (r.kind) {
    case trig::TriggerKind::Door:
      return {0, r.x, r.z, s16(r.to)};
    case trig::TriggerKind::Talk:
      return {1, r.x, r.z, s16(r.actor)};
    case trig::TriggerKind::Set:
      return {2, r.x, r.z, s16(r.flag)};
    case trig::TriggerKind::Clear:
      return {3, r.x, r.z, s16(r.flag)};
    case trig::TriggerKind::Other:
      break;
  }
  return {4, r.x, r.z, s16(r.typ)};
}

}  // namespace

CommandResult<std::shared_ptr<const PackView>> chunk_triggers_cached(const WorldEntry& entry,
                                                                     const ReferenceReader& reference,
                                                                     std::uint32_t pack) {
  {
    // The lock is held only for this block, so a slow build does not keep other packs waiting. The
    // price is that two callers may build the same pack at once. A failed build is not stored, so
    // the next call tries again.
    auto held = entry.pack_views->lock();
    if (auto found = held->find(pack); found != held->end()) return found->second;
  }
  auto built = build_pack_view(entry, reference, pack);
  if (!built) return std::unexpected(std::move(built.error()));
  auto view = std::make_shared<const PackView>(std::move(*built));
  // Of two that built at once, the later insert wins.
  (*entry.pack_views->lock())[pack] = view;
  return view;
}

// The listed pack for the current flags comes first. Only when there is none does a pack with a
// door leading to the chunk stand in.
std::optional<std::uint32_t> view_pack_for_chunk(const WorldEntry& entry, const core::world::WorldIndex& index,
                                                 std::uint32_t chunk, const FlagSet& flags) {
  if (auto listed = core::world::listed_pack_for_chunk(index.chunk_packs, entry.exe(), chunk, plain_test(flags))) {
    return listed;
  }
  return core::world::find_pack_with_door_to_chunk(index.packs, chunk);
}

// A pack given by the caller overrides the choice made from the flags. When no pack is found the
// reply still succeeds, with the hotspots and entry points but no groups.
CommandResult<core::npc::TriggersReply> list_area_triggers(const WorldEntry& entry, const ReferenceReader& reference,
                                                           std::uint32_t chunk, const FlagSet& flags,
                                                           std::optional<std::uint32_t> pack) {
  core::npc::TriggersReply reply;
  reply.chunk = chunk;
  const auto index = cached_world_index(entry);
  if (!pack) pack = view_pack_for_chunk(entry, *index, chunk, flags);

  namespace eng = core::engine;
  // True for a chunk that the default profile reserves and the current one does not. The
  // executable's hotspots for such a chunk are left out.
  const bool freed = eng::find_reserved_range(eng::default_engine_profile().chunks, chunk) != nullptr &&
                     eng::find_reserved_range(eng::engine_profile()->chunks, chunk) == nullptr;
  if (!freed) {
    for (const trig::ExeTrigger& spot : trig::exe_triggers_for_chunk(entry.exe(), static_cast<std::uint16_t>(chunk))) {
      reply.hotspots.push_back(core::npc::hotspot_view(spot));
    }
  }
  for (const core::world::WalkPoint& p : core::world::chunk_arrival_points(entry.source(), chunk, index->packs, {})) {
    reply.entries.push_back({p.x, p.z});
  }
  // unique removes only neighbouring duplicates, so the points must be sorted first: (5,2), (1,1),
  // (5,2) becomes (1,1), (5,2).
  std::ranges::sort(reply.entries);
  reply.entries.erase(std::unique(reply.entries.begin(), reply.entries.end()), reply.entries.end());
  if (!pack) return reply;

  auto view = chunk_triggers_cached(entry, reference, *pack);
  if (!view) return std::unexpected(std::move(view.error()));
  // Borrowed from the shared pointer above, which keeps the view alive even if another caller
  // replaces the cache entry meanwhile.
  const PackView& v = **view;
  reply.pack = pack;
  reply.groups = core::npc::area_trigger_groups(v.groups, static_cast<std::uint16_t>(chunk), bounded_test(flags),
                                                {&v.actors, &v.retail, &v.added});
  reply.moved = v.moved;
  return reply;
}

std::vector<ChunkContents> world_contents_body(const core::world::WorldIndex& index, const FlagSet& flags) {
  const trig::FlagReader plain = plain_test(flags);
  const trig::FlagReader bounded = bounded_test(flags);
  std::vector<ChunkContents> out;
  out.reserve(kRetailChunks);
  // Every chunk gets a line, even one without a pack, so the position in the result is the chunk
  // number.
  for (std::uint32_t chunk = 0; chunk < kRetailChunks; ++chunk) {
    ChunkContents line;
    if (auto pack = core::world::chunk_pack_for_flags(index.chunk_packs, chunk, plain)) line.pack = *pack;
    // The pack number comes from a separate table, so it is checked against the index before it is
    // used as a subscript.
    if (line.pack && *line.pack < index.packs.size()) {
      const auto c16 = static_cast<std::uint16_t>(chunk);
      const auto& groups = index.packs[*line.pack].triggers;
      // Doors are counted with the plain test while the marks below use the bounded one, so the
      // two can disagree when flags from 512 up are set.
      line.doors = trig::count_firing_door_records(groups, c16, plain).doors;
      for (const trig::TriggerGroup& g : groups) {
        if (g.chunk != c16) continue;
        if (const trig::TriggerList* rung = firing_rung(g, bounded)) {
          for (const trig::TriggerRecord& r : rung->records) line.marks.push_back(mark_of(r));
        }
      }
    }
    out.push_back(std::move(line));
  }
  return out;
}

// A pack that can't be read or compared is left out without an error. Rows therefore carry their
// pack number, and their position must not be taken for it.
std::vector<PackBudgetRow> pack_budgets_body(const WorldEntry& entry, const ReferenceReader& reference) {
  const core::world::WorldSource source = entry.source();
  std::vector<PackBudgetRow> rows;
  for (std::uint32_t pack = 0; pack < kPacks; ++pack) {
    if (pack == kNoPack) continue;
    const std::string id = fmt::format("npc/{}", pack);
    auto project = core::fs::read_game_file(source.files, id);
    if (!project) continue;
    auto retail = reference(id);
    if (!retail) continue;
    auto budget = core::edit::text::pack_roster(*retail, *project);
    if (budget) rows.push_back({pack, *budget});
  }
  return rows;
}

}  // namespace tw::editor::world
