#pragma once
// A step of the pages' Undo taken through the back end: each file of an edit
// put back to the bytes it held before, or the edit made again. A step names
// the bytes every file must hold now and those it takes, by their SHA-256, so
// it is taken only while its own files are as it left them: another hand's
// edit of another file never stands in its way, and an edit of one of its
// files since is never lost. The pack step (`edits_pack_step`) and the door
// link's (`edits_door_unlink`) are both this check with their own words.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editor/project/project_store.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/fs/open_disc.hpp"

namespace tw::editor::project {

// One file of a step: the bytes the project must hold now (`from`, none:
// the disc's are served) and those the step stages (`to`, none: the disc's
// again), each named by the SHA-256 of its bytes in lower-case hex.
struct FileStep {
  std::string id;
  std::optional<std::string> from;
  std::optional<std::string> to;
};

// How one kind of step words its refusals.
struct StepWords {
  // The file `id` holds other bytes than `from`: it changed since the step.
  std::function<core::CommandError(const std::string& id)> changed;
  // `from` or `to` of the file `id` names no saved state of it; `why` says
  // what it names instead, never repeating the text asked for.
  std::function<core::CommandError(const std::string& id, const std::string& why)> unknown;
  // What a file of the step is read back as, for "its bytes don't read as
  // that pack".
  std::string read_as;
};

// Reads a saved state back as what its file stands for, over the disc's
// bytes of the file: the refusal is the kind's own sentence.
using StateCheck =
    std::function<core::CommandResult<void>(const std::string& id, core::ByteSpan disc, core::ByteSpan state)>;

// The SHA-256 (lower-case hex) of the bytes the project stages for `id`;
// none while the disc's are served. Read under the caller's edit lock.
std::optional<std::string> staged_digest(state::AppState& app, std::string_view id);

// Under the held edit lock, before anything is staged: every file of the
// step is a file of the disc (TABLE_UNKNOWN_ENTRY "This disc has no npc/99999, …"), names saved
// states by digest (`words.unknown`), and holds `from` now
// (`words.changed`, the first file that moved). Each `to` is then read from
// the project's store and accepted by `check`. A state that isn't there, is
// damaged, or doesn't read back is told apart by the project's history: the
// file's own earlier state is named as its ("that saved state of npc/4", IO
// or BLOB_CORRUPT, or `check`'s refusal), anything else is `words.unknown`
// saying what it is. Answers the files to stage in one write.
core::CommandResult<std::vector<FileBytes>> step_files(state::AppState& app, const state::EditLock& edit,
                                                       const core::fs::OpenDisc& disc,
                                                       std::span<const FileStep> steps, const StepWords& words,
                                                       const StateCheck& check);

}  // namespace tw::editor::project
