#pragma once
// Moves inside one NPC pack `npc/N` from the World editor: actors' standing
// places (edits_place_stage), one actor's whole placement ladder
// (edits_ladder_stage) and trigger boxes, with places in the same staging
// (edits_trigger_stage). Each body holds the project's edit lock from its
// first read to one staging; the new pack and the reply's lists (what now
// differs from the reference pack) are made from the new bytes first, so
// nothing can fail once the pack is staged. A refusal stages nothing.

#include <cstdint>
#include <optional>
#include <vector>

#include "editor/dispatch/command_table.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/edit/area/area_requests.hpp"
#include "tw-core/edit/area/edit_replies.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/house/reports.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/project/documents.hpp"

namespace tw::editor::commands {

struct PlacesStaged {
  std::optional<core::project::ProjectSummary> project;
  std::vector<core::edit::MovedActor> moved;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<PlacesStaged>("PlacesStaged", field("project", &PlacesStaged::project),
                                field("moved", &PlacesStaged::moved));
  }
  friend bool operator==(const PlacesStaged&, const PlacesStaged&) = default;
};

struct LadderStaged {
  std::optional<core::project::ProjectSummary> project;
  std::vector<core::edit::MovedActor> moved;
  std::vector<std::uint32_t> ladders;  // slots whose ladder the project changed

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<LadderStaged>("LadderStaged", field("project", &LadderStaged::project),
                                field("moved", &LadderStaged::moved), field("ladders", &LadderStaged::ladders));
  }
  friend bool operator==(const LadderStaged&, const LadderStaged&) = default;
};

struct TriggersStaged {
  std::optional<core::project::ProjectSummary> project;
  std::vector<core::edit::MovedActor> moved;
  std::vector<core::house::TriggerMove> triggers;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<TriggersStaged>("TriggersStaged", field("project", &TriggersStaged::project),
                                  field("moved", &TriggersStaged::moved),
                                  field("triggers", &TriggersStaged::triggers));
  }
  friend bool operator==(const TriggersStaged&, const TriggersStaged&) = default;
};

// NO_DISC, NO_PROJECT, the readers' errors, then the placement edit's
// (PLACE_LAYOUT_CHANGED, PLACE_NOT_A_BRANCH, PLACE_RESERVED_X, PLACE_DIR,
// NPC_BAD_HEADER) and the project store's.
core::CommandResult<PlacesStaged> stage_places(state::AppState& app, std::uint16_t pack,
                                               const std::vector<core::edit::PlaceWrite>& writes);
// No rungs put the slot's reference ladder back. The ladder edit's errors
// (LADDER_*, ACTOR_UNKNOWN, NPC_BAD_HEADER, ...) besides.
core::CommandResult<LadderStaged> stage_ladder(state::AppState& app, std::uint16_t pack, std::uint32_t slot,
                                               const std::optional<std::vector<core::edit::RungEdit>>& rungs);
// Places (none or empty: no place moves) first, then the trigger writes
// (TRIGGER_LAYOUT_CHANGED, TRIGGER_NOT_A_RECORD, TRIGGER_HALF_WRITE,
// TRIGGER_RESERVED_X, TRIGGER_NO_TABLE, NPC_BAD_HEADER), one staging.
core::CommandResult<TriggersStaged> stage_triggers(state::AppState& app, std::uint16_t pack,
                                                   const std::vector<core::edit::TriggerWrite>& writes,
                                                   const std::optional<std::vector<core::edit::PlaceWrite>>& places);

// The trigger records the project moved in npc/{pack}: empty, without
// reading the disc, when the project never staged the pack; else the read
// errors and those of the trigger reading.
core::CommandResult<std::vector<core::house::TriggerMove>> pack_trigger_rewrites(state::AppState& app,
                                                                                 const core::fs::OpenDisc& disc,
                                                                                 std::uint16_t pack);

void register_pack_record_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
