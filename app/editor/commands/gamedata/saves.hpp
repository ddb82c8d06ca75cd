#pragma once
// The memory-card commands of the Saves page: save_card_read,
// save_card_write and save_card_export (all inline). Each reads the card
// file afresh; the file on disk is the only state.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "editor/dispatch/command_table.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/save/card.hpp"
#include "tw-core/save/save_edit.hpp"

namespace tw::editor::commands {

struct CardWritten {
  core::save::CardInfo card;
  std::string backup;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<CardWritten>("CardWritten", field("card", &CardWritten::card),
                               field("backup", &CardWritten::backup));
  }
};

// The 128 KiB card image in a raw, .vmp or .gme file (IO, CARD_BAD).
core::CommandResult<core::Bytes> read_card_image(const std::filesystem::path& path);

// "<card>.bak-YYYYMMDD-HHMMSS" from the first 14 digits of an ISO 8601 time.
std::filesystem::path card_backup_path(const std::filesystem::path& card, std::string_view now_iso8601);

// Writes `bytes` to a new backup file at `base`, or at "<base>-2", "<base>-3"…
// when a file of that name exists: an earlier backup is never replaced.
// Answers the path written (IO "could not write {}: {}").
core::CommandResult<std::filesystem::path> write_new_backup(const std::filesystem::path& base, core::ByteSpan bytes);

// Whether `name`, in the card's folder, is a temporary file of this editor's
// writes of that card: its atomic write ("<card stem>.tmp-<stamp>") or a
// backup's ("<card>.bak-YYYYMMDD-HHMMSS[-N].tmp-<stamp>").
bool is_card_temporary(const std::filesystem::path& card, std::string_view name);
// Removes the card's temporary files that no writer holds any more: what a
// write killed midway left beside it. Nothing else in the folder is touched.
void clear_card_temporaries(const std::filesystem::path& card);

core::CommandResult<core::save::CardInfo> save_card_read(dispatch::CallContext& ctx, state::AppState& app,
                                                         std::string path);
// Writes to the card the path names: through a symbolic link, the file the
// link names, never replacing the link; the output guard's checks first.
core::CommandResult<CardWritten> save_card_write(dispatch::CallContext& ctx, state::AppState& app, std::string path,
                                                 std::uint32_t block, core::save::SaveEdit edit);
core::CommandResult<std::string> save_card_export(dispatch::CallContext& ctx, state::AppState& app, std::string path,
                                                  std::uint32_t block, std::optional<core::save::SaveEdit> edit,
                                                  std::string out, std::string format);

void register_saves_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
