#pragma once
// The chunk-variant commands: a chunk's variants as the project's executable
// has them (variants_get), a new variant copied from its base chunk
// (variant_new), a variant's flag changed (variant_flag) and a variant taken
// out with its copy (variant_remove). Each change stages the new executable
// and the variant's chunk file in one write under the edit lock.

#include <cstdint>
#include <optional>

#include "editor/dispatch/command_table.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/edit/area/edit_replies.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/project/documents.hpp"

namespace tw::editor::commands::edits {

struct VariantReply {
  std::optional<core::project::ProjectSummary> project;  // null in a sandbox view
  std::optional<std::uint32_t> variant;                  // null after a removal
  core::edit::VariantsInfo info;                         // the base chunk's variants after the change

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = VariantReply;
    return record<R>("VariantReply", field("project", &R::project), field("variant", &R::variant),
                     field("info", &R::info));
  }
  friend bool operator==(const VariantReply&, const VariantReply&) = default;
};

// NO_DISC and the executable's read error; no project needed.
core::CommandResult<core::edit::VariantsInfo> variants_get_body(state::AppState& app, std::uint32_t chunk);
// NO_DISC, NO_PROJECT, VARIANT_NEEDS_BRIMVALE, VARIANT_NEW_AREA, CHUNK_RANGE,
// the flag's errors, AREA_FULL, the table's errors, read and staging errors.
core::CommandResult<VariantReply> variant_new_body(state::AppState& app, std::uint32_t chunk, std::uint16_t flag);
// NO_DISC, NO_PROJECT, VARIANT_UNKNOWN, the flag's errors, staging errors.
core::CommandResult<VariantReply> variant_flag_body(state::AppState& app, std::uint32_t variant, std::uint16_t flag);
// NO_DISC, NO_PROJECT, VARIANT_UNKNOWN, staging errors. The variant's chunk
// file goes back to the disc's in the same write as the executable.
core::CommandResult<VariantReply> variant_remove_body(state::AppState& app, std::uint32_t variant);

void register_variant_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands::edits
