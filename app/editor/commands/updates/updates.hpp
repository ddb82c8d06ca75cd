#pragma once
// The program-update commands: update_status and update_set_auto_check
// (inline), update_check and update_install (asynchronous; an install sends
// UpdateEvent records on `onEvent` and restarts the editor when it is done).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "editor/dispatch/command_table.hpp"
#include "editor/updater/updater.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::editor::commands {

struct UpdateStatus {
  std::string version;
  bool auto_check = true;
  bool can_install = true;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<UpdateStatus>("UpdateStatus", field("version", &UpdateStatus::version),
                                field("autoCheck", &UpdateStatus::auto_check),
                                field("canInstall", &UpdateStatus::can_install));
  }
};

struct UpdateInfo {
  std::string version;
  std::string current;
  std::optional<std::string> notes;  // none when missing or only white space
  std::optional<std::string> date;   // the manifest's pub_date when it is a string

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<UpdateInfo>("UpdateInfo", field("version", &UpdateInfo::version),
                              field("current", &UpdateInfo::current), field("notes", &UpdateInfo::notes),
                              field("date", &UpdateInfo::date));
  }
};

UpdateStatus update_status(dispatch::CallContext& ctx);
core::CommandResult<UpdateStatus> update_set_auto_check(dispatch::CallContext& ctx, bool on);
core::CommandResult<std::optional<UpdateInfo>> update_check(dispatch::CallContext& ctx);
// Answers only on failure: success restarts the editor.
core::CommandResult<void> update_install(dispatch::CallContext& ctx, shell::Channel on_event);

// The command error of an updater failure.
core::CommandError map_update_error(const updater::UpdateError& error);

// True when the UTF-8 text holds nothing but Unicode white space.
bool is_blank(std::string_view text);

// How an install reaches the program file and the restart. Tests point both
// elsewhere; the editor keeps the defaults (the running executable, and
// starting it again in place of this process).
struct UpdateHooks {
  std::filesystem::path install_target;  // empty: the running executable
  // The reason when the restart failed; none when it is under way (the
  // command then answers null, if the process is still there to answer).
  std::function<std::optional<std::string>(const std::filesystem::path&)> restart;
};
void set_update_hooks(UpdateHooks hooks);

void register_updates_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
