/*
 * Keeps the page's edit log in one file of the project folder, a JSON record to a line. An append
 * adds a line at the end, a pending call searches back from the end for the newest line that
 * parses, and a clear removes the file. The three look up the open project's folder first and turn
 * file errors into one message form through io_error. The command handlers at the end pass their
 * arguments on to these functions, and no state is kept here between calls.
 */
#include "editor/commands/world/journal.hpp"

#include <filesystem>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "tw-core/json/record.hpp"
#include "tw-core/platform/beneath.hpp"
#include "tw-core/platform/capped_read.hpp"
#include "tw-core/project/document_io.hpp"
#include "tw-core/project/project.hpp"

namespace tw::editor::commands::edits {

namespace fs = std::filesystem;
using core::CommandError;
using core::CommandResult;

namespace {

// A journal larger than this is not read back: a log of that size is far
// past what one page session makes.
constexpr std::uint64_t kJournalCap = 64u << 20;

// The folder is returned by value, so a caller can go on using it after the lock taken here has
// ended with this function.
CommandResult<fs::path> project_folder(state::AppState& app) {
  auto project = app.project().lock();
  if (!*project) return std::unexpected(CommandError{"NO_PROJECT", "Open or create a project first."});
  return (*project)->folder;
}

// The verb does two jobs: it fills the message, and any verb but "read" sets the last argument of
// link_refused. A caller must therefore spell it exactly "read" when it only reads.
CommandError io_error(std::string_view verb, const fs::path& file, const std::error_code& ec) {
  // A link in the journal's place is named as the project's store names one.
  const core::project::ProjectPath at{file.parent_path(), file.filename()};
  if (ec == core::platform::BeneathError::symbolic_link) {
    return core::to_command_error(core::project::link_refused(at.root, at.rel, verb != "read"));
  }
  return CommandError{"IO", fmt::format("could not {} {}: {}", verb, file.string(), ec.message())};
}

}  // namespace

CommandResult<void> journal_append(state::AppState& app, const JournalRecord& record) {
  auto folder = project_folder(app);
  if (!folder) return std::unexpected(std::move(folder.error()));
  std::string line = core::json::to_text(record);
  // The newline marks the record as whole. journal_pending ignores text after the last newline, so
  // it goes out in the same call as the record.
  line.push_back('\n');
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(line.data());
  if (auto w = core::platform::append_line_beneath(*folder, kEditJournalName, {bytes, line.size()}, true); !w) {
    return std::unexpected(io_error("write", *folder / kEditJournalName, w.error()));
  }
  return {};
}

CommandResult<std::optional<JournalRecord>> journal_pending(state::AppState& app) {
  auto folder = project_folder(app);
  if (!folder) return std::unexpected(std::move(folder.error()));
  // A missing journal is a normal answer, not an error. If the lookup itself fails, the code goes
  // on to the read, which then reports its own error.
  auto info = core::platform::entry_beneath(*folder, kEditJournalName);
  if (info && info->kind == core::platform::EntryKind::none) return std::optional<JournalRecord>{};
  auto bytes = core::platform::read_file_beneath(*folder, kEditJournalName, kJournalCap);
  if (!bytes) return std::unexpected(io_error("read", *folder / kEditJournalName, bytes.error()));
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  // Whole lines only, the newest first.
  std::size_t end = text.rfind('\n');
  // Here end is the newline that closes the line under test and start the one before it. With the
  // text "A\nB\nC", end is 3 and start 1, so "B" is tried first; if it doesn't parse, end becomes
  // 1 and "A" is tried. "C" has no newline and is never looked at.
  while (end != std::string_view::npos) {
    // With a newline at index 0, end - 1 would wrap round to npos and rfind would find that same
    // newline again, so this case is set apart.
    const std::size_t start = end == 0 ? std::string_view::npos : text.rfind('\n', end - 1);
    const std::size_t from = start == std::string_view::npos ? 0 : start + 1;
    if (auto r = core::json::from_text<JournalRecord>(text.substr(from, end - from))) return std::optional{std::move(*r)};
    // The line that starts at 0 is the oldest, so nothing is left to fall back on.
    if (from == 0) break;
    end = start;
  }
  return std::optional<JournalRecord>{};
}

CommandResult<void> journal_clear(state::AppState& app) {
  auto folder = project_folder(app);
  if (!folder) return std::unexpected(std::move(folder.error()));
  auto info = core::platform::entry_beneath(*folder, kEditJournalName);
  // Clearing twice, or before the first append, succeeds.
  if (info && info->kind == core::platform::EntryKind::none) return {};
  if (auto r = core::platform::remove_file_beneath(*folder, kEditJournalName); !r) {
    return std::unexpected(io_error("remove", *folder / kEditJournalName, r.error()));
  }
  return {};
}

namespace {

CommandResult<void> edit_journal_append(dispatch::CallContext&, state::AppState& app, std::uint32_t chunk,
                                                  std::uint64_t rev, core::json::Value log) {
  return journal_append(app, JournalRecord{chunk, rev, std::move(log)});
}
CommandResult<std::optional<JournalRecord>> edit_journal_pending(dispatch::CallContext&, state::AppState& app) {
  return journal_pending(app);
}
CommandResult<void> edit_journal_clear(dispatch::CallContext&, state::AppState& app) {
  return journal_clear(app);
}

}  // namespace

void register_journal_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  constexpr auto app = dispatch::state<state::AppState>("state");
  // The descriptors stand in the order of the handler's parameters after the CallContext; the
  // names are the keys of the call's arguments.
  table.add_inline("edit_journal_append", &edit_journal_append, app, arg<std::uint32_t>("chunk"),
                   arg<std::uint64_t>("rev"), arg<core::json::Value>("log"));
  table.add_inline("edit_journal_pending", &edit_journal_pending, app);
  table.add_inline("edit_journal_clear", &edit_journal_clear, app);
}

}  // namespace tw::editor::commands::edits
