#pragma once
// The blank slate: the game's own story taken out of a scope (the whole
// game, one NPC pack, or every pack's records on one chunk) and put back,
// and what is out over the whole game. With the story out, a start scene of
// the project's own in npc/7 (chunk 326) takes the place of the opening.
//
// Apply and restore hold the project's edit lock from their first read: every
// pack's new bytes, the report and the start scene's slot are made first,
// then the packs are staged in one manifest write. A catalogue whose base
// changes is written just before and put back when the staging fails; the
// "Before blank slate" snapshot of a whole-game apply stays.

#include <cstdint>
#include <optional>
#include <vector>

#include "editor/dispatch/command_table.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/edit/area/blank_requests.hpp"
#include "tw-core/edit/area/edit_replies.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/project/documents.hpp"

namespace tw::editor::commands {

struct BlankReply {
  std::optional<core::project::ProjectSummary> project;
  core::edit::BlankReport report;       // over the scope's packs, as they are now
  std::vector<std::uint32_t> packs;     // the packs this call staged
  std::optional<std::uint32_t> starter; // the start scene's slot in npc/7

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<BlankReply>("BlankReply", field("project", &BlankReply::project),
                              field("report", &BlankReply::report), field("packs", &BlankReply::packs),
                              field("starter", &BlankReply::starter));
  }
  friend bool operator==(const BlankReply&, const BlankReply&) = default;
};

struct BlankStatus {
  core::edit::BlankReport report;
  std::vector<std::uint32_t> packs;  // the packs with anything taken out
  std::optional<std::uint32_t> starter;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<BlankStatus>("BlankStatus", field("report", &BlankStatus::report),
                               field("packs", &BlankStatus::packs), field("starter", &BlankStatus::starter));
  }
  friend bool operator==(const BlankStatus&, const BlankStatus&) = default;
};

// NO_DISC, NO_PROJECT, the snapshot's and catalogue's errors, TABLE_UNKNOWN_ENTRY
// "no npc/{N}", a pack's failure as "npc/{N}: {message}", the readers', the
// start scene's and the project store's. A failure stages nothing and leaves
// catalogue.json as it was.
core::CommandResult<BlankReply> blank_apply(state::AppState& app, const core::edit::Scope& scope,
                                            const core::edit::Options& options, bool starter,
                                            std::optional<bool> empty_catalogue);
core::CommandResult<BlankReply> blank_restore(state::AppState& app, const core::edit::Scope& scope);
// Needs a disc only: NO_DISC, the readers' and the readings' errors.
core::CommandResult<BlankStatus> blank_status(state::AppState& app);

void register_blank_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
