#pragma once
// The animation commands: a battle model's sequences read and rewritten one
// slot at a time, and poses imported from OBJ frames or one glTF's shape keys.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor/dispatch/call_context.hpp"
#include "editor/dispatch/command_table.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/model/anim/pose_import.hpp"
#include "tw-core/model/anim/sequences.hpp"
#include "tw-core/project/documents.hpp"

namespace tw::editor::commands {

struct AnimSequencesReply {
  std::optional<core::model::SequenceTable> table;
  std::uint32_t poses = 0;
  std::optional<std::string> readOnly;  // why the sequences can't be edited
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = AnimSequencesReply;
    return record<R>("AnimSequencesReply", field("table", &R::table), field("poses", &R::poses),
                     field("readOnly", &R::readOnly));
  }
};

struct AnimSetSequenceReply {
  std::optional<core::project::ProjectSummary> project;  // null: nothing staged
  core::model::SequenceWrite written;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = AnimSetSequenceReply;
    return record<R>("AnimSetSequenceReply", field("project", &R::project), field("written", &R::written));
  }
};

struct AnimImportPosesReply {
  std::optional<core::project::ProjectSummary> project;  // null: nothing staged
  core::model::PoseImportReport frames;
  core::model::PoseReplaceReport replaced;
  std::vector<std::string> order;  // the picked paths in pose order
  std::uint32_t unmatched = 0;     // model vertices no glTF vertex matched
  bool saved = false;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = AnimImportPosesReply;
    return record<R>("AnimImportPosesReply", field("project", &R::project), field("frames", &R::frames),
                     field("replaced", &R::replaced), field("order", &R::order), field("unmatched", &R::unmatched),
                     field("saved", &R::saved));
  }
};

// A field animation set an NPC pack or the party's tables give a model: the
// actors that draw with it and its animations as [pose, speed] pairs.
struct FieldSet {
  std::string label;  // the first actor's name, "Actor {slot}", "Set {n}" or "Field set"
  std::optional<std::uint8_t> model;
  std::optional<std::uint8_t> set;
  std::optional<std::uint32_t> slot;
  std::vector<std::uint32_t> actors;  // in record order
  std::optional<std::uint32_t> chunk;  // whose video memory draws the set
  std::vector<std::vector<std::array<std::uint8_t, 2>>> animations;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = FieldSet;
    return record<R>("FieldSet", field("label", &R::label), field("model", &R::model), field("set", &R::set),
                     field("slot", &R::slot), field("actors", &R::actors), field("chunk", &R::chunk),
                     field("animations", &R::animations));
  }
};

// The model file of a model id, as the project has it, and its length on the
// disc the project started from (what the retail budgets measure against).
struct ModelFileBytes {
  std::string file_id;
  core::model::ModelFileKind kind{};
  core::Bytes bytes;
  std::uint32_t base_size = 0;
};
// NO_DISC, MODEL_UNKNOWN "{id} has no model reader", the reads' errors.
core::CommandResult<ModelFileBytes> read_model_file_bytes(state::AppState& app, const std::string& id);

// NO_DISC, MODEL_UNKNOWN, the reads' errors; unreadable tables are answered
// as `readOnly`.
core::CommandResult<AnimSequencesReply> anim_sequences(dispatch::CallContext& ctx, state::AppState& app,
                                                       std::string id);
// Holds the edit lock from the read to the staging. NO_DISC, NO_PROJECT,
// SEQ_READ_ONLY, MODEL_UNKNOWN, the reads', the sequence edit's, the staging's.
core::CommandResult<AnimSetSequenceReply> anim_set_sequence(dispatch::CallContext& ctx, state::AppState& app,
                                                            std::string id, std::uint64_t slot,
                                                            std::vector<core::model::SequencePair> pairs);
// A dry run needs no project and stages nothing; a real run holds the edit
// lock from the read to the staging. NO_DISC, NO_PROJECT, MODEL_UNKNOWN,
// MODEL_EMPTY, the readers', the pose import's, the staging's.
core::CommandResult<AnimImportPosesReply> anim_import_poses(dispatch::CallContext& ctx, state::AppState& app,
                                                            std::string id, std::vector<std::string> paths,
                                                            bool dry_run);

// The field sets of "sys/6#knight" (its list in groups of six), "sys/6#baby"
// or "npc/N" (one per model and set its actor records use, the first two
// records and examine spots and chests left out). NO_DISC, EXE_TABLES,
// NPC_BAD "{id} did not parse", MODEL_UNKNOWN "{id} has no field
// animations", the reads' errors.
core::CommandResult<std::vector<FieldSet>> anim_field(dispatch::CallContext& ctx, state::AppState& app,
                                                      std::string id);

void register_anim_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
