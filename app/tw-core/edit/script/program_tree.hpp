#pragma once
// An actor's program given as the pages' script tree, and a project
// program read back from the bytes as statements.

#include <cstdint>
#include <optional>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/edit/script/program_edits.hpp"
#include "tw-core/engine/engine_profile.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/script/tree.hpp"

namespace tw::core::edit::script_edit {

// `stage_actor_program` with the program as a tree (none: the retail program
// back). A tree that does not convert (a text whose markup does not encode)
// is the outcome's one error finding, at line 0: no program, plan or pack.
EditResult<StagedProgram> write_actor_program(ByteSpan retail, ByteSpan project, std::uint32_t slot,
                                              const std::optional<std::vector<script::Node>>& tree,
                                              const std::vector<std::uint32_t>& new_areas,
                                              const engine::EngineProfile& profile);

// The statements of the project's program at D+`entry`, text read through
// the moved-line maps as the source view reads it. NPC_BAD_HEADER,
// SCRIPT_UNREADABLE "The program at D+0x{entry:04X} doesn't decode: {error}.",
// the dialogue listing's errors.
EditResult<script::Statements> project_program_statements(ByteSpan retail, ByteSpan project, std::uint32_t entry);

}  // namespace tw::core::edit::script_edit
