/*
 * Adds, moves, deletes and finds the scenes a project puts into a pack. Such a scene is a pair: a
 * hidden added actor, the director, which carries the program, and a talk record that names it by
 * actor number at a spot. Edits follow one path: diff the project against retail into layers,
 * change the layers, put the door records in order, and rebuild the pack from them. Slots and
 * actor numbers differ, as examine spots take no number, so each function converts between them
 * with the header the numbers were read from.
 */
#include "tw-core/edit/scene/project_scenes.hpp"

#include <algorithm>
#include <set>

#include "tw-core/edit/character/characters.hpp"
#include "tw-core/edit/door/packs.hpp"
#include "tw-core/edit/door/table2.hpp"
#include "tw-core/edit/placement/added_actors.hpp"
#include "tw-core/edit/script/program_tree.hpp"
#include "tw-core/edit/text/pack_edits.hpp"
#include "tw-core/trigger/trigger_table.hpp"

namespace tw::core::edit::scene {

namespace {

using door::Which;
using text::PackEdits;
using trigger::TriggerKind;

// An actor without a number, such as an examine spot, falls back to its slot.
std::uint16_t number_of(const npc::NpcPackHeader& header, std::uint32_t slot) {
  return static_cast<std::uint16_t>(trigger::actor_number_of_slot(header.actors, slot).value_or(slot));
}

bool is_talk_of(const door::DoorEdit& e, std::uint16_t actor) {
  return e.record.kind == TriggerKind::Talk && e.record.actor == actor;
}

// The added actor at `slot` when it is a hidden one (a director).
EditResult<std::size_t> director_index(const PackLayers& l, std::uint32_t slot) {
  // Added actors follow the retail ones, so with 9 retail actors slot 10 is added actor 1. The
  // slot < n test comes first because slot - n is unsigned and would wrap.
  const std::size_t n = l.retail.actors.size();
  if (slot < n || slot - n >= l.edits.added_actors.size() || slot >= l.project.actors.size() ||
      !l.edits.added_actors[slot - n].hidden) {
    return edit_error("SCENE_NOT_ADDED", "Actor {} isn't a scene the project added.", slot);
  }
  return slot - n;
}

EditResult<Bytes> rebuilt(ByteSpan retail, ByteSpan project, const PackEdits& edits) {
  auto r = text::rebuild_pack_text_section(retail, project, edits);
  if (!r) return std::unexpected(r.error());
  return std::move(r->bytes);
}

// Replaces the door edits with the sequence expected_door_records gives for them. The functions
// here that append a talk record run it before they rebuild; on an error the edits stay as they
// were.
EditResult<void> order_doors(ByteSpan retail, PackEdits& edits) {
  auto ordered = door::expected_door_records(retail, edits.doors);
  if (!ordered) return std::unexpected(ordered.error());
  edits.doors = std::move(*ordered);
  return {};
}

// Builds one instruction whose arguments are all plain numbers, in the order given.
script::Node op(std::uint8_t code, std::initializer_list<std::int64_t> nums) {
  script::node::Op o;
  o.op = code;
  for (std::int64_t v : nums) o.args.push_back(script::Arg{script::arg::Num{v}});
  return script::Node{std::move(o)};
}

}  // namespace

// Both headers and the diff come from the same two packs, so slots and numbers looked up in the
// project header fit the edits until an actor is added or dropped.
EditResult<PackLayers> read_pack_layers(ByteSpan retail, ByteSpan project) {
  auto rh = door::pack_header(retail, Which::Retail);
  if (!rh) return std::unexpected(rh.error());
  auto ph = door::pack_header(project, Which::Project);
  if (!ph) return std::unexpected(ph.error());
  auto edits = text::diff_pack_edits(retail, project);
  if (!edits) return std::unexpected(edits.error());
  return PackLayers{std::move(*rh), std::move(*ph), std::move(*edits)};
}

// Chunk and cue are stored signed in a DoorEdit; code that compares them with a chunk or returns
// the cue casts back to 16 bits unsigned.
door::DoorEdit scene_talk_record(std::uint16_t chunk, std::int16_t x, std::int16_t z, std::uint16_t actor,
                                 std::uint16_t cue) {
  door::DoorEdit e;
  e.record.kind = TriggerKind::Talk;
  e.record.x = x;
  e.record.z = z;
  e.record.actor = actor;
  e.chunk = static_cast<std::int16_t>(chunk);
  e.flag = static_cast<std::int16_t>(cue);
  return e;
}

// Picks the retail actor a director copies. The first pass wants one whose low 16 bits of d are 0
// and whose placement is 0xFFFF0000 or above; failing that, the second takes the first actor with
// a program that is neither party nor examine spot.
std::optional<std::uint32_t> director_source(const npc::NpcPackHeader& retail) {
  const auto usable = [](const npc::ActorRecord& a) { return a.slot >= 2 && !a.is_examine_spot() && a.script != 0; };
  for (const npc::ActorRecord& a : retail.actors) {
    if (usable(a) && (a.d & 0xFFFFu) == 0 && a.placement >= 0xFFFF0000u) return a.slot;
  }
  for (const npc::ActorRecord& a : retail.actors) {
    if (usable(a)) return a.slot;
  }
  return std::nullopt;
}

// The number the next appended actor will get. Slots 0 and 1 count as they are and examine spots
// are skipped: 9 actors with one examine spot among slots 2 to 8 give 2 + 6 = 8.
std::uint16_t next_actor_number(const npc::NpcPackHeader& pack) {
  const auto count = static_cast<std::uint32_t>(pack.actors.size());
  if (count < 3) return static_cast<std::uint16_t>(count);
  const auto drawn = std::ranges::count_if(pack.actors.begin() + 2, pack.actors.end(),
                                           [](const npc::ActorRecord& a) { return !a.is_examine_spot(); });
  return static_cast<std::uint16_t>(2 + drawn);
}

// Works in two stages, since the program can only be written to an actor that is already in the
// pack: first a rebuild with the director and its talk record, then the program into the
// director's slot. The project bytes passed in are not changed, so a failure at either stage
// leaves nothing half done.
EditResult<PlacedScene> create_scene(ByteSpan retail, ByteSpan project, const SceneSpot& spot,
                                     const std::vector<script::Node>& tree, const std::vector<std::uint32_t>& new_areas,
                                     const engine::EngineProfile& profile) {
  auto rh = door::pack_header(retail, Which::Retail);
  if (!rh) return std::unexpected(rh.error());
  auto ph = door::pack_header(project, Which::Project);
  if (!ph) return std::unexpected(ph.error());
  const auto source = director_source(*rh);
  if (!source) return edit_error("SCENE_NO_SOURCE", "This pack has no actor a director can copy.");
  auto edits = text::diff_pack_edits(retail, project);
  if (!edits) return std::unexpected(edits.error());
  edits->added_actors.push_back(
      {.source = *source, .chunk = spot.chunk, .x = spot.x, .h = spot.h, .z = spot.z, .hidden = true});
  // The number comes from the project header as it was before the director was appended, which
  // makes it the number the director receives.
  edits->doors.push_back(scene_talk_record(spot.chunk, spot.x, spot.z, next_actor_number(*ph), spot.cue));
  if (auto ordered = order_doors(retail, *edits); !ordered) return std::unexpected(ordered.error());
  auto with_director = rebuilt(retail, project, *edits);
  if (!with_director) return std::unexpected(with_director.error());
  // The director was pushed last, so its slot is the last one: 9 retail and 2 added actors give
  // slot 10.
  const auto slot = static_cast<std::uint32_t>(rh->actors.size() + edits->added_actors.size() - 1);
  auto written = script_edit::write_actor_program(retail, *with_director, slot, tree, new_areas, profile);
  if (!written) return std::unexpected(written.error());
  // A written result without a pack means the program was turned down; the first diagnostic of
  // level Error then becomes the message.
  if (written->pack) return PlacedScene{std::move(*written->pack), slot};
  const auto& diags = written->check.diagnostics;
  const auto error = std::ranges::find(diags, script::Severity::Error, &script::ScriptDiagnostic::level);
  return edit_error("SCENE_SCRIPT", "{}",
                    error != diags.end() ? error->message : std::string("The scene's program doesn't assemble."));
}

// Safe to repeat: when a scene with the start cue already stands at the spot, the project comes
// back unchanged with that scene's slot. Height and facing aren't compared, so a call that differs
// just in those changes nothing.
EditResult<PlacedScene> ensure_scene_at(ByteSpan retail, ByteSpan project, std::uint16_t chunk, std::int16_t x,
                                        std::int16_t h, std::int16_t z, std::uint8_t facing,
                                        const std::vector<std::uint32_t>& new_areas,
                                        const engine::EngineProfile& profile) {
  auto found = find_project_scene_at(retail, project, chunk, x, z);
  if (!found) return std::unexpected(found.error());
  if (found->found) return PlacedScene{Bytes(project.begin(), project.end()), found->slot};
  return create_scene(retail, project, {chunk, x, h, z, kStartSceneCue}, start_scene_program(chunk, x, z, facing),
                      new_areas, profile);
}

EditResult<Bytes> retrigger_scene(ByteSpan retail, ByteSpan project, std::uint32_t slot, std::int16_t x,
                                  std::int16_t h, std::int16_t z, std::uint16_t cue) {
  auto l = read_pack_layers(retail, project);
  if (!l) return std::unexpected(l.error());
  auto index = director_index(*l, slot);
  if (!index) return std::unexpected(index.error());
  // The number stays valid throughout, because this edit neither adds nor drops an actor.
  const std::uint16_t k = number_of(l->project, slot);
  npc::AddedActor& director = l->edits.added_actors[*index];
  director.x = x;
  director.h = h;
  director.z = z;
  // Clears the director's old talk records in its own chunk, whatever their cue, so that the one
  // pushed below is the only one left there. The chunk itself can't be changed here.
  std::erase_if(l->edits.doors, [&](const door::DoorEdit& e) {
    return is_talk_of(e, k) && static_cast<std::uint16_t>(e.chunk) == director.chunk;
  });
  l->edits.doors.push_back(scene_talk_record(director.chunk, x, z, k, cue));
  if (auto ordered = order_doors(retail, l->edits); !ordered) return std::unexpected(ordered.error());
  return rebuilt(retail, project, l->edits);
}

EditResult<Bytes> delete_scene(ByteSpan retail, ByteSpan project, std::uint32_t slot) {
  auto l = read_pack_layers(retail, project);
  if (!l) return std::unexpected(l.error());
  auto index = director_index(*l, slot);
  if (!index) return std::unexpected(index.error());
  // Takes the director's talk records out along with it and renumbers those of later added actors.
  drop_added_actors(l->retail.actors.size(), l->project, l->edits, {*index});
  return rebuilt(retail, project, l->edits);
}

// Removes the added actors at the given positions, their talk records, and the gaps this leaves in
// the actor numbers. The header must describe the project before the removal, and the edits must
// still carry its numbers.
void drop_added_actors(std::size_t retail_actors, const npc::NpcPackHeader& project, PackEdits& edits,
                       const std::vector<std::size_t>& positions) {
  auto& added = edits.added_actors;
  // Numbers are read before anything moves; examine spots have none.
  std::set<std::uint32_t> numbers;
  std::vector<std::size_t> taken;
  for (std::size_t p : positions) {
    // Positions have to ascend; one that is past the end, repeated or lower than the last one
    // taken is skipped. For {1, 3, 2} only 1 and 3 are dropped.
    if (p >= added.size() || (!taken.empty() && p <= taken.back())) continue;
    taken.push_back(p);
    const auto slot = static_cast<std::uint32_t>(retail_actors + p);
    if (auto k = trigger::actor_number_of_slot(project.actors, slot)) numbers.insert(*k);
  }
  // Erasing from the back keeps the lower positions valid.
  for (auto p = taken.rbegin(); p != taken.rend(); ++p) added.erase(added.begin() + static_cast<std::ptrdiff_t>(*p));
  const auto is_talk = [](const door::DoorEdit& e) { return e.record.kind == TriggerKind::Talk; };
  std::erase_if(edits.doors, [&](const door::DoorEdit& e) { return is_talk(e) && numbers.contains(e.record.actor); });
  for (door::DoorEdit& e : edits.doors) {
    if (!is_talk(e)) continue;
    const auto named = trigger::actor_slot_of_number(project.actors, e.record.actor);
    // Retail actors come before the added ones, so their numbers don't shift. A number that no
    // slot carries is left alone too.
    if (!named || *named < retail_actors) continue;
    // Each dropped number below this one moves it down by one. With 8 and 10 dropped, a record for
    // 9 becomes 8 and one for 11 becomes 9.
    const auto below = std::ranges::count_if(numbers, [&](std::uint32_t k) { return k < e.record.actor; });
    e.record.actor = static_cast<std::uint16_t>(e.record.actor - below);
  }
}

EditResult<std::vector<ProjectScene>> list_project_scenes(ByteSpan retail, ByteSpan project) {
  auto chars = character::diff_pack_characters(retail, project);
  if (!chars) return std::unexpected(chars.error());
  // Actors and doors are read from the base pack of the character diff, not from the project
  // bytes, so slots and numbers below must be looked up in the base's header.
  const Bytes& stripped = chars->base;
  auto rh = door::pack_header(retail, Which::Retail);
  if (!rh) return std::unexpected(rh.error());
  auto ph = door::pack_header(stripped, Which::Project);
  if (!ph) return std::unexpected(ph.error());
  // Copies wearing a brought character read back by its look.
  auto looks = character::added_character_looks(retail, chars->characters);
  if (!looks) return std::unexpected(looks.error());
  auto added = placement::list_added_actors(retail, stripped, *looks);
  if (!added) return std::unexpected(added.error());
  auto doors = door::diff_door_edits(retail, stripped);
  if (!doors) return std::unexpected(doors.error());
  std::vector<ProjectScene> out;
  for (std::size_t i = 0; i < added->size(); ++i) {
    const npc::AddedActor& a = (*added)[i];
    const auto slot = static_cast<std::uint32_t>(rh->actors.size() + i);
    if (!a.hidden || slot >= ph->actors.size()) continue;
    const std::uint16_t k = number_of(*ph, slot);
    // A director gives one entry for each talk record naming it in its own chunk, so a slot can
    // appear more than once, or not at all.
    for (const door::DoorEdit& e : *doors) {
      if (!is_talk_of(e, k) || static_cast<std::uint16_t>(e.chunk) != a.chunk) continue;
      out.push_back({slot, k, a.chunk, e.record.x, e.record.z, static_cast<std::uint16_t>(e.flag)});
    }
  }
  return out;
}

// The cue has to be the start cue as well, so a scene at the same spot under another cue isn't
// reported. The first match wins, in order of slot.
EditResult<SceneAt> find_project_scene_at(ByteSpan retail, ByteSpan project, std::uint16_t chunk, std::int16_t x,
                                          std::int16_t z) {
  auto scenes = list_project_scenes(retail, project);
  if (!scenes) return std::unexpected(scenes.error());
  for (const ProjectScene& s : *scenes) {
    if (s.chunk == chunk && s.x == x && s.z == z && s.cue == kStartSceneCue) return SceneAt{true, s.slot, s.actor};
  }
  return SceneAt{};
}

EditResult<SceneAt> find_blank_start_scene(ByteSpan retail, ByteSpan project) {
  return find_project_scene_at(retail, project, kBlankStartChunk, kBlankStartX, kBlankStartZ);
}

// The first instruction takes the same value that ensure_scene_at uses as the scene's cue, so the
// two must change together. The last is opcode 0x19, tagged as a warp in pack listings, and names
// the chunk and spot passed in; for ensure_scene_at that is the trigger's own spot.
std::vector<script::Node> start_scene_program(std::uint16_t chunk, std::int16_t x, std::int16_t z,
                                              std::uint8_t facing) {
  return {op(0x05, {kStartSceneCue}), op(0x05, {0x0FC}), op(0x19, {facing, chunk, x, z, 0})};
}

}  // namespace tw::core::edit::scene
