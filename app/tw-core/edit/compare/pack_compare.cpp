/*
 * Gathers what a project's pack changed against retail by running separate text, placement,
 * trigger, script, scene and door comparisons and collecting their offsets and actor slots in one
 * PackEdited. The results of these pass through take, which turns a failure into an empty result
 * and clears compared. Several of them contribute actors, so that list is sorted after the last
 * source has added to it. At the end the known moves and trigger writes are undone on a copy, and
 * a rebuild shows whether anything else differs.
 */
#include "tw-core/edit/compare/pack_compare.hpp"

#include <algorithm>
#include <functional>
#include <utility>

#include "tw-core/edit/character/characters.hpp"
#include "tw-core/edit/door/table2.hpp"
#include "tw-core/edit/placement/placement_edits.hpp"
#include "tw-core/edit/scene/project_scenes.hpp"
#include "tw-core/edit/script/program_edits.hpp"
#include "tw-core/edit/text/pack_edits.hpp"
#include "tw-core/edit/text/pack_text.hpp"
#include "tw-core/edit/text/trigger_writes.hpp"
#include "tw-core/npc/pack_header.hpp"
#include "tw-core/npc/views/pack_views.hpp"
#include "tw-core/script/decoder.hpp"
#include "tw-core/trigger/trigger_table.hpp"

namespace tw::core::edit::compare {

namespace {

namespace trig = tw::core::trigger;

// Sorting comes first because std::unique drops a repeat only when it directly follows its equal.
void sort_unique_offsets(std::vector<std::uint32_t>& v) {
  std::ranges::sort(v);
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

}  // namespace

PackEdited compare_with_retail(ByteSpan retail, ByteSpan shown) {
  PackEdited out;
  // Set before parsing, so the size is reported even when the retail header can't be read.
  out.retail_size = retail.size();
  const std::optional<npc::NpcPackHeader> rh = npc::parse_npc_pack_header(retail);
  if (rh) out.retail_actors = static_cast<std::uint32_t>(rh->actors.size());
  // A comparison that can't read the packs leaves its part empty and says so.
  const auto take = [&out](auto result) {
    // Nothing sets compared back to true, so one failure marks the whole result.
    if (!result) out.compared = false;
    return result ? std::move(*result) : typename decltype(result)::value_type{};
  };

  const auto lines = take(edit::text::pack_text_changes(retail, shown, edit::character::pack_without_added_characters));
  for (const edit::text::TextLineChange& line : lines) {
    out.lines.push_back(line.off);
    if (line.relocated) ++out.relocated;
  }
  const auto moves = take(edit::placement::list_placement_moves(retail, shown));
  for (const edit::placement::PlacementMove& m : moves) {
    out.moved.push_back(m.at);
    out.actors.push_back(m.slot);
  }
  sort_unique_offsets(out.moved);
  const auto writes = take(edit::text::diff_trigger_writes(retail, shown));
  for (const tw::core::house::TriggerMove& w : writes) out.triggers.push_back(w.at);
  for (const edit::script_edit::ChangedProgram& p : take(edit::script_edit::actor_program_diffs(retail, shown))) {
    out.scripts.push_back(p.entry);
    out.actors.insert(out.actors.end(), p.slots.begin(), p.slots.end());
  }
  // Declared outside the block because the door count further down needs it. Without a retail
  // header it stays empty, and no talk record is left out of that count.
  std::vector<edit::scene::ProjectScene> scenes;
  if (rh) {
    // Records past the retail ones are actors the project added.
    if (const auto ph = npc::parse_npc_pack_header(shown)) {
      // With 3 retail records and 5 shown, slots 3 and 4 are the added ones.
      for (auto slot = rh->actors.size(); slot < ph->actors.size(); ++slot) {
        out.actors.push_back(static_cast<std::uint32_t>(slot));
      }
    }
    scenes = take(edit::scene::list_project_scenes(retail, shown));
    for (const edit::scene::ProjectScene& scene : scenes) {
      out.actors.push_back(scene.slot);
      out.scenes.push_back(scene.slot);
    }
    sort_unique_offsets(out.scenes);
    for (const trig::TriggerGroup& group : trig::pack_trigger_tables(*rh, retail)) {
      for (const trig::TriggerList& list : group.lists) {
        for (const trig::TriggerRecord& r : list.records) {
          // A rewritten talk record also touches the actor it names, taken here from the retail
          // record.
          if (r.kind == trig::TriggerKind::Talk && std::ranges::find(out.triggers, r.at) != out.triggers.end()) {
            out.actors.push_back(r.actor);
          }
        }
      }
    }
    if (!out.lines.empty()) {
      for (const npc::ReachedProgram& program : npc::decode_reachable_programs(*rh, retail)) {
        const bool quotes = std::ranges::any_of(program.instrs, [&](const tw::core::script::Instruction& instr) {
          return std::ranges::any_of(instr.operands, [&](const tw::core::script::Operand& o) {
            // The sign test has to precede the cast, or a negative operand would turn into a large
            // offset.
            return tw::core::script::is_text_kind(o.kind) && o.value >= 0 &&
                   std::ranges::find(out.lines, static_cast<std::uint32_t>(o.value)) != out.lines.end();
          });
        });
        if (quotes) out.actors.push_back(program.actor);
      }
    }
  }
  // The same actor can come from a move, a script and a line at once; this leaves it in the list a
  // single time.
  sort_unique_offsets(out.actors);
  // A scene's talk record is part of the scene, not a door.
  const auto scene_record = [&scenes](const edit::door::DoorEdit& e) {
    // DoorEdit holds chunk and flag as signed 16-bit values; the casts give their unsigned word
    // form for the match.
    return e.record.kind == trig::TriggerKind::Talk && std::ranges::any_of(scenes, [&](const auto& s) {
             return s.actor == e.record.actor && s.chunk == static_cast<std::uint16_t>(e.chunk) &&
                    s.x == e.record.x && s.z == e.record.z && s.cue == static_cast<std::uint16_t>(e.flag);
           });
  };
  // A failed door comparison counts as 0 doors and clears compared.
  out.doors = static_cast<std::uint32_t>(
      std::ranges::count_if(take(edit::door::diff_door_edits(retail, shown)), std::not_fn(scene_record)));

  // Other bytes: the moves and rewritten records put back, then the pack
  // rebuilt without layers must give the retail bytes.
  tw::core::Bytes copy(shown.begin(), shown.end());
  if (!moves.empty()) {
    std::vector<edit::PlaceWrite> back;
    for (const edit::placement::PlacementMove& m : moves) back.push_back({m.at, std::nullopt});
    // When the moves can't be put back, copy stays as it was and the rebuild below judges it with
    // the moves still in.
    if (auto put = edit::placement::stage_placement_edit(retail, copy, back)) copy = std::move(*put);
  }
  if (!writes.empty()) {
    std::vector<edit::TriggerWrite> back;
    for (const tw::core::house::TriggerMove& w : writes) back.push_back({w.at, std::nullopt, std::nullopt});
    // Starts from the copy the step above left, so both undos end up in the same bytes.
    if (auto put = edit::text::apply_trigger_writes(retail, copy, back)) copy = std::move(*put);
  }
  auto rebuilt = edit::text::rebuild_pack_text_section(retail, copy, edit::text::PackEdits{});
  // A rebuild that fails counts as a difference too, but leaves compared alone.
  out.other = !rebuilt || !std::ranges::equal(rebuilt->bytes, retail);
  return out;
}

}  // namespace tw::core::edit::compare
