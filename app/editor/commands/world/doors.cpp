/*
 * Turns edits of the doors between chunks into new pack and exe bytes and stages them in the
 * project. Link, unlink, retarget and remove commands each take the edit lock, need a disc and an
 * open project, and then plan before they stage. Planning diffs a pack's project copy against its
 * retail copy to get the added doors, changes that list and rebuilds the file from it. Walk-map
 * checks come before a link or a moved arrival is written. Staging is one call at the end with all
 * the files, so an error found while planning leaves the project as it was.
 */
#include "editor/commands/world/doors.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "editor/commands/common/errors.hpp"
#include "editor/commands/scripts/pack_road.hpp"
#include "editor/project/file_steps.hpp"
#include "editor/state/base_read.hpp"
#include "editor/state/project_gate.hpp"
#include "editor/world/serving.hpp"
#include "tw-core/container/pack_tables.hpp"
#include "tw-core/edit/boot/boot_tables.hpp"
#include "tw-core/edit/door/table2.hpp"
#include "tw-core/edit/failures/edit_failures.hpp"
#include "tw-core/edit/life/life_scripts.hpp"
#include "tw-core/edit/text/pack_edits.hpp"
#include "tw-core/edit/text/trigger_writes.hpp"
#include "tw-core/fs/file_table.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/npc/pack_header.hpp"
#include "tw-core/project/object_store.hpp"
#include "tw-core/release/release.hpp"
#include "tw-core/trigger/trigger_table.hpp"
#include "tw-core/world/chunk_summary.hpp"
#include "tw-core/world/map/serving_pack.hpp"
#include "tw-core/world/walk_reach.hpp"

namespace tw::editor::commands {

namespace {

using core::CommandError;
using core::CommandResult;
using core::edit::door::DoorEdit;
using core::world::WalkPoint;

// Arrivals lie 96 units from the box; a partner door arrives within 128 of it.
constexpr float kArrivalReach = 96.0f;
constexpr std::int32_t kPartnerReach = 128;
// Both limits belong to the chunk, so a coordinate has 4096 possible values: -2048 and 2047 pass,
// 2048 doesn't.
constexpr std::int32_t kChunkMin = -2048;
constexpr std::int32_t kChunkMax = 2047;
constexpr std::uint16_t kDoorSoundBit = 0x8000;
// Has to match the id plan_area_packs gives the planned exe, since door_link looks up the exe's
// digests under this one and door_unlink uses it to tell the exe from a pack.
constexpr std::string_view kDoorExeId = "exe";

bool door_point_inside(std::int32_t v) { return v >= kChunkMin && v <= kChunkMax; }

// The clamp comes before the cast because converting a float that doesn't fit the integer type is
// undefined. Halves round away from zero, so 10.5 gives 11 and -10.5 gives -11.
std::int16_t door_round_clamp(float v) {
  const float r = std::round(v);
  return static_cast<std::int16_t>(std::clamp(r, -32768.0f, 32767.0f));
}

CommandError door_edit_error(core::EditError e) { return core::to_command_error(std::move(e)); }

// The reader keeps a reference to `flags`, not a copy, so the set has to outlive every use of the
// reader. The callers here pass a set that lives until they return.
core::trigger::FlagReader flag_reader(const StoryFlags& flags) {
  return [&flags](std::uint16_t f) { return flags.contains(f); };
}

CommandResult<core::Bytes> read_overlay_first(state::AppState& app, const core::fs::OpenDisc& disc,
                                              std::string_view id) {
  return app.read_file_overlay_first(disc, id);
}

// The pack's added doors, its two copies with them.
struct PackDoors {
  PackPair packs;
  std::vector<DoorEdit> added;
};
// No list of added doors is stored anywhere here: it is worked out anew on each call as the
// difference between the two copies. A door's index is its position in that list, so it holds only
// until the pack's doors next change.
CommandResult<PackDoors> read_pack_doors(state::AppState& app, const core::fs::OpenDisc& disc, std::uint32_t pack) {
  auto packs = read_pack_pair(app, disc, pack);
  if (!packs) return std::unexpected(std::move(packs.error()));
  auto added = core::edit::door::diff_door_edits(packs->retail, packs->project);
  if (!added) return std::unexpected(door_edit_error(std::move(added.error())));
  return PackDoors{std::move(*packs), std::move(*added)};
}

// The number N of a staged id "npc/N" (or "npc/+N").
std::optional<std::uint32_t> staged_pack_number(std::string_view id) {
  if (!id.starts_with("npc/")) return std::nullopt;
  id.remove_prefix(4);
  if (id.starts_with('+')) id.remove_prefix(1);
  // Checked by hand because from_chars alone would stop at the first character that isn't a digit,
  // and an empty rest would have no number to read.
  if (id.empty() || !std::ranges::all_of(id, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint32_t n = 0;
  const auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), n);
  if (ec != std::errc{} || end != id.data() + id.size()) return std::nullopt;
  return n;
}

// The pack numbers of the staged npc files, ascending, each once.
std::vector<std::uint32_t> staged_pack_numbers(state::AppState& app) {
  // The set both sorts and merges, so "npc/5" and "npc/+5" come out as a single 5. An entry
  // without bytes is passed over.
  std::set<std::uint32_t> numbers;
  const auto overlay = app.overlay_file_source();
  for (const auto& [id, bytes] : overlay->files) {
    if (auto n = staged_pack_number(id); n && bytes) numbers.insert(*n);
  }
  return {numbers.begin(), numbers.end()};
}

// The checks of one end of a link, on its chunk's walk map anchored at the
// doors of `packs` (the packs as they are now, read once for both ends).
CommandResult<void> check_door_place(const core::world::WorldSource& source,
                                     std::span<const core::world::IndexedPack> packs, const DoorPlace& p,
                                     WalkPoint arrival, bool test_box) {
  if (!door_point_inside(arrival.x) || !door_point_inside(arrival.z)) {
    return std::unexpected(CommandError{
        "DOOR_ARRIVAL_OUTSIDE", fmt::format("Arriving at chunk {} lands at ({}, {}), outside the chunk. Turn the "
                                            "arrival facing inwards.",
                                            p.chunk, arrival.x, arrival.z)});
  }
  // This arrival isn't in any pack yet, so it is handed over beside the doors the packs already
  // hold.
  const WalkPoint extra[] = {arrival};
  auto map = core::world::load_chunk_floor_window(source, p.chunk, extra, packs);
  if (!map) return std::unexpected(core::to_command_error(map.error()));
  // The probe says what lies at the arrival. Anything but Floor is kept, as explain_box_reach
  // turns it into the reason shown to the user.
  const auto probed = core::world::probe_walk_cell(*map, arrival.x, arrival.z);
  const bool floor = std::holds_alternative<core::world::probe::Floor>(probed);
  if (!test_box) {
    if (floor) return {};
    return std::unexpected(CommandError{
        "DOOR_ARRIVAL_BLOCKED",
        fmt::format("Arriving at chunk {}: {}", p.chunk, core::world::explain_box_reach(probed, arrival.x, arrival.z))});
  }
  const auto reach = core::world::door_reach(*map, p.x, p.z, arrival.x, arrival.z);
  const auto& near = reach.box;
  // A list here means the box can be reached; any other alternative is the reason it can't. This
  // is tested before the arrival's floor, so a door with both problems is reported for its box.
  if (!std::holds_alternative<std::vector<std::uint32_t>>(near)) {
    return std::unexpected(CommandError{
        "DOOR_BOX_UNREACHABLE",
        fmt::format("The door on chunk {}: {}", p.chunk, core::world::explain_box_reach(near, p.x, p.z))});
  }
  if (!floor) {
    return std::unexpected(CommandError{
        "DOOR_ARRIVAL_BLOCKED", fmt::format("Arriving at chunk {}: {} Move the door or turn the arrival facing.",
                                            p.chunk, core::world::explain_box_reach(probed, arrival.x, arrival.z))});
  }
  // Floor under the point isn't enough: the arrival may still be squeezed between walls on both
  // sides.
  if (!reach.arrival) {
    return std::unexpected(CommandError{
        "DOOR_ARRIVAL_BLOCKED",
        fmt::format("Arriving at chunk {} lands at ({}, {}), with walls within {} units on both sides: the Knight "
                    "would have no room to move. Move the door or turn the arrival facing.",
                    p.chunk, arrival.x, arrival.z, core::world::kClimbLimit)});
  }
  // Box and arrival can each be fine and still lie on separate pieces of floor, which would make
  // the link one-way on foot.
  if (!reach.joined) {
    return std::unexpected(CommandError{
        "DOOR_BOX_CUT_OFF",
        fmt::format("On chunk {}, walls cut the arrival at ({}, {}) off from the door box at ({}, {}): the Knight "
                    "couldn't walk back through it. Move the door or turn the arrival facing.",
                    p.chunk, arrival.x, arrival.z, p.x, p.z)});
  }
  return {};
}

// A new door standing at `at`'s box and leading to `to`.
DoorEdit new_door(const DoorPlace& at, const DoorPlace& to, WalkPoint to_arrival, std::uint32_t to_pack,
                  std::uint16_t sound) {
  core::trigger::TriggerRecord r;
  r.kind = core::trigger::TriggerKind::Door;
  // The record holds the pack in 8 bits and the chunk in 16, so larger numbers would lose their
  // high bits here without an error.
  r.pack = static_cast<std::uint8_t>(to_pack);
  r.music = 0;
  r.x = at.x;
  r.z = at.z;
  r.facing = static_cast<std::uint16_t>(to.facing);
  r.to = static_cast<std::uint16_t>(to.chunk);
  r.tx = to_arrival.x;
  r.tz = to_arrival.z;
  // A word given with the place is used whole and `sound` is then ignored. Otherwise the low 12
  // bits of `sound` are joined to the door bit: 0x1234 becomes 0x8234, and 0 becomes 0x8000.
  r.flags = at.word.value_or(static_cast<std::uint16_t>(kDoorSoundBit | (sound & 0x0FFF)));
  return DoorEdit{r, static_cast<std::int16_t>(at.chunk), 0};
}

// The retail door at `at` and the chunk of its group.
struct RetailDoor {
  core::trigger::TriggerRecord record;
  std::uint16_t chunk = 0;
};
// Goes through every list of every group and returns the first record whose `at` matches. The
// chunk is returned with it because it belongs to the group, and door_retarget needs it to tell
// whether a door leads back into its own chunk.
std::optional<RetailDoor> retail_record_at(const std::vector<core::trigger::TriggerGroup>& tables, std::uint32_t at) {
  for (const auto& g : tables) {
    for (const auto& l : g.lists) {
      for (const auto& r : l.records) {
        if (r.at == at) return RetailDoor{r, g.chunk};
      }
    }
  }
  return std::nullopt;
}

}  // namespace

// With no list given the set is empty, so every flag reads as not set. Flags named twice count
// once.
StoryFlags story_flags(const std::optional<std::vector<std::uint16_t>>& flags) {
  if (!flags) return {};
  return {flags->begin(), flags->end()};
}

// A place with its own arrival keeps it untouched. Otherwise the point lies 96 units from the box
// in the direction of the facing, which counts eighths of a turn from +z towards +x. For a box at
// (0, 0), facing 0 gives (0, 96), facing 1 gives (68, 68) and facing 2 gives (96, 0). The result
// may fall outside the chunk; check_door_place is what refuses that.
WalkPoint door_arrival(const DoorPlace& place) {
  if (place.arrival) return *place.arrival;
  const float angle = static_cast<float>(place.facing) * 0.7853982f;
  return {door_round_clamp(static_cast<float>(place.x) + kArrivalReach * std::sin(angle)),
          door_round_clamp(static_cast<float>(place.z) + kArrivalReach * std::cos(angle))};
}

// Rebuilds each pack named in either map once, in ascending order, even when it has both removals
// and additions. Nothing is staged here, so an error simply drops the plan, including the packs
// already rebuilt.
CommandResult<DoorPlan> plan_door_changes(state::AppState& app, const core::fs::OpenDisc& disc,
                                          const DoorAdditions& additions, const DoorRemovals& removals) {
  std::set<std::uint32_t> numbers;
  for (const auto& [n, _] : additions) numbers.insert(n);
  for (const auto& [n, _] : removals) numbers.insert(n);
  DoorPlan plan;
  for (std::uint32_t n : numbers) {
    auto read = read_pack_doors(app, disc, n);
    if (!read) return std::unexpected(std::move(read.error()));
    std::vector<DoorEdit>& list = read->added;
    if (auto r = removals.find(n); r != removals.end()) {
      // The indices count the doors as they stand before this call. They are made unique and
      // erased from the highest down, so that no erase shifts a door still to go: {2, 0, 2}
      // becomes {0, 2}, then 2 goes, then 0. Without the unique step the second 2 would take out
      // the door that had moved into that place.
      std::vector<std::uint64_t> indices = r->second;
      std::ranges::sort(indices);
      indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
      for (auto i = indices.rbegin(); i != indices.rend(); ++i) {
        // Since the highest index comes first, one that is too large is caught before anything is
        // erased from the list. The cap only serves the error, which takes a 32-bit index.
        if (*i >= list.size()) {
          return std::unexpected(door_edit_error(
              core::edit::door_unknown_error(read->packs.id, static_cast<std::uint32_t>(std::min<std::uint64_t>(*i, UINT32_MAX)))));
        }
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(*i));
      }
    }
    // Additions go in after the removals and at the end, so the removal indices never count a door
    // added in the same call.
    if (auto a = additions.find(n); a != additions.end()) list.insert(list.end(), a->second.begin(), a->second.end());
    auto rebuilt = core::edit::text::restage_pack_doors(read->packs.retail, read->packs.project, list);
    if (!rebuilt) return std::unexpected(door_edit_error(std::move(rebuilt.error())));
    plan.files.push_back({read->packs.id, std::move(rebuilt->bytes)});
    plan.reply.packs.push_back(n);
  }
  return plan;
}

// Each pair is a chunk and the pack it should run on. The exe gets an entry only for a chunk that
// has no pack by other means, and `chunks` lists just those that were written. An exe without the
// area table gives an empty plan, which is no error.
CommandResult<AreaPackPlan> plan_area_packs(state::AppState& app, const core::fs::OpenDisc& disc,
                                            const std::vector<std::pair<std::uint32_t, std::uint32_t>>& pairs,
                                            const StoryFlags& flags) {
  auto exe_bytes = read_overlay_first(app, disc, "exe");
  if (!exe_bytes) return std::unexpected(std::move(exe_bytes.error()));
  auto exe = core::release::parse_boot_exe(disc.exe.lba, *exe_bytes);
  if (!exe) return std::unexpected(core::to_command_error(exe.error()));
  AreaPackPlan plan;
  if (!core::edit::boot::exe_has_area_pack_table(*exe)) return plan;
  auto ovr2 = read_overlay_first(app, disc, "ovr/2");
  if (!ovr2) return std::unexpected(std::move(ovr2.error()));
  const auto served = core::container::read_chunk_pack_table(exe->layout.get(), *ovr2);
  const auto reader = flag_reader(flags);
  // Entries are written into a copy, one after another, so each pair sees those before it. If both
  // ends of a link are the same unserved chunk, the second pair finds the first one's entry and is
  // skipped.
  core::release::BootExe copy = *exe;
  for (const auto& [chunk, pack] : pairs) {
    // Three cases need no entry: the chunk is already served under these flags, its number is 0 or
    // doesn't fit 16 bits, or the exe already names a pack for it. An existing entry is kept even
    // if it names another pack than the pair does.
    if (core::world::chunk_pack_for_flags(served, chunk, reader)) continue;
    if (chunk == 0 || chunk > 0xFFFF) continue;
    if (core::edit::boot::area_pack_of(copy, chunk)) continue;
    auto written =
        core::edit::boot::set_area_pack(copy, static_cast<std::uint16_t>(chunk), static_cast<std::uint16_t>(pack));
    if (!written) {
      // A full table doesn't stop the link: the doors are still made, and the chunk is just
      // missing from `chunks`. Any other failure ends the plan.
      if (written.error().code == "BOOT_AREA_FULL") continue;
      return std::unexpected(door_edit_error(std::move(written.error())));
    }
    copy.bytes = std::move(*written);
    plan.chunks.push_back(chunk);
  }
  // The exe joins the plan only if its bytes differ from those read, so a link that needs no entry
  // doesn't stage it.
  if (copy.bytes != *exe_bytes) plan.exe = project::FileBytes{"exe", std::move(copy.bytes)};
  return plan;
}

// Packs and exe go into one staging call, so the doors and the area entries they rely on arrive
// together. With no files there is nothing to stage, and the reply goes back with its `project`
// left as it was.
CommandResult<DoorEditReply> stage_door_plan(state::AppState& app, const state::EditLock& edit, DoorPlan changes,
                                             AreaPackPlan areas) {
  DoorEditReply reply = std::move(changes.reply);
  reply.areas_named = std::move(areas.chunks);
  std::vector<project::FileBytes> files = std::move(changes.files);
  if (areas.exe) files.push_back(std::move(*areas.exe));
  if (files.empty()) return reply;
  auto summary = project::stage_project_files(app, edit, std::move(files), "editor");
  if (!summary) return std::unexpected(std::move(summary.error()));
  reply.project = std::move(*summary);
  return reply;
}

// Checks both ends and builds the files of a link without staging them. A missing sound means no
// door is made at that end, while a sound of 0 still makes one. `check_first_box` says whether the
// box at `a` is tested as well as its arrival.
CommandResult<std::pair<DoorPlan, AreaPackPlan>> plan_door_link(state::AppState& app, const state::DiscHandle& disc,
                                                                 const DoorPlace& a, const DoorPlace& b,
                                                                 const StoryFlags& flags,
                                                                 std::optional<std::uint16_t> sound_a,
                                                                 std::optional<std::uint16_t> sound_b,
                                                                 bool check_first_box) {
  // door_link has tested the chunk numbers already, but stage_door_link comes here directly.
  for (const DoorPlace* p : {&a, &b}) {
    if (auto range = core::world::check_chunk_id(p->chunk); !range) return std::unexpected(range.error());
  }
  const auto reader = flag_reader(flags);
  // The packs as they are now, read once for the serving packs and both walk floors.
  const world::StateSource held = world::state_source(app, disc);
  const core::world::WorldSource source = held.source();
  const std::vector<core::world::IndexedPack> packs = core::world::index_packs(source);
  auto pack_a = world::pack_for_chunk(app, disc, a.chunk, reader, packs);
  if (!pack_a) return std::unexpected(core::to_command_error(pack_a.error()));
  auto pack_b = world::pack_for_chunk(app, disc, b.chunk, reader, packs);
  if (!pack_b) return std::unexpected(core::to_command_error(pack_b.error()));
  if (!*pack_a && !*pack_b) {
    // Both ends in one chunk name it once.
    return std::unexpected(CommandError{
        "DOOR_NO_PACK",
        a.chunk == b.chunk
            ? fmt::format("Chunk {} has no NPC pack yet. Link it to a chunk of the game first.", a.chunk)
            : fmt::format("Neither chunk {} nor chunk {} has an NPC pack yet. Link one of them to a chunk of the game "
                          "first.",
                          a.chunk, b.chunk)});
  }
  // An end without a pack takes the pack of the other end. If `a` has none and `b` runs on 7, both
  // become 7; if `a` runs on 3 and `b` has none, both become 3. The last fallback of 0 can't be
  // reached, because two ends without a pack were refused above.
  const std::uint32_t eff_a = pack_a->value_or(pack_b->value_or(0));
  const std::uint32_t eff_b = pack_b->value_or(eff_a);
  const WalkPoint arrive_a = door_arrival(a);
  const WalkPoint arrive_b = door_arrival(b);
  // When both ends are the same box, the box test of `b` would only repeat that of `a`, so it
  // follows `check_first_box`. Otherwise the box at `b` is tested whatever that flag says.
  const bool b_is_a = b.chunk == a.chunk && b.x == a.x && b.z == a.z;
  if (auto ok = check_door_place(source, packs, a, arrive_a, check_first_box); !ok) return std::unexpected(ok.error());
  if (auto ok = check_door_place(source, packs, b, arrive_b, check_first_box || !b_is_a); !ok) {
    return std::unexpected(ok.error());
  }

  DoorAdditions additions;
  // Each door is stored in the pack of the chunk it stands on and leads to the other end's
  // arrival. If both ends share a pack, both doors join one list, `a` first, and the pack is
  // rebuilt once.
  if (sound_a) additions[eff_a].push_back(new_door(a, b, arrive_b, eff_b, *sound_a));
  if (sound_b) additions[eff_b].push_back(new_door(b, a, arrive_a, eff_a, *sound_b));
  auto changes = plan_door_changes(app, *disc, additions, {});
  if (!changes) return std::unexpected(std::move(changes.error()));
  // An end that borrowed the other's pack has no pack of its own yet, so it gets its entry in the
  // exe here. An end that is already served is skipped inside.
  auto areas = plan_area_packs(app, *disc, {{a.chunk, eff_a}, {b.chunk, eff_b}}, flags);
  if (!areas) return std::unexpected(std::move(areas.error()));
  return std::pair{std::move(*changes), std::move(*areas)};
}

// The caller holds the edit lock and passes it in, unlike door_link, which takes the lock itself
// and also records the digests for taking the link back.
CommandResult<DoorEditReply> stage_door_link(state::AppState& app, const state::EditLock& edit,
                                             const state::DiscHandle& disc, const DoorPlace& a, const DoorPlace& b,
                                             const StoryFlags& flags, std::optional<std::uint16_t> sound_a,
                                             std::optional<std::uint16_t> sound_b, bool check_first_box) {
  // Every check and every new file first; the one staging last.
  auto plan = plan_door_link(app, disc, a, b, flags, sound_a, sound_b, check_first_box);
  if (!plan) return std::unexpected(std::move(plan.error()));
  return stage_door_plan(app, edit, std::move(plan->first), std::move(plan->second));
}

// Makes the changes as given: there are no walk checks and no area entries in the exe. Callers
// that add doors have to check their places first.
CommandResult<DoorEditReply> stage_door_changes(state::AppState& app, const state::EditLock& edit,
                                                const core::fs::OpenDisc& disc, const DoorAdditions& additions,
                                                const DoorRemovals& removals) {
  auto changes = plan_door_changes(app, disc, additions, removals);
  if (!changes) return std::unexpected(std::move(changes.error()));
  return stage_door_plan(app, edit, std::move(*changes));
}

// Takes out the added doors that stand on the chunk or lead to it, and the added spots on it, in
// one staging. Only staged packs are looked at, since a pack without staged bytes has no
// additions. A pack that can't be read is skipped, but one that can't be rebuilt ends the call
// with nothing staged.
CommandResult<DoorClear> clear_chunk_doors_and_spots(state::AppState& app, const state::EditLock& edit,
                                                     const core::fs::OpenDisc& disc, std::uint32_t chunk) {
  const std::vector<std::uint32_t> numbers = staged_pack_numbers(app);
  DoorClear out;
  DoorRemovals removals;
  for (std::uint32_t n : numbers) {
    auto read = read_pack_doors(app, disc, n);
    if (!read) continue;
    for (std::size_t i = 0; i < read->added.size(); ++i) {
      const DoorEdit& e = read->added[i];
      // The edit keeps its chunk as a signed 16-bit number, so the cast is needed for high ones:
      // 40000 is held as -25536 and comes back as 40000. A door that both stands here and leads
      // here is counted once.
      const bool stands_here = static_cast<std::uint16_t>(e.chunk) == chunk;
      const bool leads_here = e.record.kind == core::trigger::TriggerKind::Door && e.record.to == chunk;
      if (stands_here || leads_here) {
        removals[n].push_back(i);
        ++out.doors;
      }
    }
  }
  DoorPlan plan;
  if (!removals.empty()) {
    auto changes = plan_door_changes(app, disc, {}, removals);
    if (!changes) return std::unexpected(std::move(changes.error()));
    plan = std::move(*changes);
  }
  // The spots come out of each pack as the door removal above leaves it.
  for (std::uint32_t n : numbers) {
    auto packs = read_pack_pair(app, disc, n);
    if (!packs) continue;
    auto planned = std::ranges::find(plan.files, packs->id, &project::FileBytes::id);
    // read_pack_pair still returns the doors this call is about to remove, as nothing is staged
    // yet. Starting from the planned bytes keeps both changes; without this the spot removal would
    // bring the doors back.
    if (planned != plan.files.end()) packs->project = planned->bytes;
    auto layers = core::edit::text::diff_pack_edits(packs->retail, packs->project);
    if (!layers) continue;
    std::vector<core::npc::AddedActor> kept = layers->added_actors;
    const auto dropped = std::erase_if(kept, [chunk](const core::npc::AddedActor& a) { return a.spot && a.chunk == chunk; });
    // A pack with no spot on the chunk isn't rebuilt; if the door removal planned it, those bytes
    // stay as they are.
    if (dropped == 0) continue;
    auto rebuilt = core::edit::text::save_added_actors(packs->retail, packs->project, kept);
    if (!rebuilt) return std::unexpected(door_edit_error(std::move(rebuilt.error())));
    out.spots += static_cast<std::uint32_t>(dropped);
    // A pack already in the plan has its bytes replaced, so each file is staged only once.
    // `planned` is looked up again for every pack, because push_back may move the vector's
    // elements.
    if (planned != plan.files.end()) {
      planned->bytes = std::move(rebuilt->bytes);
    } else {
      plan.files.push_back({packs->id, std::move(rebuilt->bytes)});
    }
  }
  if (plan.files.empty()) return out;
  auto summary = project::stage_project_files(app, edit, std::move(plan.files), "editor");
  if (!summary) return std::unexpected(std::move(summary.error()));
  out.project = std::move(*summary);
  return out;
}

// Runs remove_inside_actors for the area over each staged pack and returns how many packs changed,
// not how many actors went. An empty result means the pack needs no new file. A pack that can't be
// read is skipped, while a failed removal ends the call before anything is staged.
CommandResult<std::uint32_t> drop_area_door_locks(state::AppState& app, const state::EditLock& edit,
                                                  const core::fs::OpenDisc& disc, std::uint32_t area) {
  std::vector<project::FileBytes> files;
  for (const std::uint32_t n : staged_pack_numbers(app)) {
    auto packs = read_pack_pair(app, disc, n);
    if (!packs) continue;
    auto without = core::edit::life::remove_inside_actors(packs->retail, packs->project,
                                                          static_cast<std::uint16_t>(area));
    if (!without) return std::unexpected(core::to_command_error(std::move(without.error())));
    if (*without) files.push_back({packs->id, std::move(**without)});
  }
  // Counted before the files are moved into the staging call, after which the vector's size can't
  // be relied on.
  const auto changed = static_cast<std::uint32_t>(files.size());
  if (files.empty()) return changed;
  auto summary = project::stage_project_files(app, edit, std::move(files), "editor");
  if (!summary) return std::unexpected(std::move(summary.error()));
  return changed;
}

namespace {

CommandResult<void> check_door_end_pack(state::AppState& app, const state::DiscHandle& disc,
                                        const core::edit::DoorEnd& end, const StoryFlags& flags) {
  // A chunk of the game that no pack serves runs on the pack of the chunk the
  // Knight came from, so a door kept in one pack would be missing whenever he
  // came from a chunk of another. A new area takes the pack of its link.
  if (end.chunk >= core::fs::kRetailChunkCount) return {};
  auto pack = world::pack_for_chunk(app, disc, end.chunk, flag_reader(flags));
  if (!pack) return std::unexpected(core::to_command_error(pack.error()));
  if (*pack) return {};
  auto sentence = world::packless_door_refusal(app, disc, end.chunk, flag_reader(flags));
  if (!sentence) return std::unexpected(core::to_command_error(sentence.error()));
  return std::unexpected(CommandError{"DOOR_NO_PACK", std::move(*sentence)});
}

}  // namespace

CommandResult<DoorLinked> door_link(state::AppState& app, const core::edit::DoorEnd& from,
                                    const core::edit::DoorEnd& to,
                                    const std::optional<std::vector<std::uint16_t>>& flags) {
  // Held until the function returns, so the plan, the digests on both sides and the staging all
  // belong to the same edit.
  const state::EditLock edit = app.lock_edits();
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  if (auto open = state::require_open_project(app); !open) return std::unexpected(std::move(open.error()));
  const StoryFlags set = story_flags(flags);
  for (const core::edit::DoorEnd* end : {&from, &to}) {
    if (auto range = core::world::check_chunk_id(end->chunk); !range) return std::unexpected(range.error());
    if (auto ok = check_door_end_pack(app, disc, *end, set); !ok) return std::unexpected(std::move(ok.error()));
  }
  // The two zeros are sounds, not "no door": both ends get a door, with 0x8000 as the flags unless
  // the place brings its own word. `true` has the box at `from` tested too.
  auto plan = plan_door_link(app, disc, DoorPlace::from(from), DoorPlace::from(to), set, 0, 0, true);
  if (!plan) return std::unexpected(std::move(plan.error()));
  // The files' bytes before the staging, and after it: the project serves
  // the disc's bytes in place of staged ones that equal them.
  DoorLinkStates undo;
  // Planning has staged nothing, so these digests still describe the project before the link. They
  // have to be taken before stage_door_plan, which also moves the plan's contents away.
  for (const std::uint32_t n : plan->first.reply.packs) {
    undo.packs.push_back({n, staged_pack_digest(app, npc_pack_id(n)), std::nullopt});
  }
  // The exe is recorded only when the plan writes it. Otherwise unlinking would have a step for a
  // file the link never touched.
  if (plan->second.exe) undo.exe = PackStates{staged_pack_digest(app, kDoorExeId), std::nullopt};
  auto reply = stage_door_plan(app, edit, std::move(plan->first), std::move(plan->second));
  if (!reply) return std::unexpected(std::move(reply.error()));
  for (LinkedPack& p : undo.packs) p.after = staged_pack_digest(app, npc_pack_id(p.pack));
  if (undo.exe) undo.exe->after = staged_pack_digest(app, kDoorExeId);
  return DoorLinked{std::move(*reply), std::move(undo)};
}

// Moves each file of a recorded link from one known state to the other. Taking the doors out goes
// from `after` to `before`; `relink` goes the opposite way. The doors themselves aren't searched
// for or edited, so a file that was changed since is refused instead of losing that change.
CommandResult<DoorEditReply> door_unlink(state::AppState& app, const DoorLinkStates& link, bool relink) {
  const state::EditLock edit = app.lock_edits();
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  if (auto open = state::require_open_project(app); !open) return std::unexpected(std::move(open.error()));
  const auto unknown = [] {
    return CommandError{"DOOR_LINK_UNKNOWN", "That door link names files or bytes this project doesn't hold, so it "
                                             "can't be taken back or made again."};
  };
  // Each file from where the step left it to what it takes.
  const auto file_step = [relink](std::string id, const PackStates& states) {
    return project::FileStep{std::move(id), relink ? states.before : states.after,
                             relink ? states.after : states.before};
  };
  std::vector<project::FileStep> steps;
  DoorEditReply reply;
  for (const LinkedPack& p : link.packs) {
    // Two steps for one file could ask for two different results, so a pack named twice is
    // refused. A link that names no file at all is refused further down.
    if (std::ranges::find(reply.packs, p.pack) != reply.packs.end()) return std::unexpected(unknown());
    reply.packs.push_back(p.pack);
    steps.push_back(file_step(npc_pack_id(p.pack), {p.before, p.after}));
  }
  if (link.exe) steps.push_back(file_step(std::string(kDoorExeId), *link.exe));
  if (steps.empty()) return std::unexpected(unknown());
  const project::StepWords words{
      .changed =
          [relink](const std::string& id) {
            return CommandError{
                "DOOR_LINK_CHANGED",
                fmt::format("{} has changed since the doors were {}, so they can't be {} without losing that change.",
                            id, relink ? "taken out" : "linked", relink ? "linked again" : "taken out")};
          },
      .unknown = [&unknown](const std::string&, const std::string&) { return unknown(); },
      .read_as = "a file of that link",
  };
  // The bytes read back as what they stand for before they are staged.
  const core::fs::OpenDisc& open_disc = *disc;
  // Works by kind of file: the exe must parse as a boot exe, and every other id must diff as a
  // pack against its retail bytes. The diff's result is dropped, as only its success counts.
  const auto reads_back = [&open_disc](const std::string& id, core::ByteSpan retail,
                                       core::ByteSpan bytes) -> CommandResult<void> {
    if (id == kDoorExeId) {
      auto exe = core::release::parse_boot_exe(open_disc.exe.lba, core::Bytes(bytes.begin(), bytes.end()));
      if (!exe) return std::unexpected(core::to_command_error(exe.error()));
      return {};
    }
    auto doors = core::edit::door::diff_door_edits(retail, bytes);
    if (!doors) return std::unexpected(door_edit_error(std::move(doors.error())));
    return {};
  };
  auto files = project::step_files(app, edit, *disc, steps, words, reads_back);
  if (!files) return std::unexpected(std::move(files.error()));
  auto summary = project::stage_project_files(app, edit, std::move(*files), "editor");
  if (!summary) return std::unexpected(std::move(summary.error()));
  reply.project = std::move(*summary);
  return reply;
}

// Points retail doors of one pack at new places. `at` is looked up in the retail tables, so it
// names the same door however often that door was retargeted before. All writes are checked before
// any is applied, so one bad write stops the whole call.
CommandResult<DoorRetargetReply> door_retarget(state::AppState& app, std::uint16_t pack,
                                               const std::vector<core::edit::DoorRetarget>& writes,
                                               const std::optional<std::vector<std::uint16_t>>& flags) {
  const state::EditLock edit = app.lock_edits();
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  if (auto open = state::require_open_project(app); !open) return std::unexpected(std::move(open.error()));
  auto packs = read_pack_pair(app, *disc, pack);
  if (!packs) return std::unexpected(std::move(packs.error()));
  const auto header = core::npc::parse_npc_pack_header(packs->retail);
  if (!header) return std::unexpected(CommandError{"NPC_BAD_HEADER", packs->id + " has no header."});
  const auto tables = core::trigger::pack_trigger_tables(*header, packs->retail);
  const StoryFlags set = story_flags(flags);
  std::vector<core::edit::text::DoorRetargetWrite> entries;
  entries.reserve(writes.size());
  // The world as it is now and its packs, read once when first needed.
  std::optional<world::StateSource> held;
  std::vector<core::world::IndexedPack> indexed;
  auto world_packs = [&]() -> std::span<const core::world::IndexedPack> {
    if (!held) {
      held.emplace(world::state_source(app, disc));
      indexed = core::world::index_packs(held->source());
    }
    return indexed;
  };
  for (const core::edit::DoorRetarget& w : writes) {
    // A write without a destination is passed on as such. It skips every check in this loop,
    // including the lookup of `at`.
    if (!w.dest) {
      entries.push_back({w.at, std::nullopt});
      continue;
    }
    const core::edit::DoorTarget& d = *w.dest;
    if (auto range = core::world::check_chunk_id(d.to); !range) return std::unexpected(range.error());
    const auto found = retail_record_at(tables, w.at);
    if (!found || found->record.kind != core::trigger::TriggerKind::Door) {
      return std::unexpected(
          CommandError{"DOOR_NOT_A_DOOR", fmt::format("{} has no retail door at D+0x{:04X}.", packs->id, w.at)});
    }
    const auto& r = found->record;
    // The floor is tested only if the target differs from the retail one. A write that goes back
    // to the retail arrival, or changes just the facing, passes without loading a map.
    if (d.to != r.to || d.tx != r.tx || d.tz != r.tz) {
      if (!door_point_inside(d.tx) || !door_point_inside(d.tz)) {
        return std::unexpected(CommandError{"DOOR_ARRIVAL_OUTSIDE",
                                            fmt::format("({}, {}) is outside chunk {}.", d.tx, d.tz, d.to)});
      }
      // Has to come before the next line, because this call is what fills `held`. Later writes get
      // the same packs without reading them again.
      const auto now = world_packs();
      auto map = core::world::load_chunk_floor_window(held->source(), d.to, {}, now);
      if (!map) return std::unexpected(core::to_command_error(map.error()));
      const auto probed = core::world::probe_walk_cell(*map, d.tx, d.tz);
      if (!std::holds_alternative<core::world::probe::Floor>(probed)) {
        return std::unexpected(CommandError{
            "DOOR_ARRIVAL_BLOCKED", fmt::format("Arriving at chunk {}: {} Pick another spot.", d.to,
                                                core::world::explain_box_reach(probed, d.tx, d.tz))});
      }
      // The point is on floor here, but walls on both sides may still leave too little room, so a
      // point that can't be snapped to a standable one is refused as well.
      if (!core::world::snap_to_standable_point(*map, d.tx, d.tz)) {
        return std::unexpected(CommandError{
            "DOOR_ARRIVAL_BLOCKED",
            fmt::format("Arriving at chunk {} lands at ({}, {}), with walls within 32 units on both sides: the Knight "
                        "would have no room to move. Pick another spot.",
                        d.to, d.tx, d.tz)});
      }
    }
    std::uint32_t dest_pack = r.pack;
    // A door that leads into the chunk it stands on keeps the pack number of its retail record.
    // For any other destination the pack is looked up under the given flags.
    if (d.to != found->chunk) {
      // The packs an arrival check read serve here too; else they are read only if ovr/2 doesn't decide.
      std::optional<std::span<const core::world::IndexedPack>> known;
      if (held) known = world_packs();
      auto served = world::pack_for_chunk(app, disc, d.to, flag_reader(set), known);
      if (!served) return std::unexpected(core::to_command_error(served.error()));
      // A destination no pack serves gets the pack being edited: retargeting a door of pack 5 to
      // such a chunk writes 5.
      dest_pack = served->value_or(pack);
    }
    entries.push_back({w.at, core::edit::DoorDest{static_cast<std::uint16_t>(d.to), d.tx, d.tz, d.facing,
                                                  static_cast<std::uint8_t>(dest_pack)}});
  }
  auto bytes = core::edit::text::apply_door_retargets(packs->retail, packs->project, entries);
  if (!bytes) return std::unexpected(door_edit_error(std::move(bytes.error())));
  // The reply comes from the new bytes, before they are staged.
  auto retargeted = core::edit::text::diff_door_retargets(packs->retail, *bytes);
  if (!retargeted) return std::unexpected(door_edit_error(std::move(retargeted.error())));
  auto summary = stage_pack(app, edit, *packs, std::move(*bytes));
  if (!summary) return std::unexpected(std::move(summary.error()));
  return DoorRetargetReply{std::move(*summary), std::move(*retargeted)};
}

// `index` counts the pack's added doors as read_pack_doors lists them, so retail doors can't be
// named here. With `partner` set, the added door leading back is removed in the same staging.
// Finding no partner is no error: the named door goes alone.
CommandResult<DoorEditReply> door_remove(state::AppState& app, std::uint32_t pack, std::uint32_t index,
                                         bool partner) {
  const state::EditLock edit = app.lock_edits();
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  if (auto open = state::require_open_project(app); !open) return std::unexpected(std::move(open.error()));
  auto read = read_pack_doors(app, *disc, pack);
  if (!read) return std::unexpected(std::move(read.error()));
  if (index >= read->added.size()) {
    return std::unexpected(door_edit_error(core::edit::door_unknown_error(read->packs.id, index)));
  }
  DoorRemovals removals{{pack, {index}}};
  const DoorEdit& named = read->added[index];
  if (partner && named.record.kind == core::trigger::TriggerKind::Door) {
    // Measured on each axis by itself, so the reach is a square around the box. A way back that
    // arrives at (1068, 568) matches a door at (1000, 500), being 68 off on both axes; one at
    // (1129, 500) is 129 off and doesn't.
    const auto near = [](std::int32_t a, std::int32_t b) { return std::abs(a - b) <= kPartnerReach; };
    bool found = false;
    for (std::uint32_t n : staged_pack_numbers(app)) {
      if (found) break;
      auto other = read_pack_doors(app, *disc, n);
      if (!other) continue;
      for (std::size_t i = 0; i < other->added.size(); ++i) {
        // A door that leads into its own chunk and arrives near its own box would otherwise be
        // found as its own partner.
        if (n == pack && i == index) continue;
        const DoorEdit& e = other->added[i];
        if (e.record.kind != core::trigger::TriggerKind::Door) continue;
        // A partner stands on the chunk the named door leads to, leads back to the named door's
        // chunk and arrives near its box. The first match in ascending pack and index order is
        // taken, and the search ends there, so at most two doors go.
        if (static_cast<std::uint16_t>(e.chunk) != named.record.to) continue;
        if (e.record.to != static_cast<std::uint16_t>(named.chunk)) continue;
        if (!near(e.record.tx, named.record.x) || !near(e.record.tz, named.record.z)) continue;
        // If the partner is in the same pack, this adds a second index to the one already there;
        // plan_door_changes sorts them, so the order doesn't matter.
        removals[n].push_back(i);
        found = true;
        break;
      }
    }
  }
  return stage_door_changes(app, edit, *disc, {}, removals);
}

namespace {

// These four functions only drop the call context and pass the decoded arguments on; locking and
// checks are left to the functions they call.
CommandResult<DoorLinked> edits_door_link(dispatch::CallContext&, state::AppState& app, core::edit::DoorEnd from,
                                          core::edit::DoorEnd to, std::optional<std::vector<std::uint16_t>> flags) {
  return door_link(app, from, to, flags);
}
CommandResult<DoorEditReply> edits_door_unlink(dispatch::CallContext&, state::AppState& app, DoorLinkStates link,
                                               bool relink) {
  return door_unlink(app, link, relink);
}
CommandResult<DoorRetargetReply> edits_door_retarget(dispatch::CallContext&, state::AppState& app, std::uint16_t pack,
                                                     std::vector<core::edit::DoorRetarget> writes,
                                                     std::optional<std::vector<std::uint16_t>> flags) {
  return door_retarget(app, pack, writes, flags);
}
CommandResult<DoorEditReply> edits_door_remove(dispatch::CallContext&, state::AppState& app, std::uint32_t pack,
                                               std::uint32_t index, bool partner) {
  return door_remove(app, pack, index, partner);
}

}  // namespace

// The arguments are bound by position, in the order of each function's parameters after the call
// context, so a changed signature needs the same change here. The quoted names are what a caller
// has to use for the commands and their arguments.
void register_door_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  constexpr auto app = dispatch::state<state::AppState>("state");
  const auto flags = arg<std::optional<std::vector<std::uint16_t>>>("flags");
  table.add_inline("edits_door_retarget", &edits_door_retarget, app, arg<std::uint16_t>("pack"),
                   arg<std::vector<core::edit::DoorRetarget>>("writes"), flags);
  table.add_inline("edits_door_remove", &edits_door_remove, app, arg<std::uint32_t>("pack"),
                   arg<std::uint32_t>("index"), arg<bool>("partner"));
  table.add_inline("edits_door_link", &edits_door_link, app, arg<core::edit::DoorEnd>("from"),
                   arg<core::edit::DoorEnd>("to"), flags);
  table.add_inline("edits_door_unlink", &edits_door_unlink, app, arg<DoorLinkStates>("link"), arg<bool>("relink"));
}

}  // namespace tw::editor::commands
