#pragma once
// The road every pack edit of the commands takes: both copies of `npc/N` (the
// reference copy through the mounted base, the project's staged copy first),
// their edit layers, the rebuild, and the one staging of the new bytes. The
// caller holds the edit lock from the first read to the staging.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "editor/state/app_state.hpp"
#include "tw-core/edit/text/pack_edits.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/project/project.hpp"

namespace tw::editor::commands {

struct PackPair {
  std::string id;      // "npc/N"
  core::Bytes retail;  // the reference copy, without the project's edits
  core::Bytes project; // the project's copy
};

std::string npc_pack_id(std::uint32_t index);

// Both copies of the pack. Read errors pass through.
core::CommandResult<PackPair> read_pack_pair(state::AppState& app, const core::fs::OpenDisc& disc,
                                             std::uint32_t index);
// Both copies and their layers, with a disc and a project open: NO_DISC,
// NO_PROJECT, read errors, the layer derivation's error.
core::CommandResult<std::pair<PackPair, core::edit::text::PackEdits>> read_pack_layers(state::AppState& app,
                                                                                     std::uint32_t index);
core::CommandResult<core::edit::text::PackRebuild> rebuild_pack(const PackPair& packs,
                                                              const core::edit::text::PackEdits& layers);
// The SHA-256 (lower-case hex) of the bytes the project stages for `id`;
// none while the disc's are served. Read under the caller's edit lock.
std::optional<std::string> staged_pack_digest(state::AppState& app, std::string_view id);
// The project's bytes of a pack before and after one edit, named by their
// SHA-256 (none: the disc's bytes were served): what edits_pack_step takes
// to put the edit back, or to make it again. `staged_pack_digest` before
// and after the staging gives them.
struct PackStates {
  std::optional<std::string> before;
  std::optional<std::string> after;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<PackStates>("PackStates", field("before", &PackStates::before),
                              field("after", &PackStates::after));
  }
  friend bool operator==(const PackStates&, const PackStates&) = default;
};
// Stages the bytes as the pack in one write; the project's summary.
core::CommandResult<std::optional<core::project::ProjectSummary>> stage_pack(state::AppState& app,
                                                                           const state::EditLock& edit,
                                                                           const PackPair& packs, core::Bytes bytes);

}  // namespace tw::editor::commands
