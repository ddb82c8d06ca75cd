#pragma once
// The World editor's journal of unsaved edits: before the page's edit log
// changes are saved, each change of the log is appended to a file in the
// project folder and flushed to the disk (edit_journal_append), so a window
// closed or an editor killed before the save loses nothing; the page asks for
// the last record when it opens the chunk again (edit_journal_pending) and
// empties the journal once a save holds everything (edit_journal_clear).
// The journal is not a staged file: it is never built into the disc.

#include <cstdint>
#include <optional>

#include "editor/dispatch/command_table.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/json/value.hpp"

namespace tw::editor::commands::edits {

inline constexpr const char* kEditJournalName = "edit-journal.jsonl";

// One state of the page's log: the chunk it belongs to, the manifest
// revision its last save was made against, and the log as the page keeps it.
struct JournalRecord {
  std::uint32_t chunk = 0;
  std::uint64_t rev = 0;
  core::json::Value log;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<JournalRecord>("JournalRecord", field("chunk", &JournalRecord::chunk),
                                 field("rev", &JournalRecord::rev), field("log", &JournalRecord::log));
  }
  friend bool operator==(const JournalRecord&, const JournalRecord&) = default;
};

// NO_PROJECT, IO "could not write {}: {}".
core::CommandResult<void> journal_append(state::AppState& app, const JournalRecord& record);
// The last whole record, or none (an empty or missing journal; a line torn
// by a killed writer or one that doesn't read is passed over for the one
// before it). NO_PROJECT, IO.
core::CommandResult<std::optional<JournalRecord>> journal_pending(state::AppState& app);
// NO_PROJECT, IO.
core::CommandResult<void> journal_clear(state::AppState& app);

void register_journal_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands::edits
