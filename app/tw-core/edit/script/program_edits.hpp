#pragma once
// An actor's event-script program inside an NPC pack, as the script editor
// works on it: the program as source text and tree (`script_source_for_actor`),
// a new program checked, recorded in the pack's scripts layer and the pack
// rebuilt (`stage_actor_program`), and which retail programs a project
// changed (`actor_program_diffs`). Nothing here reads or stages files.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/edit/text/pack_edits.hpp"
#include "tw-core/engine/engine_profile.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/script/decode_error.hpp"
#include "tw-core/script/diagnostic.hpp"
#include "tw-core/script/tree.hpp"

namespace tw::core::edit::script_edit {

struct ScriptPlan {
  std::uint32_t entry = 0;
  bool identical = false;
  std::uint32_t ops = 0;
  std::uint32_t bytes = 0;
  std::optional<std::uint32_t> at;  // where the slot's program now starts; none for retail code
  std::vector<std::uint32_t> slots;
  std::uint32_t new_strings = 0;
  std::uint32_t new_string_bytes = 0;
  std::vector<std::uint32_t> inbound;  // other programs' gotos into the retail code
  text::PackBudget report;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using P = ScriptPlan;
    return record<P>("ScriptPlan", field("entry", &P::entry), field("identical", &P::identical),
                     field("ops", &P::ops), field("bytes", &P::bytes), field("at", &P::at), field("slots", &P::slots),
                     field("newStrings", &P::new_strings), field("newStringBytes", &P::new_string_bytes),
                     field("inbound", &P::inbound), field("report", &P::report));
  }
  friend bool operator==(const ScriptPlan&, const ScriptPlan&) = default;
};

struct ScriptCheck {
  script::Diagnostics diagnostics;
  std::optional<ScriptPlan> plan;  // none when any diagnostic is an error

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ScriptCheck>("ScriptCheck", field("diagnostics", &ScriptCheck::diagnostics),
                               field("plan", &ScriptCheck::plan));
  }
  friend bool operator==(const ScriptCheck&, const ScriptCheck&) = default;
};

// The program to stage: its statements and what producing them found.
struct ParsedProgram {
  script::Statements statements;
  script::Diagnostics diagnostics;
};

struct StagedProgram {
  ScriptCheck check;
  std::optional<Bytes> pack;  // the rebuilt pack, exactly when the check has a plan
};

// Checks `program` (none: the retail program back), records it and rebuilds.
// Problems of the program and of the rebuild are diagnostics; errors of the
// packs are the result's error. NPC_BAD_HEADER, SCRIPT_NO_ACTOR,
// SCRIPT_NO_PROGRAM, SCRIPT_UNREADABLE and the layer derivation's errors.
EditResult<StagedProgram> stage_actor_program(ByteSpan retail, ByteSpan project, std::uint32_t slot,
                                              const std::optional<ParsedProgram>& program,
                                              const std::vector<std::uint32_t>& new_areas,
                                              const engine::EngineProfile& profile);
// The same from source text (none: the retail program back).
EditResult<StagedProgram> stage_script_text(ByteSpan retail, ByteSpan project, std::uint32_t slot,
                                            std::optional<std::string_view> source,
                                            const std::vector<std::uint32_t>& new_areas,
                                            const engine::EngineProfile& profile);

// The refusal of a staging whose check has errors: SCRIPT_INVALID with the
// first error finding, "Line {n}: {message}", or the bare message at line 0.
EditError script_invalid_error(const ScriptCheck& check);

struct PlanCounts {
  std::uint32_t ops = 0, bytes = 0, new_strings = 0, new_string_bytes = 0;
  friend bool operator==(const PlanCounts&, const PlanCounts&) = default;
};
// Instructions and bytes of the program as assembled (an implied final end
// counted), and its distinct new strings with their 00 bytes.
PlanCounts program_plan_counts(const script::Statements& program);

// What an actor the project added copies: the slot whose program it runs
// while it has none of its own (0 for an examine spot that copies no actor,
// which always has its own), and whether it is an examine spot.
struct AddedActorCopy {
  std::uint32_t source = 0;
  bool spot = false;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<AddedActorCopy>("AddedActorCopy", field("source", &AddedActorCopy::source),
                                  field("spot", &AddedActorCopy::spot));
  }
  friend bool operator==(const AddedActorCopy&, const AddedActorCopy&) = default;
};

struct ScriptSource {
  std::uint32_t slot = 0;
  std::uint32_t entry = 0;
  std::uint32_t at = 0;
  bool edited = false;
  std::vector<std::uint32_t> slots;
  std::string dsl;
  std::uint32_t ops = 0;
  std::uint32_t bytes = 0;
  std::vector<script::Node> tree;
  std::optional<AddedActorCopy> added;  // none for a retail actor

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using S = ScriptSource;
    return record<S>("ScriptSource", field("slot", &S::slot), field("entry", &S::entry), field("at", &S::at),
                     field("edited", &S::edited), field("slots", &S::slots), field("dsl", &S::dsl),
                     field("ops", &S::ops), field("bytes", &S::bytes), field("tree", &S::tree),
                     field("added", &S::added, omit_none));
  }
  friend bool operator==(const ScriptSource&, const ScriptSource&) = default;
};

// The program `slot` runs in the project pack, as source and tree, with a
// header naming the pack, the slot, its retail entry and who shares it; for
// an actor the project added, what it copies and whether the code it runs is
// its own.
EditResult<ScriptSource> script_source_for_actor(ByteSpan retail, ByteSpan project, std::uint32_t slot,
                                                 std::string_view pack_name);

struct ChangedProgram {
  std::uint32_t entry = 0;
  std::vector<std::uint32_t> slots;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ChangedProgram>("ChangedProgram", field("entry", &ChangedProgram::entry),
                                  field("slots", &ChangedProgram::slots));
  }
  friend bool operator==(const ChangedProgram&, const ChangedProgram&) = default;
};
// The retail programs the project points elsewhere; a pack that does not
// read is an error, never "unedited". Split programs are skipped.
EditResult<std::vector<ChangedProgram>> actor_program_diffs(ByteSpan retail, ByteSpan project);

}  // namespace tw::core::edit::script_edit
