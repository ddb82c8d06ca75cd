/*
 * Takes retail actors and trigger records out of a pack and puts them back, with the pack's bytes
 * as the sole state. Both directions derive the project's edits as layers against retail, change
 * the set of removed actors, rebuild the pack and then write trigger positions. The order matters:
 * the writes go into the rebuilt bytes, and the restore reads the emptied records from there too.
 * The status compares a pack with retail, so it also counts what was taken out by hand or in an
 * earlier run.
 */
#include "tw-core/edit/blank/blank_slate.hpp"

#include <algorithm>
#include <set>

#include "tw-core/edit/door/packs.hpp"
#include "tw-core/edit/placement/removals.hpp"
#include "tw-core/edit/text/pack_edits.hpp"
#include "tw-core/edit/text/trigger_writes.hpp"
#include "tw-core/npc/freeable_blocks.hpp"
#include "tw-core/trigger/trigger_table.hpp"

namespace tw::core::edit::blank {

namespace {

using trigger::TriggerKind;
using trigger::TriggerRecord;

EditResult<npc::NpcPackHeader> retail_header(ByteSpan retail) {
  return door::pack_header(retail, door::Which::Retail);
}

// Kinds other than Door and Talk fall under flags, so a new kind lands there until it gets its own
// case. The counts in blank_slate_pack_status group the kinds the same way and must stay in step.
bool option_for(const Options& o, TriggerKind kind) {
  switch (kind) {
    case TriggerKind::Door:
      return o.doors;
    case TriggerKind::Talk:
      return o.scenes;
    default:
      return o.flags;
  }
}

// Every retail record of the groups of `chunk` (of every group without one),
// in table order.
template <class Visit>
void each_record(const npc::NpcPackHeader& header, ByteSpan retail, std::optional<std::uint16_t> chunk,
                 Visit&& visit) {
  // The walk is over retail's tables, so r.at is a retail offset, the key that the emptied list
  // and the trigger writes share.
  for (const auto& g : trigger::pack_trigger_tables(header, retail)) {
    if (chunk && g.chunk != *chunk) continue;
    for (const auto& l : g.lists) {
      for (const TriggerRecord& r : l.records) visit(r);
    }
  }
}

EditResult<Bytes> rebuilt(ByteSpan retail, ByteSpan project, const text::PackEdits& layers) {
  auto r = text::rebuild_pack_text_section(retail, project, layers);
  if (!r) return std::unexpected(r.error());
  return std::move(r->bytes);
}

}  // namespace

EditResult<BlankSlateResult> blank_slate_pack(ByteSpan retail, ByteSpan project, const Options& options) {
  auto header = retail_header(retail);
  if (!header) return std::unexpected(header.error());
  // Edits already in the project come in as layers and go through the rebuild with the new
  // removals, so they are carried along.
  auto layers = text::diff_pack_edits(retail, project);
  if (!layers) return std::unexpected(layers.error());
  for (const npc::ActorRecord& a : header->actors) {
    // Slots 0 and 1 are the party and stay in the game; the status skips them too. With a chunk
    // given, the actor's home decides.
    if (a.slot < 2 || (options.chunk && a.home() != *options.chunk)) continue;
    if (a.is_examine_spot() ? options.objects : options.actors) layers->removed_actors.insert(a.slot);
  }
  if (options.free_models) {
    // This works from the complete removed set, so it must come after the loop above, and before
    // the rebuild that is given the freed blocks.
    auto freeable = npc::freeable_character_blocks(retail, layers->removed_actors, layers->added_actors);
    if (!freeable) return std::unexpected(freeable.error());
    layers->freed.models.insert(freeable->models.begin(), freeable->models.end());
    layers->freed.poses.insert(freeable->poses.begin(), freeable->poses.end());
  }
  auto bytes = rebuilt(retail, project, *layers);
  if (!bytes) return std::unexpected(bytes.error());
  std::vector<TriggerWrite> writes;
  each_record(*header, retail, options.chunk, [&](const TriggerRecord& r) {
    // Both position values get the emptied mark. The record stays in its table, which lets a
    // restore find it again by its offset.
    if (option_for(options, r.kind)) writes.push_back({r.at, text::kEmptiedPosition, text::kEmptiedPosition});
  });
  auto emptied = text::apply_trigger_writes(retail, *bytes, writes);
  if (!emptied) return std::unexpected(emptied.error());
  // Read back from the finished bytes, and over the whole pack even when the options name a chunk.
  auto report = blank_slate_pack_status(retail, *emptied);
  if (!report) return std::unexpected(report.error());
  return BlankSlateResult{std::move(*emptied), *report};
}

EditResult<BlankReport> blank_slate_pack_status(ByteSpan retail, ByteSpan project) {
  auto header = retail_header(retail);
  if (!header) return std::unexpected(header.error());
  auto removed = placement::diff_removed_actors(retail, project);
  if (!removed) return std::unexpected(removed.error());
  auto emptied_list = text::list_emptied_triggers(retail, project);
  if (!emptied_list) return std::unexpected(emptied_list.error());
  const std::set<std::uint32_t> emptied(emptied_list->begin(), emptied_list->end());
  BlankReport report;
  for (const npc::ActorRecord& a : header->actors) {
    if (a.slot < 2) continue;
    // Examine spots still in the game count as actors_left too, so the three counts add up to the
    // retail slots from 2 up.
    if (!removed->contains(a.slot)) {
      ++report.actors_left;
    } else if (a.is_examine_spot()) {
      ++report.objects;
    } else {
      ++report.actors;
    }
  }
  each_record(*header, retail, std::nullopt, [&](const TriggerRecord& r) {
    if (!emptied.contains(r.at)) {
      ++report.triggers_left;
    } else if (r.kind == TriggerKind::Talk) {
      ++report.scenes;
    } else if (r.kind == TriggerKind::Door) {
      ++report.doors;
    } else {
      ++report.flags;
    }
  });
  return report;
}

EditResult<BlankRestore> restore_blank_slate_pack(ByteSpan retail, ByteSpan project,
                                                  std::optional<std::uint16_t> chunk) {
  auto header = retail_header(retail);
  if (!header) return std::unexpected(header.error());
  auto layers = text::diff_pack_edits(retail, project);
  if (!layers) return std::unexpected(layers.error());
  BlankRestore out;
  // The predicate also collects the slots it drops, which are the ones that come back; slots left
  // in the set stay out after the rebuild. With a chunk given, the slot is checked against
  // retail's actor list before it serves as an index.
  std::erase_if(layers->removed_actors, [&](std::uint32_t slot) {
    const bool back = !chunk || (slot < header->actors.size() && header->actors[slot].home() == *chunk);
    if (back) out.slots.push_back(slot);
    return back;
  });
  auto bytes = rebuilt(retail, project, *layers);
  if (!bytes) return std::unexpected(bytes.error());
  std::set<std::uint32_t> scope;
  // The emptied list covers the whole pack; this set narrows it to the chunk asked for, or to all
  // retail records without one.
  each_record(*header, retail, chunk, [&](const TriggerRecord& r) { scope.insert(r.at); });
  auto emptied = text::list_emptied_triggers(retail, *bytes);
  if (!emptied) return std::unexpected(emptied.error());
  std::vector<TriggerWrite> writes;
  for (std::uint32_t at : *emptied) {
    if (!scope.contains(at)) continue;
    // No value stands for the retail position, so the write undoes the move whoever made it.
    writes.push_back({at, std::nullopt, std::nullopt});
    out.records.push_back(at);
  }
  auto back = text::apply_trigger_writes(retail, *bytes, writes);
  if (!back) return std::unexpected(back.error());
  out.pack = std::move(*back);
  return out;
}

EditResult<scene::PlacedScene> ensure_blank_start_scene(ByteSpan retail, ByteSpan project,
                                                        const engine::EngineProfile& profile) {
  return scene::ensure_scene_at(retail, project, scene::kBlankStartChunk, scene::kBlankStartX, scene::kBlankStartH,
                                scene::kBlankStartZ, scene::kBlankStartFacing, {}, profile);
}

}  // namespace tw::core::edit::blank
