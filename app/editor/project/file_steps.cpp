/*
 * Checks a step over several files and gathers the bytes it would stage, without staging them
 * itself. step_files makes three passes: disc bytes and the form of the digests first, then the
 * staged digests against `from`, then a saved_state call for each file with a `to`. A refusal in
 * any pass returns at once, so the caller gets the bytes of all the files or none. The project
 * slot is locked in short scopes, while the caller's edit lock spans the whole call.
 */
#include "editor/project/file_steps.hpp"

#include <algorithm>
#include <utility>

#include "editor/dispatch/call_context.hpp"
#include "editor/state/base_read.hpp"
#include "tw-core/digest/digest.hpp"
#include "tw-core/project/history.hpp"
#include "tw-core/project/object_store.hpp"

namespace tw::editor::project {

namespace {

using core::CommandError;
using core::CommandResult;

constexpr const char* kNoProjectSentence = "Open or create a project to save edits.";

CommandError no_project() { return {"NO_PROJECT", kNoProjectSentence}; }

// The bytes the step stages for the file: its saved state `digest`, read
// from the store and read back over the disc's bytes.
CommandResult<core::Bytes> saved_state(state::AppState& app, const FileStep& step, const std::string& digest,
                                       core::ByteSpan disc, const StepWords& words, const StateCheck& check) {
  // Starts out as a failure so that it can be declared outside the lock's scope; the read replaces
  // it, or the function returns.
  std::expected<core::Bytes, core::project::ObjectReadFailure> read =
      std::unexpected(core::project::ObjectReadFailure{});
  {
    // The slot is let go at the end of this scope, so `check` is not called with it held.
    auto slot = app.project().lock();
    if (!*slot) return std::unexpected(no_project());
    read = core::project::read_object((*slot)->objects(), digest);
  }
  std::optional<CommandError> refused;
  if (read) {
    auto accepted = check(step.id, disc, *read);
    if (accepted) return std::move(*read);
    // Kept rather than returned, because the history decides below whether this sentence or
    // `words.unknown` is the answer.
    refused = std::move(accepted.error());
  }

  // Only a state that can't stand is looked up in the history.
  std::vector<std::string> holders;
  {
    auto slot = app.project().lock();
    // The slot was free in between, so the project is tested again before it is used.
    if (!*slot) return std::unexpected(no_project());
    holders = core::project::files_staged_with(**slot, digest);
  }
  // Holders npc/4 and npc/7 for a step of npc/4 make `ours` true and leave npc/7 alone to be named
  // in `others`.
  const bool ours = std::ranges::find(holders, step.id) != holders.end();
  std::erase(holders, step.id);
  const std::string others = holders.empty() ? "" : "it holds bytes staged for " + dispatch::joined_words(holders, "and");
  if (!read) {
    const core::project::ObjectReadFailure& failure = read.error();
    // The file's own state answers with the read error whatever the fault. For bytes the history
    // doesn't tie to this file, just an unreadable object does.
    if (ours || failure.fault == core::project::ObjectFault::unreadable) {
      return std::unexpected(core::to_command_error(core::project::object_read_error(
          failure, ours ? "that saved state of " + step.id : "the object with that SHA-256", digest)));
    }
    if (failure.fault == core::project::ObjectFault::missing) {
      return std::unexpected(words.unknown(step.id, "the project holds no object with that SHA-256"));
    }
    return std::unexpected(
        words.unknown(step.id, others.empty() ? "the project holds no whole object with that SHA-256" : others));
  }
  // `refused` holds a value here: the read succeeded, and an accepted state has already returned.
  if (ours) return std::unexpected(std::move(*refused));
  return std::unexpected(words.unknown(step.id, others.empty() ? "its bytes don't read as " + words.read_as : others));
}

}  // namespace

CommandResult<std::vector<FileBytes>> step_files(state::AppState& app, const state::EditLock&,
                                                 const core::fs::OpenDisc& disc, std::span<const FileStep> steps,
                                                 const StepWords& words, const StateCheck& check) {
  // Each file is one of the disc's, and its states are named as they can be.
  std::vector<core::Bytes> disc_bytes;
  disc_bytes.reserve(steps.size());
  for (const FileStep& s : steps) {
    auto read = state::read_file_via_base(app, disc, s.id);
    if (!read && read.error().code == "TABLE_UNKNOWN_ENTRY") {
      return std::unexpected(
          CommandError{"TABLE_UNKNOWN_ENTRY", "This disc has no " + s.id + ", so that step can't be taken."});
    }
    if (!read) return std::unexpected(std::move(read.error()));
    disc_bytes.push_back(std::move(*read));
    // Runs before the comparison with `from`, so a malformed digest is answered as unknown and not
    // as a changed file.
    for (const auto& digest : {s.from, s.to}) {
      if (digest && !core::project::is_valid_digest(*digest)) {
        return std::unexpected(
            words.unknown(s.id, "a saved state is named by the 64 lower-case hex digits of its SHA-256"));
      }
    }
  }
  // Every file as the step left it before any state is read.
  for (const FileStep& s : steps) {
    // None equals none, so a step whose `from` is none passes while nothing is staged. A staged
    // copy counts as changed then, even if its bytes equal the disc's.
    if (staged_digest(app, s.id) != s.from) return std::unexpected(words.changed(s.id));
  }
  std::vector<FileBytes> files;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const FileStep& s = steps[i];
    // Going back to the disc's bytes needs no read from the store and no `check`.
    if (!s.to) {
      files.push_back(FileBytes::dropped(s.id));
      continue;
    }
    // The first pass pushed one entry for each step or returned, so index i is the same file in
    // both lists.
    auto bytes = saved_state(app, s, *s.to, disc_bytes[i], words, check);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    files.push_back({s.id, std::move(*bytes)});
  }
  return files;
}

std::optional<std::string> staged_digest(state::AppState& app, std::string_view id) {
  const core::SharedBytes staged = app.overlay_lookup(id);
  if (!staged) return std::nullopt;
  // Hashed from the overlay's bytes at each call, not taken from a digest recorded in the
  // manifest.
  return core::digest::sha256_hex(*staged);
}

}  // namespace tw::editor::project
