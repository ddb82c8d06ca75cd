#pragma once
// Doors between areas: a checked pair of doors linking two places
// (edits_door_link), such a link taken back or made again while nothing else
// changed the files it wrote (edits_door_unlink), retail doors sent elsewhere
// or back (edits_door_retarget), added doors taken out again with the door
// back (edits_door_remove), and the clearing of a chunk's added doors and
// examine spots that the house builder asks for.
//
// Every edit works in three steps under the project's edit lock, which the
// caller holds from its first read: the checks and reads; every new pack, the
// executable's area pack table and the reply; one staging of all of them.
// Nothing fails after the staging, so an edit lands whole or not at all.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "editor/commands/scripts/pack_road.hpp"
#include "editor/dispatch/command_table.hpp"
#include "editor/project/project_store.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/edit/area/area_requests.hpp"
#include "tw-core/edit/area/edit_replies.hpp"
#include "tw-core/edit/door/door_records.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/world/walk_map.hpp"

namespace tw::editor::commands {

using core::edit::DoorEditReply;
using core::edit::DoorRetargetReply;

// The story flags an edit counts as set (the `flags` argument; none is empty).
using StoryFlags = std::set<std::uint16_t>;
StoryFlags story_flags(const std::optional<std::vector<std::uint16_t>>& flags);

// One end of a door link: the chunk, the door box, the facing the Knight
// takes when he arrives here, and where he arrives (computed when not given).
struct DoorPlace {
  std::uint32_t chunk = 0;
  std::int16_t x = 0;
  std::int16_t z = 0;
  std::int16_t facing = 0;  // eighths of a turn; 0 points to +z, 2 to +x
  std::optional<core::world::WalkPoint> arrival;
  // The flag word of the door standing here in place of its sound's
  // (0x8000 | sound): a house's doors carry their music in it.
  std::optional<std::uint16_t> word;

  static DoorPlace from(const core::edit::DoorEnd& end) {
    return {end.chunk, end.x, end.z, end.facing, std::nullopt, std::nullopt};
  }
};

// 96 units from the box along the facing, rounded half away from zero.
core::world::WalkPoint door_arrival(const DoorPlace& place);

// Added doors per pack, in the order they join its list.
using DoorAdditions = std::map<std::uint32_t, std::vector<core::edit::door::DoorEdit>>;
// Indices into each pack's added doors.
using DoorRemovals = std::map<std::uint32_t, std::vector<std::uint64_t>>;

// What an edit of doors will write: the files and the reply without its
// project summary, which the one staging fills in.
struct DoorPlan {
  std::vector<project::FileBytes> files;
  DoorEditReply reply;
};

// The new bytes of every pack the changes touch, ascending: each pack's added
// doors read back, the removals taken out (largest index first; DOOR_UNKNOWN
// for an index past them), the additions after the rest, the pack rebuilt.
// Errors of a pack keep their code. Reads only.
core::CommandResult<DoorPlan> plan_door_changes(state::AppState& app, const core::fs::OpenDisc& disc,
                                                const DoorAdditions& additions, const DoorRemovals& removals);

// The executable with an area pack table entry for each (chunk, pack) that no
// ovr/2 pair serves under `flags` and the table does not name yet; a full
// table skips the pair. The chunks entered, in order, and the new executable
// when it changed. Reads only.
struct AreaPackPlan {
  std::vector<std::uint32_t> chunks;
  std::optional<project::FileBytes> exe;
};
core::CommandResult<AreaPackPlan> plan_area_packs(state::AppState& app, const core::fs::OpenDisc& disc,
                                                  const std::vector<std::pair<std::uint32_t, std::uint32_t>>& pairs,
                                                  const StoryFlags& flags);

// Stages `changes` (and the executable of `areas`, when it changed) in one
// write; the reply with the summary.
core::CommandResult<DoorEditReply> stage_door_plan(state::AppState& app, const state::EditLock& edit, DoorPlan changes,
                                                   AreaPackPlan areas = {});

// A door in each place whose sound is given (flag word 0x8000 | sound), each
// leading to the other place, after checking that the Knight can arrive at
// both places, reach their boxes and walk back from each arrival to its box
// (the box checks of `a` are skipped when `check_first_box` is off). Chunks
// no pack serves are entered in the area pack table. CHUNK_RANGE,
// DOOR_NO_PACK, DOOR_ARRIVAL_OUTSIDE, DOOR_BOX_UNREACHABLE,
// DOOR_ARRIVAL_BLOCKED, DOOR_BOX_CUT_OFF, and the reads', packs' and
// table's errors; a refusal stages nothing.
core::CommandResult<DoorEditReply> stage_door_link(state::AppState& app, const state::EditLock& edit,
                                                   const state::DiscHandle& disc, const DoorPlace& a,
                                                   const DoorPlace& b, const StoryFlags& flags,
                                                   std::optional<std::uint16_t> sound_a,
                                                   std::optional<std::uint16_t> sound_b, bool check_first_box);

// Everything of stage_door_link before its staging: the checks, every new
// pack and the executable. Reads only.
core::CommandResult<std::pair<DoorPlan, AreaPackPlan>> plan_door_link(
    state::AppState& app, const state::DiscHandle& disc, const DoorPlace& a, const DoorPlace& b,
    const StoryFlags& flags, std::optional<std::uint16_t> sound_a, std::optional<std::uint16_t> sound_b,
    bool check_first_box);

// Removals only (or additions only), staged in one write.
core::CommandResult<DoorEditReply> stage_door_changes(state::AppState& app, const state::EditLock& edit,
                                                      const core::fs::OpenDisc& disc, const DoorAdditions& additions,
                                                      const DoorRemovals& removals);

// Every added door of a staged pack that stands in `chunk` or (a door) leads
// into it, and every examine spot the project added on it, taken out in one
// write. Packs that can't be read or listed are passed over.
struct DoorClear {
  std::uint32_t doors = 0;
  std::uint32_t spots = 0;
  std::optional<core::project::ProjectSummary> project;
};
core::CommandResult<DoorClear> clear_chunk_doors_and_spots(state::AppState& app, const state::EditLock& edit,
                                                           const core::fs::OpenDisc& disc, std::uint32_t chunk);

// The locked doors, residents and smoke the project added to its staged
// packs for the house whose ground floor is `area` (noted with it) taken
// out, in one write; the number of packs changed. A pack that can't be read
// both ways is passed over; NPC_BAD_HEADER and the rebuild's errors.
core::CommandResult<std::uint32_t> drop_area_door_locks(state::AppState& app, const state::EditLock& edit,
                                                        const core::fs::OpenDisc& disc, std::uint32_t area);

// The project's bytes of one pack before and after a door link, by SHA-256
// (none: the disc's bytes were served).
struct LinkedPack {
  std::uint32_t pack = 0;
  std::optional<std::string> before;
  std::optional<std::string> after;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<LinkedPack>("LinkedPack", field("pack", &LinkedPack::pack), field("before", &LinkedPack::before),
                              field("after", &LinkedPack::after));
  }
  friend bool operator==(const LinkedPack&, const LinkedPack&) = default;
};
// Every file a door link staged, before and after it: its packs, and the
// executable when the link entered chunks in the area pack table. What
// edits_door_unlink takes to take the link back, or to make it again.
struct DoorLinkStates {
  std::vector<LinkedPack> packs;
  std::optional<PackStates> exe;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<DoorLinkStates>("DoorLinkStates", field("packs", &DoorLinkStates::packs),
                                  field("exe", &DoorLinkStates::exe));
  }
  friend bool operator==(const DoorLinkStates&, const DoorLinkStates&) = default;
};
// A link's reply: the edit's reply, and the states that take it back.
struct DoorLinked {
  DoorEditReply link;
  DoorLinkStates undo;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<DoorLinked>("DoorLinked", field("link", &DoorLinked::link, tw::core::json::flatten),
                              field("undo", &DoorLinked::undo));
  }
};

// The command bodies; each takes the edit lock itself. NO_DISC, then
// NO_PROJECT, then the edit's own refusals.
core::CommandResult<DoorLinked> door_link(state::AppState& app, const core::edit::DoorEnd& from,
                                          const core::edit::DoorEnd& to,
                                          const std::optional<std::vector<std::uint16_t>>& flags);
// Takes a door link back (`relink` off: every file it staged goes from the
// bytes the link left to those before it) or makes it again (`relink` on:
// the other way), in one write. DOOR_LINK_CHANGED when a file isn't as the
// link (or its undo) left it, naming the file: something changed it since,
// and nothing is staged; DOOR_LINK_UNKNOWN for states that name no pack or
// bytes the project can't hold (a pack twice, a digest that isn't one); the
// store's errors, and the reading back of each file's bytes as a pack with
// its doors (or as the executable).
core::CommandResult<DoorEditReply> door_unlink(state::AppState& app, const DoorLinkStates& link, bool relink);
// NPC_BAD_HEADER, CHUNK_RANGE, DOOR_NOT_A_DOOR, DOOR_ARRIVAL_OUTSIDE,
// DOOR_ARRIVAL_BLOCKED, and the pack writer's refusals.
core::CommandResult<DoorRetargetReply> door_retarget(state::AppState& app, std::uint16_t pack,
                                                     const std::vector<core::edit::DoorRetarget>& writes,
                                                     const std::optional<std::vector<std::uint16_t>>& flags);
// DOOR_UNKNOWN, the listing's errors; with `partner` the first added door of
// a staged pack that leads back (standing in the door's destination, leading
// to its chunk, arriving within 128 units of its box) goes too.
core::CommandResult<DoorEditReply> door_remove(state::AppState& app, std::uint32_t pack, std::uint32_t index,
                                               bool partner);

void register_door_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
