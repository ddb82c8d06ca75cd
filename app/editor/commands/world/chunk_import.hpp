#pragma once
// Bringing a chunk edited in a 3D tool back (edits_chunk_import): map.obj
// and the meta.json beside it replace the chunk's geometry over the retail
// chunk, the walk cells whose surfaces changed are baked again, and the
// chunk is staged in one write under the edit lock.

#include <cstdint>
#include <optional>
#include <string>

#include "editor/dispatch/command_table.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/edit/area/obj_import.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/project/documents.hpp"

namespace tw::editor::commands::edits {

struct ChunkImportReply {
  std::optional<core::project::ProjectSummary> project;  // null in a sandbox view
  core::edit::ObjImportReport report;
  std::uint32_t rebaked = 0;   // walk cells baked again (0 without re-baking)
  bool scene_folded = false;   // the chunk's kit scene was folded into its geometry

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = ChunkImportReply;
    return record<R>("ChunkImportReply", field("project", &R::project), field("report", &R::report),
                     field("rebaked", &R::rebaked), field("sceneFolded", &R::scene_folded));
  }
  friend bool operator==(const ChunkImportReply&, const ChunkImportReply&) = default;
};

// Largest map.obj or meta.json read.
inline constexpr std::uint64_t kExchangeFileCap = 256ull << 20;

// `path` is map.obj or the folder holding it. NO_DISC, NO_PROJECT,
// CHUNK_RANGE, IO "could not read {path}: ..." for map.obj and for a
// meta.json that exists but can't be read (only a missing one is absent),
// the readers' errors, CHUNK_SIZE, the import's and the encoder's errors, the
// project store's; a refusal stages nothing and keeps the kit scene.
core::CommandResult<ChunkImportReply> chunk_import_body(state::AppState& app, std::uint32_t chunk,
                                                        const std::string& path, bool rebake);

void register_chunk_import_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands::edits
